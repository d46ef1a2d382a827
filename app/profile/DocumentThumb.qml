import QtQuick
import QtQuick.Controls.Material

// An 80 × 80 photo of a document, cropped to cover the square; progress while it loads, "😢" when it fails.
Item {
    id: thumb
    property url source
    width: 80
    height: 80
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "#F0F0F0"
        clip: true
        Image {
            id: image
            objectName: "thumbImage"
            anchors.fill: parent
            source: thumb.source
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 160
            sourceSize.height: 160
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        height: 50
        width: 50
        running: visible
        visible: image.status === Image.Loading
    }
    Text {
        objectName: "thumbFailed"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: image.status === Image.Error
        text: "\uD83D\uDE22"
        font.pixelSize: 24
    }
}
