import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The employee's documents, one row each with its status line; the plus opens the editor for a new one.
Page {
    id: page
    objectName: "documentsScreen"
    property string routeName: "/documents"
    background: Rectangle { color: "white" }

    DocumentsScreenState {
        id: screenState
        objectName: "documentsState"
        services: AppServices
    }

    Keys.onBackPressed: AppServices.navigator.pop()
    Keys.onEscapePressed: AppServices.navigator.pop()

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        height: 56
        ToolButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2190"
            font.pixelSize: 22
            onClicked: AppServices.navigator.pop()
        }
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: DvLocalizations.text("documents")
            font.pixelSize: 18
            font.bold: true
        }
        ToolButton {
            objectName: "addDocumentButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "+"
            font.pixelSize: 28
            Material.foreground: "#BBD700"
            onClicked: screenState.addDocument()
        }
    }

    ListView {
        objectName: "documentsList"
        anchors.fill: parent
        topMargin: 16
        bottomMargin: 16
        model: screenState.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            objectName: "documentRow" + index
            width: ListView.view.width
            height: 64
            onClicked: screenState.openDocument(index)
            contentItem: RowLayout {
                spacing: 12
                DocumentStateIcon { kind: modelData.icon }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: modelData.title
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "documentStatus"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: modelData.status
                        color: "#999999"
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                }
                Label { textFormat: Text.PlainText; text: "\u22EE"; font.pixelSize: 20; color: "#999999" }
            }
        }
    }
}
