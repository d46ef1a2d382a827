import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The document editor: type, the type's fields, start and end dates on a wheel sheet, the photo strip and the
// save button (progress in its place while a save runs).
Page {
    id: page
    objectName: "addDocumentScreen"
    property string routeName: "/adddocument"
    background: Rectangle { color: "white" }

    DocumentEditState {
        id: screenState
        objectName: "documentEditState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        height: 56
        ToolButton {
            objectName: "closeButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2715"
            font.pixelSize: 20
            onClicked: screenState.close()
        }
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: DvLocalizations.text("newDocument")
            font.pixelSize: 18
            font.bold: true
            TapHandler { onTapped: inspector.tap() }
        }
    }
    InspectorGesture { id: inspector }

    // Escape (the system back) does what the close icon does.
    Keys.onBackPressed: screenState.close()
    Keys.onEscapePressed: screenState.close()

    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: (page.height / 1.3 - height) / 2
        visible: screenState.phase === "loading"
        running: visible
    }
    Label {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: screenState.phase === "empty" || screenState.phase === "failed"
        text: screenState.phase === "failed" ? "Error: " + screenState.loadError : DvLocalizations.text("dataNotLoaded")
    }

    Flickable {
        anchors.fill: parent
        visible: screenState.phase === "ready"
        contentHeight: form.implicitHeight + 32
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: form
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0

            Label { textFormat: Text.PlainText; text: DvLocalizations.text("documentType"); color: "#999999" }
            ComboBox {
                id: typeChoice
                objectName: "typeChoice"
                Layout.fillWidth: true
                model: screenState.types
                textRole: "description"
                valueRole: "id"
                currentIndex: screenState.selectedTypeIndex
                onActivated: (index) => screenState.selectType(screenState.types[index].id)
                // The open menu takes the height of its entries, at most the screen width / 1.5 (the list's own
                // height, not the closed field's).
                popup.height: Math.min(typeChoice.popup.contentItem.implicitHeight + typeChoice.popup.topPadding
                                       + typeChoice.popup.bottomPadding, page.width / 1.5)
                delegate: MenuItem {
                    id: typeOption
                    required property var modelData
                    required property int index
                    objectName: "typeOption" + index
                    width: ListView.view.width
                    text: modelData.description
                    highlighted: typeChoice.highlightedIndex === index
                    contentItem: ControlText { control: typeOption }
                }
            }

            ColumnLayout {
                visible: screenState.typeChosen
                Layout.fillWidth: true
                spacing: 0
                Item { implicitHeight: 40 }
                Repeater {
                    model: screenState.fields
                    delegate: ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            objectName: "caption_" + modelData.key
                            textFormat: Text.PlainText
                            text: modelData.label
                            // The caption is the field's: a press on it gives the field the keyboard.
                            MouseArea {
                                anchors.fill: parent
                                onPressed: documentField.forceActiveFocus(Qt.MouseFocusReason)
                            }
                        }
                        TextField {
                            id: documentField
                            objectName: "field_" + modelData.key
                            Layout.fillWidth: true
                            placeholderText: modelData.hint
                            text: modelData.text
                            onTextEdited: screenState.setFieldValue(modelData.key, text)
                        }
                        Item { implicitHeight: 20 }
                    }
                }
                Label { textFormat: Text.PlainText; text: DvLocalizations.text("startDocumentDateShort") }
                TextField {
                    objectName: "startDateInput"
                    Layout.fillWidth: true
                    readOnly: true
                    text: screenState.startDateText
                    placeholderText: DvLocalizations.text("selectDate")
                    // The sheet takes the keyboard: a press leaves it there.
                    activeFocusOnPress: false
                    Keys.onReturnPressed: sheet.openFor(1)
                    Keys.onEnterPressed: sheet.openFor(1)
                    Keys.onSpacePressed: sheet.openFor(1)
                    TapHandler { onTapped: sheet.openFor(1) }
                }
                Item { implicitHeight: 20 }
                Label { textFormat: Text.PlainText; text: DvLocalizations.text("endDocumentDateShort") }
                TextField {
                    objectName: "endDateInput"
                    Layout.fillWidth: true
                    readOnly: true
                    text: screenState.endDateText
                    placeholderText: DvLocalizations.text("selectDateOptional")
                    // The sheet takes the keyboard: a press leaves it there.
                    activeFocusOnPress: false
                    Keys.onReturnPressed: sheet.openFor(2)
                    Keys.onEnterPressed: sheet.openFor(2)
                    Keys.onSpacePressed: sheet.openFor(2)
                    TapHandler { onTapped: sheet.openFor(2) }
                }
                Item { implicitHeight: 20 }
                Label { textFormat: Text.PlainText; text: DvLocalizations.text("documentPhoto") }
                ListView {
                    id: photoStrip
                    objectName: "photoStrip"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    implicitHeight: 80
                    orientation: ListView.Horizontal
                    spacing: 8
                    header: Item {
                        width: 88
                        height: 80
                        Rectangle {
                            objectName: "addPhotoTile"
                            width: 80
                            height: 80
                            radius: 4
                            color: "#EEEEEE"
                            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "+"; color: "#BBD700"; font.pixelSize: 36 }
                            TapHandler { onTapped: screenState.addPhoto() }
                        }
                    }
                    model: screenState.photos
                    delegate: DocumentThumb {
                        objectName: "documentThumb"
                        source: model.source
                        Image {
                            objectName: "removePhoto"
                            anchors.right: parent.right
                            anchors.top: parent.top
                            width: 24
                            height: 24
                            source: "qrc:/Darnovi/assets/images/dv_delete.svg"
                            sourceSize.width: 48
                            TapHandler { onTapped: screenState.removePhoto(index) }
                        }
                    }
                    StripWheel { strip: photoStrip }
                }
                Item { implicitHeight: 40 }
                Button {
                    objectName: "saveDocumentButton"
                    visible: !screenState.isUploadingDocument
                    Layout.fillWidth: true
                    Material.background: "#BBD700"
                    text: DvLocalizations.text(screenState.isEditing ? "updateDocument" : "loadDocument")
                    onClicked: screenState.save()
                }
                BusyIndicator {
                    visible: screenState.isUploadingDocument
                    running: visible
                    Layout.alignment: Qt.AlignHCenter
                    implicitHeight: 50
                }
            }
        }
    }

    // The wheel date sheet.
    Drawer {
        id: sheet
        objectName: "dateSheet"
        edge: Qt.BottomEdge
        width: page.width
        height: 370
        property int which: 1
        property date pending
        property date shownAt
        property bool syncing: false
        // Opened by openFor and not yet standing: a sheet dragged and let go opens again (its opening
        // played once more), and that keeps the wheels and the keyboard where they are.
        property bool opening: false
        function openFor(w) {
            which = w
            shownAt = screenState.pendingDate(w)
            sync()
            opening = true
            open()
        }
        // The wheels show `shownAt`; set again once the sheet stands, as a Tumbler that was never shown
        // drops an index set while hidden.
        function sync() {
            syncing = true
            pending = shownAt
            wheels.show(shownAt)
            syncing = false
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
        function update() {
            if (syncing) return
            pending = wheels.dateOn(pending)
        }
        function save() {
            screenState.setDate(which, pending)
            close()
        }
        background: Rectangle { color: "white" }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            DateWheels {
                id: wheels
                Layout.fillWidth: true
                Layout.preferredHeight: 300
                firstYear: 1950
                years: 150
                onTurned: sheet.update()
                onAccepted: sheet.save()
            }
            Button {
                objectName: "dateSheetSave"
                Layout.fillWidth: true
                Layout.preferredHeight: 45
                Material.background: "#BBD700"
                text: DvLocalizations.text("save").toUpperCase()
                onClicked: sheet.save()
            }
        }
    }
}
