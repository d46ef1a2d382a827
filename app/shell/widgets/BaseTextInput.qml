import QtQuick
import QtQuick.Controls.Material
import Darnovi

// An underlined, labelled text field whose label floats above the text once there is text or focus.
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
        anchors.left: parent.left
        anchors.right: parent.right
        y: field.y + field.height + 6
        height: 1
        color: input.dark ? Qt.rgba(1, 1, 1, 0.5) : Theme.underline
    }
}
