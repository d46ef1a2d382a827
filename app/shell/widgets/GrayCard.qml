import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// A light grey card: an icon row with the title, the value under it, then an extra view.
Rectangle {
    id: card
    property url iconSource
    property string svgAsset: ""
    property string title: ""
    property string value: ""
    property alias extra: extraHolder.data
    color: Theme.card
    radius: 10
    implicitHeight: column.implicitHeight + 24
    implicitWidth: 300

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4
        RowLayout {
            spacing: 8
            Image {
                source: card.svgAsset !== "" ? "qrc:/Darnovi/" + card.svgAsset : card.iconSource
                sourceSize.width: card.svgAsset !== "" ? 18 : 20
                sourceSize.height: 20
                visible: source != ""
            }
            Label {
                id: titleLabel
                textFormat: Text.PlainText
                text: card.title
                font.pixelSize: 14
                color: Qt.rgba(0, 0, 0, 0.6)
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        Label {
            objectName: "grayCardValue"
            textFormat: Text.PlainText
            text: card.value
            visible: card.value !== ""
            font.pixelSize: 16
            Layout.leftMargin: 28
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Item {
            id: extraHolder
            visible: children.length > 0
            Layout.leftMargin: 28
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
    }
}
