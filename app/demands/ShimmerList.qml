import QtQuick

// The loading placeholder of the tabs: seven grey rows (a 100 × 100 block and three bars) under a light sweep,
// each row's sweep a little slower than the one above it.
Column {
    id: list
    objectName: "shimmerList"
    spacing: 15
    topPadding: 7.5
    Repeater {
        model: 7
        Item {
            width: list.width
            height: 100
            clip: true
            Rectangle { x: 16; width: 100; height: 100; color: "#EEEEEE"; radius: 4 }
            Column {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Rectangle { width: 200; height: 15; color: "#EEEEEE" }
                Rectangle { width: 200; height: 15; color: "#EEEEEE" }
                Rectangle { width: 150; height: 15; color: "#EEEEEE" }
            }
            Rectangle {
                id: sweep
                width: 80
                height: parent.height
                opacity: 0.7
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#00FFFFFF" }
                    GradientStop { position: 0.5; color: "#FFFFFFFF" }
                    GradientStop { position: 1; color: "#00FFFFFF" }
                }
                // Only while the placeholder is shown: a sweep left running out of sight redraws the window
                // every frame.
                NumberAnimation on x {
                    running: list.visible
                    from: -80; to: list.width; loops: Animation.Infinite
                    duration: 800 + 5 * (index + 1)
                }
            }
        }
    }
}
