import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The demands at one map point ("/demandslist" with their list): the cards in the order handed over, fixed
// for the screen's whole life.
Page {
    id: page
    objectName: "demandsListScreen"
    property string routeName: "/demandslist"
    readonly property var argument: Navigator.currentArgument()
    background: Rectangle { color: "#FAFAFA" }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                onClicked: Navigator.pop()
            }
            Label {
                objectName: "listTitle"
                textFormat: Text.PlainText
                text: list.model.demandCount + " " + DvLocalizations.text("demandNumbers")
                font.pixelSize: 20
                color: Theme.text
                Layout.fillWidth: true
            }
        }
    }
    Keys.onBackPressed: Navigator.pop()

    DemandTabList {
        id: list
        anchors.fill: parent
        anchors.topMargin: 4
        type: 0
        fixed: page.argument
    }
}
