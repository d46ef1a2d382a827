import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// "/globalsearch": the candidates of the server's face search for another employee's mark; the chosen one is
// marked with the photo the capture step kept.
Page {
    id: page
    objectName: "globalSearchScreen"
    property string routeName: "/globalsearch"

    GlobalSearchChooseScreenState {
        id: choice
        objectName: "globalSearchState"
        services: AppServices
        argument: Navigator.currentArgument()
    }

    header: ToolBar {
        background: Rectangle { color: Theme.darkBlue }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: choice.close()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("chooseEmployee")
                color: "white"
                font.pixelSize: 18
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: choice.candidates
            delegate: RadioDelegate {
                id: personRow
                required property var modelData
                required property int index
                width: ListView.view.width
                checked: index === choice.selected
                text: modelData.name + (modelData.subtitle !== "" ? "\n" + modelData.subtitle : "")
                contentItem: ControlText { control: personRow; indicatorSide: Qt.AlignRight }
                onClicked: choice.selected = index
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 16
            MarkButton {
                filled: false
                text: DvLocalizations.text("notFound")
                Layout.fillWidth: true
                onClicked: choice.close()
            }
            MarkButton {
                text: DvLocalizations.text("makeMarkShort")
                Layout.fillWidth: true
                onClicked: choice.makeMark()
            }
        }
    }

    Dialog {
        id: recent
        anchors.centerIn: parent
        modal: true
        title: DvLocalizations.text("mark_recent_title")
        Label { textFormat: Text.PlainText; text: DvLocalizations.text("mark_recent_text"); wrapMode: Text.WordWrap }
        property bool proceed: false
        footer: DialogButtonBox {
            Button { text: DvLocalizations.text("back"); flat: true; onClicked: { recent.proceed = false; recent.close() } }
            Button { text: DvLocalizations.text("proceed"); flat: true; onClicked: { recent.proceed = true; recent.close() } }
        }
        onClosed: choice.answerRecent(proceed)
        onOpened: proceed = false
    }
    Connections {
        target: choice
        function onChanged() { if (choice.recentDialog && !recent.visible) recent.open() }
    }
    Popup {
        anchors.centerIn: parent
        modal: true
        visible: choice.sending
        closePolicy: Popup.NoAutoClose
        RowLayout {
            spacing: 16
            BusyIndicator { running: true }
            Label { textFormat: Text.PlainText; text: DvLocalizations.text("sendingMark") }
        }
    }
}
