import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The 4-digit PIN pad on the sign-in blue: the title, four indicators, the keypad, and the close and delete
// controls along the bottom. Digits and Backspace work from the keyboard too; Escape is the close control.
Rectangle {
    id: screen
    objectName: "passcodeScreen"
    property string title: ""
    property bool createMode: false
    property url cancelIcon: "qrc:/Darnovi/assets/icons/close.svg"
    property url deleteIcon: "qrc:/Darnovi/assets/icons/backspace.svg"
    // Look of the indicators and the keypad.
    property color circleFill: Theme.lime
    property int circleDiameter: 30
    property color keyFill: Qt.rgba(1, 1, 1, 0.12)
    property color keyBorder: Qt.rgba(1, 1, 1, 0.5)
    property int keyBorderWidth: 2
    signal result(int value)

    color: Theme.darkBlue
    focus: true

    PasscodeScreenState {
        id: pin
        objectName: "passcodeState"
        services: AppServices
        createMode: screen.createMode
        onResult: (value) => screen.result(value)
    }

    Keys.onPressed: (event) => { if (pin.handleKey(event.key, event.text)) event.accepted = true }
    Component.onCompleted: forceActiveFocus()

    readonly property bool landscape: width > height
    readonly property real padHeight: landscape ? height - 80 : height / 2
    readonly property real padWidth: padHeight * 3 / 4
    readonly property real keySize: (Math.min(padWidth, padHeight) - 8) / 3

    GridLayout {
        anchors.fill: parent
        anchors.bottomMargin: 72
        columns: screen.landscape ? 2 : 1
        rowSpacing: 0
        columnSpacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: !screen.landscape
            Layout.alignment: Qt.AlignHCenter | Qt.AlignBottom
            spacing: 24
            Item { Layout.fillHeight: true }
            Label {
                objectName: "passcodeTitle"
                textFormat: Text.PlainText
                text: screen.title
                color: "white"
                font.pixelSize: 28
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            Row {
                objectName: "passcodeIndicators"
                spacing: 20
                Layout.alignment: Qt.AlignHCenter
                Repeater {
                    model: 4
                    Rectangle {
                        width: screen.circleDiameter
                        height: width
                        radius: width / 2
                        border.width: 1
                        border.color: "transparent"
                        color: index < pin.length ? screen.circleFill : Qt.rgba(1, 1, 1, 0.5)
                        Behavior on color { ColorAnimation { duration: 90 } }
                    }
                }
            }
            Item { implicitHeight: screen.landscape ? 0 : 16 }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: screen.padHeight
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Column {
                objectName: "passcodeKeypad"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Repeater {
                    model: [[1, 2, 3], [4, 5, 6], [7, 8, 9], [0]]
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 4
                        Repeater {
                            model: modelData
                            RoundButton {
                                objectName: "key" + modelData
                                width: screen.keySize
                                height: screen.keySize
                                focusPolicy: Qt.NoFocus
                                enabled: !pin.busy
                                text: modelData
                                font.pixelSize: 30
                                Material.foreground: "white"
                                Material.background: screen.keyFill
                                background: Rectangle {
                                    radius: width / 2
                                    color: parent.down ? Qt.rgba(1, 1, 1, 0.25) : screen.keyFill
                                    border.width: screen.keyBorderWidth
                                    border.color: screen.keyBorder
                                }
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    text: parent.text
                                    color: "white"
                                    font.pixelSize: 30
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                onClicked: pin.press(modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        ToolButton {
            objectName: "passcodeCancel"
            icon.source: screen.cancelIcon
            icon.color: "white"
            icon.width: 28
            icon.height: 28
            focusPolicy: Qt.NoFocus
            onClicked: pin.cancel()
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "passcodeDelete"
            icon.source: screen.deleteIcon
            icon.color: "white"
            icon.width: 28
            icon.height: 28
            focusPolicy: Qt.NoFocus
            enabled: pin.length > 0 && !pin.busy
            onClicked: pin.deleteLast()
        }
    }
}
