import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The place of a screen that is not built yet: its route's name and a way back.
Page {
    id: page
    objectName: "placeholderScreen"
    property string routeName: ""

    header: ToolBar {
        Material.background: Theme.darkBlue
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: Navigator.pop()
            }
            Label {
                textFormat: Text.PlainText
                text: Navigator.screenName(page.routeName)
                color: "white"
                font.pixelSize: 18
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Label {
        objectName: "routeName"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: page.routeName
        font.pixelSize: 20
        color: Theme.subtitle
    }

    Keys.onEscapePressed: Navigator.pop()
    Keys.onBackPressed: Navigator.pop()
    Component.onCompleted: forceActiveFocus()
}
