import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The full-screen map of one demand ("/demandfullmap" with the Demand): the title "Заявка №<serial>", the map
// and the zoom and my-position buttons. It shows the demand it was given and nothing else: it neither marks
// the demand seen again nor follows the shared list.
Page {
    id: page
    objectName: "miniMapWidget"
    property string routeName: "/demandfullmap"
    readonly property var demand: Navigator.currentArgument()
    background: Rectangle { color: "white" }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                onClicked: Navigator.pop()
            }
            Label {
                objectName: "mapTitle"
                textFormat: Text.PlainText
                text: fullMap.host.title
                font.pixelSize: 20
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
    Keys.onBackPressed: Navigator.pop()

    DemandMapPreview {
        id: fullMap
        anchors.fill: parent
        anchors.topMargin: -50
        anchors.bottomMargin: -50
        radius: 0
        interactive: true
        demand: page.demand
    }

    Column {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Repeater {
            model: [
                { name: "zoomIn", text: "+" },
                { name: "zoomOut", text: "−" },
                { name: "myPosition", text: "◎" }
            ]
            Rectangle {
                objectName: modelData.name + "Button"
                width: 44
                height: 44
                radius: index === 2 ? 22 : 6
                color: "white"
                border.color: "#E5E5E5"
                Label { textFormat: Text.PlainText; anchors.centerIn: parent; text: modelData.text; font.pixelSize: 22; color: Theme.darkBlue }
                TapHandler {
                    onTapped: index === 0 ? fullMap.host.zoomIn() : index === 1 ? fullMap.host.zoomOut()
                                                                           : fullMap.host.moveToMy()
                }
            }
        }
    }
}
