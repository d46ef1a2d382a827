import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/datachangehistory": the employee's personal-data change requests with their verification state.
Page {
    id: page
    objectName: "dataChangeHistoryScreen"
    property string routeName: "/datachangehistory"
    background: Rectangle { color: Theme.card }

    DataChangeHistoryState {
        id: history
        objectName: "dataChangeHistoryState"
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
                text: DvLocalizations.text("dataChangeHistory")
                color: Theme.darkBlue
                font.pixelSize: 20
                Layout.fillWidth: true
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    BusyIndicator { anchors.centerIn: parent; visible: history.loading; running: visible }
    Label {
        objectName: "historyMessage"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !history.loading && history.failed
        text: DvLocalizations.text("dataNotLoaded")
        color: Theme.subtitle
        font.pixelSize: 16
    }

    ListView {
        objectName: "historyList"
        anchors.fill: parent
        topMargin: 16
        bottomMargin: 16
        spacing: 12
        visible: !history.loading && !history.failed
        model: history.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            required property var modelData
            x: 16
            width: ListView.view.width - 32
            implicitHeight: card.implicitHeight + 24
            radius: 10
            color: "white"
            ColumnLayout {
                id: card
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                RowLayout {
                    spacing: 8
                    Image { source: "qrc:/Darnovi/assets/icons/pencil.svg"; sourceSize.width: 18; sourceSize.height: 18 }
                    Label { textFormat: Text.PlainText; text: modelData.title; font.bold: true; font.pixelSize: 15; color: Theme.text; Layout.fillWidth: true; wrapMode: Text.Wrap }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.underline }
                Label { textFormat: Text.PlainText; text: modelData.message; font.pixelSize: 14; color: Theme.text; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.underline }
                RowLayout {
                    Label { textFormat: Text.PlainText; text: modelData.date; color: Theme.subtitle; font.pixelSize: 13; Layout.fillWidth: true }
                    Label { textFormat: Text.PlainText; text: modelData.state; color: Theme.darkBlue; font.pixelSize: 13 }
                }
            }
        }
    }
}
