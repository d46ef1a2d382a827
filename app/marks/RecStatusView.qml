import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The status line of the capture step: the instruction and the box "ШАГ 3/3" with a full bar.
Item {
    id: status
    property string text: ""
    property string stepLabel: "3/3"
    property real progress: 1.0

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 8
        Label {
            objectName: "statusText"
            textFormat: Text.PlainText
            text: status.text
            color: "white"
            font.bold: true
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Rectangle {
            Layout.preferredWidth: 84
            Layout.preferredHeight: 40
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.4)
            Column {
                anchors.centerIn: parent
                spacing: 4
                Label {
                    objectName: "stepLabel"
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: DvLocalizations.text("step").toUpperCase() + " " + status.stepLabel
                    color: "white"
                    font.bold: true
                    font.pixelSize: 16
                }
                Rectangle {
                    width: 64
                    height: 3
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Rectangle { width: parent.width * status.progress; height: parent.height; color: Theme.primary }
                }
            }
        }
    }
}
