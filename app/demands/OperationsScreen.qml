import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// "Список задач" ("/operations" with the tasks' answer): each task's name and its time range and length; the
// one in progress is marked "В работе".
Page {
    id: page
    objectName: "operationsScreen"
    property string routeName: "/operations"
    background: Rectangle { color: "white" }

    OperationsListModel {
        id: operations
        services: AppServices
        Component.onCompleted: setArgument(Navigator.currentArgument())
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                onClicked: Navigator.pop()
            }
            Label { textFormat: Text.PlainText; text: "Список задач"; font.pixelSize: 20; color: Theme.text; Layout.fillWidth: true }
        }
    }
    Keys.onBackPressed: Navigator.pop()

    ListView {
        anchors.fill: parent
        topMargin: 16
        bottomMargin: 16
        model: operations
        ScrollBar.vertical: ScrollBar {}
        delegate: ColumnLayout {
            width: ListView.view.width
            spacing: 2
            RowLayout {
                Layout.leftMargin: 16
                Layout.topMargin: 8
                Rectangle { visible: rightNow; width: 14; height: 14; radius: 7; color: "#BBD700" }
                Label { textFormat: Text.PlainText; text: (rightNow ? " " : "") + name; font.pixelSize: 16; color: Theme.text }
            }
            Label {
                Layout.leftMargin: 16
                Layout.bottomMargin: 8
                textFormat: Text.StyledText
                text: label + (rightNow ? " / <font color=\"#BBD700\">В работе</font>" : "")
                font.pixelSize: 14
                color: Theme.subtitle
            }
        }
    }
}
