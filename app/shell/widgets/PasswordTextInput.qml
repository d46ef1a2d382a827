import QtQuick
import QtQuick.Controls.Material
import Darnovi

// A password field with an eye button that shows or hides the characters.
BaseTextInput {
    id: password
    property bool visibleChars: false
    readonly property color iconColor: dark ? "white" : Theme.text
    hidden: !visibleChars

    // Puts a generated password into the field and shows it.
    function generated(value) {
        text = value
        visibleChars = true
    }

    suffix: ToolButton {
        objectName: "eyeButton"
        width: 40
        height: 40
        icon.source: password.visibleChars ? "qrc:/Darnovi/assets/icons/visibility.svg"
                                           : "qrc:/Darnovi/assets/icons/visibility_off.svg"
        icon.color: password.iconColor
        focusPolicy: Qt.NoFocus
        onClicked: password.visibleChars = !password.visibleChars
    }
}
