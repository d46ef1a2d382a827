import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// An entry card of the dashboard: its picture fills the card; the title, the subtitle and a "no changes" badge
// sit at its bottom start.
Item {
    id: card
    property url picture
    property string title: ""
    property string subtitle: ""
    signal tapped()

    // Drawn at the card's own size in device pixels: a larger picture would only be cropped and scaled down.
    // Drawn off the UI thread, once the card has a size (a picture drawn there for each size the layout passes
    // through held the dashboard's first frame), and not kept in the engine's image cache: those sizes would
    // stay there, each a picture of its own.
    Image {
        anchors.fill: parent
        source: width > 0 && height > 0 ? card.picture : ""
        asynchronous: true
        cache: false
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectCrop
    }
    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 2
        Label {
            textFormat: Text.PlainText
            text: " " + card.title
            color: "white"
            font.bold: true
            font.pixelSize: 18
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            text: " " + card.subtitle
            color: Qt.rgba(1, 1, 1, 0.5)
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Rectangle {
            Layout.topMargin: 6
            implicitWidth: badge.implicitWidth + 16
            implicitHeight: badge.implicitHeight + 8
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.2)
            Label {
                id: badge
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: DvLocalizations.text("noChanges")
                color: "white"
                font.pixelSize: 12
            }
        }
    }
    TapHandler { onTapped: card.tapped() }
}
