import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Darnovi

// The body of the root view: the stack of named routes over the home (the start-up gate), the traffic inspector's
// page when it is open, the sheet, the PIN set-up page and the one toast above every page. The root view passes
// the navigator's calls on to the functions at the end.
Item {
    id: body
    objectName: "navigatorBody"

    // The home is made by the stack from its component, like every route's page, so that the stack destroys it
    // once a route replaces it: a home only hidden would go on deciding and load a second dashboard out of sight.
    StackView {
        id: stack
        objectName: "navigatorStack"
        anchors.fill: parent
        focus: true
        initialItem: homeComponent
        // Escape (the system back) that the screen on top leaves to its parents closes that screen, as its
        // back button does; the home, the first screen, stays. A popup open over the screen takes Escape
        // before it gets here (PopupKeys).
        Keys.onEscapePressed: (event) => body.back(event)
        Keys.onBackPressed: (event) => body.back(event)
    }
    function back(event) {
        event.accepted = stack.depth > 1 && !stack.busy
        if (event.accepted) Navigator.pop()
    }
    Component {
        id: homeComponent
        HomeWidget {}
    }

    Loader {
        id: inspector
        objectName: "trafficOverlay"
        anchors.fill: parent
        active: TrafficLauncher.isOpen
        source: "qrc:/Darnovi/shell/TrafficScreen.qml"
        z: 500
    }

    // The PIN set-up page, opened over whatever shows (the dashboard offers it once after sign-in).
    PinSetupPopup {
        id: pinSetup
        onFinished: (result) => LockScreenHost.finished(result)
    }
    Connections {
        target: LockScreenHost
        function onOpenRequested(closeIcon) {
            pinSetup.cancelIcon = closeIcon
            pinSetup.open()
        }
    }

    // The sheet over the current screen (Navigator.showSheet): a route's layout rising from the bottom, 0.75 of
    // the window high.
    Popup {
        id: sheet
        objectName: "navigatorSheet"
        modal: true
        padding: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height * 0.75 : 0
        y: parent ? parent.height - height : 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: "white"; radius: 12 }
        enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200 } }
        Loader { id: sheetLoader; anchors.fill: parent }
        // While the sheet plays its exit, what its action opened lies beneath it: the presses that still reach
        // it (the rest of a double click) go nowhere.
        property bool closing: false
        onAboutToShow: closing = false
        onAboutToHide: closing = true
        MouseArea {
            objectName: "sheetClosingShield"
            anchors.fill: parent
            visible: sheet.closing
        }
        onClosed: {
            sheetLoader.source = ""
            Navigator.closeSheet()
        }
    }

    Toast {}

    // The keyboard after a dialog or a menu: one that closes hands the keyboard to the window itself, not back
    // to what had it, and the screen under it would take no key (Escape above all) until it is clicked. The
    // item of the screens that last had the keyboard gets it again when it still lies in the screen on top (the
    // inspector, else the stack's page); otherwise that screen takes it. Items inside popups are not
    // remembered: they go with their popup.
    property Item screenFocus: null
    function within(item, ancestor) {
        for (let p = item; p && ancestor; p = p.parent)
            if (p === ancestor) return true
        return false
    }
    // The keyboard is nowhere a key would act: on the window itself, or on the body's own frame (where the
    // inspector's page left it as it went). A window without a focus item does not have the keyboard (its
    // own window, or the window around it, has it on its way to the view): when the keyboard comes, it goes
    // to the item that has the focus in the window, the field the user clicked meanwhile above all, and is
    // lost only if that is the window itself.
    function keyboardLost(focused) {
        const window = body.Window.window
        if (!focused) return false
        if (focused === window.contentItem) return true
        if (within(focused, body.Overlay.overlay)) return false
        return !within(focused, stack) && !(inspector.item && within(focused, inspector.item))
    }
    function keyboardBackToScreen() {
        const window = body.Window.window
        if (!window || !keyboardLost(window.activeFocusItem)) return
        const top = inspector.item ? inspector.item : stack.currentItem
        if (screenFocus && screenFocus.visible && within(screenFocus, top)) {
            screenFocus.forceActiveFocus()
        } else if (inspector.item) {
            inspector.item.forceActiveFocus()
        } else {
            stack.forceActiveFocus()  // the stack's own focus chain down to its page
        }
    }
    Connections {
        target: body.Window.window
        function onActiveFocusItemChanged() {
            const window = body.Window.window
            const focused = window.activeFocusItem
            if (body.keyboardLost(focused)) {
                Qt.callLater(body.keyboardBackToScreen)
            } else if (focused && !body.within(focused, body.Overlay.overlay)) {
                body.screenFocus = focused
            }
        }
        // Back from another window (a file dialog): the keyboard is the screen's again.
        function onActiveChanged() {
            if (body.Window.window.active) Qt.callLater(body.keyboardBackToScreen)
        }
    }

    function pushed(route, url, argument, removeBelow) {
        const props = { "routeName": route }
        if (removeBelow === -1) {
            stack.replace(null, url, props, StackView.Immediate)
        } else if (removeBelow === 1 && stack.depth > 1) {
            stack.replace(url, props, StackView.Immediate)
        } else {
            for (let i = 0; i < removeBelow && stack.depth > 1; ++i)
                stack.pop(StackView.Immediate)
            stack.push(url, props)
        }
    }
    function popped(route, result) {
        if (stack.depth > 1) stack.pop()
    }
    function sheetShown(route, url, argument) {
        sheetLoader.setSource(url, { "routeName": route, "asSheet": true })
        sheet.open()
    }
    function sheetClosed() {
        sheet.close()
    }
}
