import QtQuick

// Plays its content in once when first shown, over 300 ms: fading in (fade) or growing from 0.1 to full size.
Item {
    id: view
    property bool fade: false
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
        opacity: view.fade ? 0 : 1
        scale: view.fade ? 1 : 0.1
        Component.onCompleted: view.fade ? fadeIn.start() : growIn.start()
        NumberAnimation on opacity { id: fadeIn; running: false; from: 0; to: 1; duration: 300; easing.type: Easing.InQuad }
        NumberAnimation on scale { id: growIn; running: false; from: 0.1; to: 1; duration: 300; easing.type: Easing.Linear }
    }
}
