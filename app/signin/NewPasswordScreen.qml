import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The new-password screen the three password routes share: the sign-in look (dark) or the profile look (light).
Page {
    id: page
    objectName: "newPasswordScreen"
    property string routeName: ""
    property alias kind: state_.kind
    readonly property bool dark: state_.darkLook
    readonly property color textColor: dark ? "white" : Theme.darkBlue
    Material.theme: dark ? Material.Dark : Material.Light
    Material.accent: dark ? Theme.lime : Theme.darkBlue
    background: Rectangle { color: page.dark ? Theme.darkBlue : "white" }

    NewPasswordScreenState {
        id: state_
        objectName: "newPasswordState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: page.dark ? Theme.darkBlue : "white"
        Material.elevation: page.dark ? 0 : 2
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: page.textColor
                onClicked: state_.back()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("newPassword")
                color: page.textColor
                font.pixelSize: 20
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Keys.onBackPressed: state_.back()
    Keys.onEscapePressed: state_.back()

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(page.width - 64, 480)
            x: (page.width - width) / 2
            y: 24
            spacing: 0

            Label {
                objectName: "newPasswordHint"
                textFormat: Text.PlainText
                visible: state_.hint !== ""
                text: state_.hint
                color: page.dark ? Qt.rgba(1, 1, 1, 0.85) : "#666666"
                font.pixelSize: 16
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 16
            }

            PasswordTextInput {
                id: oldInput
                objectName: "oldPasswordInput"
                visible: state_.showOldPassword
                dark: page.dark
                label: DvLocalizations.text("oldPassword")
                Layout.fillWidth: true
                maximumLength: 256
                onEdited: (t) => state_.setOldPassword(t)
                onAccepted: newInput.field.forceActiveFocus()
            }

            PasswordTextInput {
                id: newInput
                objectName: "newPasswordInput"
                dark: page.dark
                label: DvLocalizations.text("newPassword")
                Layout.fillWidth: true
                maximumLength: 256
                onEdited: (t) => state_.setNewPassword(t)
                onTapped: if (state_.takeBalloon(true)) balloon.show()
                onAccepted: repeatInput.field.forceActiveFocus()

                // The rules balloon: a card under the field with a small arrow, gone after 6 s or at the next
                // press anywhere. It only shows: a press on it goes on to what it covers (the link
                // "Сгенерировать", the repeat field, the button), which acts on it as if the balloon were not
                // there.
                Popup {
                    id: balloon
                    objectName: "rulesBalloon"
                    function show() { open(); hideTimer.restart() }
                    Component.onCompleted: contentItem.parent.containmentMask = noArea
                    y: newInput.height - 6
                    width: newInput.width
                    padding: 14
                    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
                    background: Item {
                        Rectangle {
                            x: 24
                            y: -6
                            width: 14
                            height: 14
                            rotation: 45
                            color: "white"
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: "white"
                            border.color: Qt.rgba(0, 0, 0, 0.08)
                        }
                    }
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: state_.balloonText.trim()
                        color: Theme.text
                        font.pixelSize: 14
                        lineHeight: 1.25
                        wrapMode: Text.Wrap
                    }
                    Timer { id: hideTimer; interval: 6000; onTriggered: balloon.close() }
                    // The balloon's area as far as presses go: none.
                    Item { id: noArea; width: 0; height: 0; visible: false }
                }
            }

            Label {
                objectName: "generateLink"
                textFormat: Text.PlainText
                text: "Сгенерировать"
                color: page.dark ? Theme.lime : Theme.primary
                font.pixelSize: 15
                Layout.alignment: Qt.AlignRight
                padding: 6
                TapHandler { onTapped: newInput.generated(state_.generate()) }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            PasswordTextInput {
                id: repeatInput
                objectName: "repeatPasswordInput"
                dark: page.dark
                label: DvLocalizations.text("repeatPassword")
                Layout.fillWidth: true
                maximumLength: 256
                onEdited: (t) => state_.setRepeat(t)
                onAccepted: state_.submit()
            }

            Item {
                Layout.fillWidth: true
                Layout.topMargin: 32
                implicitHeight: 48
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: state_.requesting
                    running: visible
                }
                PrimaryButton {
                    objectName: "saveButton"
                    anchors.fill: parent
                    visible: !state_.requesting
                    dark: page.dark
                    text: DvLocalizations.text("save")
                    onClicked: state_.submit()
                }
            }
        }
    }

    Component.onCompleted: {
        (state_.showOldPassword ? oldInput : newInput).field.forceActiveFocus()
        if (state_.takeBalloon(false)) Qt.callLater(balloon.show)
    }
}
