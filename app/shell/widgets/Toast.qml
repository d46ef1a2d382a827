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
        Material.elevation: 10
        Material.background: Theme.lime
        background: Rectangle { color: Theme.lime; radius: 10 }

        // A toast is a few lines: at most as many as fit a third of the window, the last one elided; the text
        // itself stays whole.
        Label {
            id: label
            objectName: "toastText"
            textFormat: Text.PlainText
            width: parent.width
            color: "white"
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: Math.max(1, Math.floor(toast.height / 3 / lines.lineSpacing))

            FontMetrics {
                id: lines
                font: label.font
            }
        }
    }

    ParallelAnimation {
        id: play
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
