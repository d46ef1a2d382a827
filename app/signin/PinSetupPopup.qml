import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Darnovi

// The PIN set-up page the dashboard offers: opened over the current screen, it closes itself with the result
// (1 the hash was stored under "pi", 0 storing failed, -1 closed by the user) and reports it in finished().
Popup {
    id: popup
    objectName: "pinSetupPopup"
    property url cancelIcon: "qrc:/Darnovi/assets/icons/close.svg"
    signal finished(int result)

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    background: Item {}

    contentItem: Loader {
        active: popup.visible
        sourceComponent: PasscodeScreen {
            title: DvLocalizations.text("createPin")
            createMode: true
            cancelIcon: popup.cancelIcon
            onResult: (value) => {
                popup.close()
                popup.finished(value)
            }
        }
        onLoaded: item.forceActiveFocus()
    }
}
