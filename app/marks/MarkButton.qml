import QtQuick
import QtQuick.Controls.Material
import Darnovi

// A button of the mark screens drawn by itself: filled (accent) or outlined.
Button {
    id: button
    property bool filled: true
    implicitHeight: 40
    background: Rectangle {
        radius: 6
        color: button.filled ? (button.down ? Qt.darker(Theme.primary, 1.2) : Theme.primary) : "white"
        border.width: button.filled ? 0 : 1
        border.color: Theme.primary
    }
    contentItem: Label {
        textFormat: Text.PlainText
        text: button.text
        color: button.filled ? "white" : Theme.primary
        font.pixelSize: 15
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
