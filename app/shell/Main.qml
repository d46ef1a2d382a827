import QtQuick
import QtQuick.Controls.Material
import Darnovi

// The root view. The splash shows at once; the body (MainBody.qml: the stack of routes over the start-up gate,
// the overlays) is made in the background meanwhile, a little between frames, so that the splash keeps
// painting. A call of the navigator that comes before the body is done makes the rest of it at once.
Item {
    id: root
    objectName: "appRoot"
    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary

    Loader {
        id: body
        objectName: "appBody"
        anchors.fill: parent
        focus: true
        asynchronous: true
        source: "qrc:/Darnovi/shell/MainBody.qml"
        onLoaded: splashHandOver.start()

        // The body, made now if it is still being made.
        function now() {
            asynchronous = false
            firstSplash.active = false
            return item
        }
    }

    // The start-up gate's own splash plays in under this one; this one goes when that has done so.
    Loader {
        id: firstSplash
        anchors.fill: parent
        sourceComponent: SplashScreen {}
    }
    Timer {
        id: splashHandOver
        interval: 300
        onTriggered: firstSplash.active = false
    }

    Connections {
        target: Navigator
        function onPushed(route, url, argument, removeBelow) {
            body.now().pushed(route, url, argument, removeBelow)
        }
        function onPopped(route, result) {
            body.now().popped(route, result)
        }
        function onSheetShown(route, url, argument) {
            body.now().sheetShown(route, url, argument)
        }
        function onSheetClosed() {
            body.now().sheetClosed()
        }
    }
}
