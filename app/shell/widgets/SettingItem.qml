import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// A tappable row: icon, title over subtitle, and a chevron.
ItemDelegate {
    id: item
    property url iconSource
    property string title: ""
    property string subtitle: ""
    implicitHeight: Math.max(56, row.implicitHeight + 16)
    Layout.fillWidth: true

    contentItem: RowLayout {
        id: row
        spacing: 16
        Image {
            source: item.iconSource
            sourceSize.width: 20
            sourceSize.height: 20
            visible: source != ""
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: item.title; visible: text !== ""; font.pixelSize: 16; color: Theme.text; Layout.fillWidth: true; elide: Text.ElideRight }
            Label { textFormat: Text.PlainText; text: item.subtitle; visible: text !== ""; font.pixelSize: 14; color: Theme.subtitle; Layout.fillWidth: true; elide: Text.ElideRight }
        }
        Image {
            source: "qrc:/Darnovi/assets/icons/chevron_right.svg"
            sourceSize.width: 20
            sourceSize.height: 20
        }
    }
}
