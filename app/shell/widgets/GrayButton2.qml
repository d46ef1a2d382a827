import QtQuick
import QtQuick.Controls.Material
import Darnovi

// A lime box with bold olive text; its user wraps it in a tap target.
Rectangle {
    property string text: ""
    color: Theme.lime
    radius: 10
    implicitHeight: 44
    implicitWidth: label.implicitWidth + 24
    Label {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.text
        font.bold: true
        font.pixelSize: 14
        color: Theme.olive
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
