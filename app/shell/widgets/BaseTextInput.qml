import QtQuick
import QtQuick.Controls.Material
import Darnovi

// An underlined, labelled text field whose label floats above the text once there is text or focus. The whole
// box takes a press, from the label down to the underline: a press on the text line places the cursor there,
// one elsewhere in the box gives the field the keyboard with the cursor under the pointer (a button in the
// suffix keeps its own action).
Item {
    id: input
    property alias text: field.text
    property alias field: field
    property string label: ""
    property bool dark: false
    property bool hidden: false
    property alias suffix: suffixHolder.data
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    signal edited(string text)
    signal tapped()
    signal accepted()

    implicitHeight: 80
    implicitWidth: 300

    readonly property bool floating: field.activeFocus || field.text.length > 0
    readonly property color textColor: dark ? "white" : Theme.text

    // Under the label, the text line and the suffix: the rest of the box, down to the underline. The keyboard
    // comes with the press, so keys typed before the button is let go land in this field.
    MouseArea {
        objectName: "inputBox"
        width: parent.width
        height: underline.y + underline.height + 2
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            field.forceActiveFocus(Qt.MouseFocusReason)
            const x = Math.max(0, Math.min(field.width, mouse.x - field.x))
            field.cursorPosition = field.positionAt(x, field.height / 2)
        }
        onClicked: input.tapped()
    }

    Text {
        id: labelText
        objectName: "inputLabel"
        textFormat: Text.PlainText
        text: input.label
        color: input.dark ? Qt.rgba(1, 1, 1, 0.7) : Theme.subtitle
        font.pixelSize: input.floating ? 12 : 16
        y: input.floating ? 8 : 36
        Behavior on y { NumberAnimation { duration: 120 } }
        Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
    }

    TextInput {
        id: field
        objectName: "inputField"
        anchors.left: parent.left
        anchors.right: suffixHolder.left
        anchors.rightMargin: 4
        y: 34
        height: 28
        verticalAlignment: TextInput.AlignVCenter
        color: input.textColor
        selectionColor: Theme.lime
        font.pixelSize: 16
        clip: true
        echoMode: input.hidden ? TextInput.Password : TextInput.Normal
        onTextEdited: input.edited(text)
        onAccepted: input.accepted()
        activeFocusOnTab: true
        TapHandler { onTapped: { field.forceActiveFocus(); input.tapped() } }
    }

    Item {
        id: suffixHolder
        anchors.right: parent.right
        anchors.verticalCenter: field.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }

    Rectangle {
        id: underline
        anchors.left: parent.left
        anchors.right: parent.right
        y: field.y + field.height + 6
        height: 1
        color: input.dark ? Qt.rgba(1, 1, 1, 0.5) : Theme.underline
    }
}
