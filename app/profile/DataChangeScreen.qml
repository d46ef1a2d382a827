import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/datachange": the personal-data change request form; the history from the app bar.
Page {
    id: page
    objectName: "dataChangeScreen"
    property string routeName: "/datachange"
    background: Rectangle { color: "white" }

    DataChangeState {
        id: form
        objectName: "dataChangeState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 2
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: Theme.darkBlue
                onClicked: Navigator.pop()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("dataChange")
                color: Theme.darkBlue
                font.pixelSize: 20
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "historyButton"
                icon.source: "qrc:/Darnovi/assets/icons/history.svg"
                icon.color: Theme.darkBlue
                onClicked: Navigator.push("/datachangehistory")
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    BusyIndicator {
        anchors.centerIn: parent
        visible: form.referenceLoading
        running: visible
    }

    // A field's caption; a press on it gives `field` (when it names one) the keyboard, as a press on the field
    // itself does.
    component FieldLabel: Label {
        property Item field: null
        textFormat: Text.PlainText
        color: Theme.subtitle
        font.pixelSize: 13
        Layout.topMargin: 12
        MouseArea {
            anchors.fill: parent
            enabled: parent.field !== null
            onPressed: parent.field.forceActiveFocus(Qt.MouseFocusReason)
        }
    }

    Flickable {
        anchors.fill: parent
        visible: !form.referenceLoading
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: page.width - 32
            spacing: 4

            FieldLabel { objectName: "surnameCaption"; text: DvLocalizations.text("surname"); field: surnameInput }
            TextField {
                id: surnameInput
                objectName: "surnameInput"
                Layout.fillWidth: true
                text: form.surname
                onTextEdited: form.surname = text
            }
            FieldLabel { objectName: "nameCaption"; text: DvLocalizations.text("name"); field: nameInput }
            TextField {
                id: nameInput
                objectName: "nameInput"
                Layout.fillWidth: true
                text: form.name
                onTextEdited: form.name = text
            }
            FieldLabel { objectName: "patronymicCaption"; text: DvLocalizations.text("patronymic"); field: patronymicInput }
            TextField {
                id: patronymicInput
                objectName: "patronymicInput"
                Layout.fillWidth: true
                text: form.patronymic
                onTextEdited: form.patronymic = text
            }
            FieldLabel { text: DvLocalizations.text("birthday") }
            TextField {
                objectName: "birthdayInput"
                Layout.fillWidth: true
                readOnly: true
                text: form.birthdayText
                rightPadding: 40
                Image {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.rightMargin: 8
                    source: "qrc:/Darnovi/assets/icons/calendar.svg"
                    sourceSize.width: 22
                    sourceSize.height: 22
                }
                // The picker takes the keyboard: a press leaves it there.
                activeFocusOnPress: false
                Keys.onReturnPressed: datePicker.openAt(form.pickerStart)
                Keys.onEnterPressed: datePicker.openAt(form.pickerStart)
                Keys.onSpacePressed: datePicker.openAt(form.pickerStart)
                TapHandler { onTapped: datePicker.openAt(form.pickerStart) }
            }
            FieldLabel { text: DvLocalizations.text("object") }
            ComboBox {
                id: objectChoice
                objectName: "objectChoice"
                Layout.fillWidth: true
                model: form.objectTitles
                currentIndex: form.objectIndex
                enabled: form.objectTitles.length > 0
                popup.height: Math.min(popup.contentItem.implicitHeight + 16, page.width / 1.5)
                onActivated: (index) => form.chooseObject(index)
                delegate: MenuItem {
                    id: objectOption
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    text: modelData
                    highlighted: objectChoice.highlightedIndex === index
                    contentItem: ControlText { control: objectOption }
                }
            }
            FieldLabel { text: "Должность" }
            ComboBox {
                id: specialityChoice
                objectName: "specialityChoice"
                Layout.fillWidth: true
                model: form.specialityNames
                currentIndex: form.specialityIndex
                enabled: form.specialityNames.length > 0
                popup.height: Math.min(popup.contentItem.implicitHeight + 16, page.width / 1.5)
                onActivated: (index) => form.chooseSpeciality(index)
                delegate: MenuItem {
                    id: specialityOption
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    text: modelData
                    highlighted: specialityChoice.highlightedIndex === index
                    contentItem: ControlText { control: specialityOption }
                }
            }

            Item { implicitHeight: 16 }
            BusyIndicator {
                visible: form.pdnInProgress
                running: visible
                Layout.alignment: Qt.AlignHCenter
                implicitHeight: 50
            }
            Rectangle {
                objectName: "sendRequestButton"
                visible: !form.pdnInProgress
                Layout.fillWidth: true
                implicitHeight: 50
                radius: 10
                color: Theme.lime
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: DvLocalizations.text("sendRequest")
                    font.bold: true
                    font.pixelSize: 15
                    color: Theme.darkBlue
                }
                TapHandler { onTapped: form.send() }
            }
        }
    }

    // The birthday wheels: day, month, year; "ok" takes them, any other close leaves the birthday.
    Drawer {
        id: datePicker
        objectName: "birthdayPicker"
        edge: Qt.BottomEdge
        width: page.width
        height: 500
        background: Rectangle { color: "white" }
        property date pending
        // Opened by openAt and not yet standing: a sheet dragged and let go opens again (its opening played
        // once more), and that keeps the wheels and the keyboard where they are.
        property bool opening: false
        function openAt(start) {
            pending = start
            sync()
            opening = true
            open()
        }
        // Set again once the sheet stands: a Tumbler that was never shown drops an index set while hidden.
        function sync() {
            wheels.show(pending)
        }
        // The day wheel has the keyboard from the start.
        focus: true
        // A drag that starts on a wheel turns the wheel; one from elsewhere on the sheet moves the sheet.
        interactive: !wheels.held
        onAboutToShow: if (opening) wheels.takeKeys()
        onOpened: {
            if (!opening) return
            opening = false
            sync()
        }
        // The wheels' day at noon.
        function take() {
            return wheels.dateOn(new Date(2000, 0, 1, 12))
        }
        function save() {
            form.setBirthday(take())
            close()
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            DateWheels {
                id: wheels
                Layout.fillWidth: true
                Layout.preferredHeight: 300
                firstYear: 1900
                years: 200
                onAccepted: datePicker.save()
            }
            Button {
                objectName: "birthdayOk"
                text: DvLocalizations.text("ok")
                Layout.alignment: Qt.AlignHCenter
                onClicked: datePicker.save()
            }
            Item { Layout.fillHeight: true }
        }
    }
}
