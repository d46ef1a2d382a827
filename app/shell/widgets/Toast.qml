import QtQuick
import QtQuick.Controls.Material
import Darnovi

// The one top toast: slides down and fades in, stays, then leaves; 2,000 ms in all.
Item {
    id: toast
    objectName: "toast"
    anchors.fill: parent
    z: 1000

    Pane {
        id: box
        objectName: "toastBox"
        x: 10
        y: 50 + offset
        width: toast.width - 20
        property real offset: -100
        opacity: 0
        visible: ToastUtils.showing || opacity > 0
        // Taps go through to what lies below: a Pane takes every press over its area.
        enabled: false
        padding: 10
        topPadding: 13
        // The box takes the height of the text as bounded below, not of all of it.
        contentHeight: label.height
        Material.elevation: 10
        Material.background: Theme.lime
        background: Rectangle { color: Theme.lime; radius: 10 }

        // A toast is a few lines: the box, its padding too, at most a third of the window high, the last line that
        // fits elided; the text itself stays whole. The bound is on the height the lines take as laid out, which
        // a fallback font (Chinese, say) makes taller than the lines of the label's own font.
        Label {
            id: label
            objectName: "toastText"
            textFormat: Text.PlainText
            width: parent.width
            height: Math.min(implicitHeight, Math.max(0, toast.height / 3 - box.topPadding - box.bottomPadding))
            color: "white"
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }

    ParallelAnimation {
        id: play
        objectName: "toastPlay"
        SequentialAnimation {
            NumberAnimation { target: box; property: "offset"; from: -100; to: 0; duration: 250; easing.type: Easing.OutCubic }
            PauseAnimation { duration: 1250 }
            NumberAnimation { target: box; property: "offset"; from: 0; to: -100; duration: 250; easing.type: Easing.InCubic }
        }
        SequentialAnimation {
            NumberAnimation { target: box; property: "opacity"; from: 0; to: 1; duration: 500 }
            PauseAnimation { duration: 1000 }
            NumberAnimation { target: box; property: "opacity"; from: 1; to: 0; duration: 500 }
        }
    }

    // Plays once for each toast shown, with its text, which the box keeps while it leaves: the toast's end (its
    // text cleared) does not play it again.
    Connections {
        target: ToastUtils
        function onSerialChanged() {
            label.text = ToastUtils.text
            play.restart()
        }
    }
}
