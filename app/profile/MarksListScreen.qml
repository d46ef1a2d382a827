import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/markslist": the mark cards of the list it was opened with.
Page {
    id: page
    objectName: "marksListScreen"
    property string routeName: "/markslist"
    background: Rectangle { color: "white" }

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
                text: DvLocalizations.text("employeeMarks")
                color: Theme.darkBlue
                font.pixelSize: 20
                Layout.fillWidth: true
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    MarksListWidget {
        anchors.fill: parent
        fromRoute: true
        fixed: false
        ScrollBar.vertical: ScrollBar {}
    }
}
