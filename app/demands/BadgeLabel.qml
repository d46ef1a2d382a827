import QtQuick
import QtQuick.Controls.Material

// A tab label with its count: the bare label at 0, else a small square badge at the label's top end that
// reaches out by 18, 25 or 28 for counts under 100, under 1000 and beyond, and scales in when the count changes.
Item {
    id: badge
    property string label: ""
    property int count: 0
    property color textColor: "white"
    readonly property int reach: count < 100 ? 18 : count < 1000 ? 25 : 28
    implicitWidth: text.implicitWidth + (count > 0 ? reach : 0)
    implicitHeight: text.implicitHeight + 8

    Label {
        id: text
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: badge.label
        color: badge.textColor
        font.pixelSize: 14
    }
    Rectangle {
        id: box
        objectName: "badgeBox"
        visible: badge.count > 0
        x: text.width + badge.reach - width
        y: text.y - 6
        radius: 5
        color: "#476372"
        width: Math.max(16, count.implicitWidth + (badge.count < 10 ? 10 : 4))
        height: 16
        Label {
            id: count
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: badge.count
            color: "white"
            font.bold: true
            font.pixelSize: 10
        }
        onVisibleChanged: if (visible) pop.restart()
    }
    onCountChanged: pop.restart()
    NumberAnimation { id: pop; target: box; property: "scale"; from: 0.3; to: 1; duration: 300; easing.type: Easing.OutBack }
}
