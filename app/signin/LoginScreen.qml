import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// Sign-in with phone and password on the sign-in blue. Ten quick taps on the logo open the server menu.
Page {
    id: page
    objectName: "loginScreen"
    property string routeName: "/auth"
    Material.theme: Material.Dark
    Material.accent: Theme.lime
    background: Rectangle { color: Theme.darkBlue }

    LoginScreenState {
        id: login
        objectName: "loginState"
        services: AppServices
        onBanDialogRequested: (title, text) => {
            banDialog.title = title
            banDialog.text = text
            banDialog.open()
        }
    }

    // The hand-over after a reset by SMS code fills the fields from the state.
    Connections {
        target: login
        function onPhoneChanged() {
            if (login.phone !== phoneInput.text) phoneInput.show(login.formatPhone(login.phone))
        }
        function onPasswordChanged() {
            if (login.password !== passwordInput.text) passwordInput.text = login.password
        }
    }

    ServerGesture {
        id: serverGesture
        onTriggered: {
            serverMenu.refresh()
            debugDialog.open()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(column.implicitHeight + 96, height)
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(page.width - 64, 480)
            x: (page.width - width) / 2
            y: Math.max(48, (page.height - implicitHeight) / 2 - 24)
            spacing: 0

            AnimatedView {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 300
                Layout.preferredHeight: 100
                Layout.bottomMargin: 48
                Image {
                    objectName: "loginLogo"
                    anchors.fill: parent
                    source: "qrc:/Darnovi/assets/images/dv_login_icon.svg"
                    sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectFit
                    TapHandler { onTapped: serverGesture.tap() }
                }
            }

            Rectangle {
                objectName: "attemptsWarning"
                visible: login.attemptsLeft >= 0
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                implicitHeight: warningRow.implicitHeight + 24
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.08)
                border.color: Qt.rgba(1, 0.7, 0, 0.6)
                RowLayout {
                    id: warningRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Image {
                        source: "qrc:/Darnovi/assets/images/ic_warning.svg"
                        sourceSize.width: 28
                        sourceSize.height: 28
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            textFormat: Text.PlainText
                            text: DvLocalizations.text("loginPasswordError")
                            font.bold: true
                            font.pixelSize: 16
                            color: "white"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "attemptsLeftText"
                            textFormat: Text.PlainText
                            text: DvLocalizations.text("attemptsLeft", [login.attemptsLeft])
                            font.pixelSize: 14
                            color: Qt.rgba(1, 1, 1, 0.8)
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            BaseTextInput {
                id: phoneInput
                objectName: "phoneInput"
                dark: true
                label: DvLocalizations.text("phone")
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhDialableCharactersOnly
                maximumLength: 32
                text: DvLocalizations.phoneCode
                // The field's text as it stood before the edit at hand, and whether the user is typing a
                // whole number over the given code (see phoneFieldEdit).
                property string before: DvLocalizations.phoneCode
                property bool overCode: true
                // Puts a text into the field that the user did not type: the next edit starts from it.
                function show(t) {
                    if (t !== field.text) field.text = t
                    before = field.text
                    overCode = before === DvLocalizations.phoneCode
                }
                // What a phone's keyboard types stands, with any country code; an emptied field is given the
                // code again, and a whole number typed or pasted over the given code is that number.
                onEdited: (t) => {
                    const edit = login.phoneFieldEdit(before, t, DvLocalizations.phoneCode, overCode)
                    if (edit.text !== t) {
                        const afterCursor = t.length - field.cursorPosition
                        field.text = edit.text
                        field.cursorPosition = Math.max(0, edit.text.length - afterCursor)
                    }
                    before = edit.text
                    overCode = edit.overCode
                    login.phone = edit.text
                }
                onAccepted: passwordInput.field.forceActiveFocus()
                field.onActiveFocusChanged: {
                    if (!field.activeFocus && login.phone !== "") show(login.formatPhone(field.text))
                }
                Component.onCompleted: {
                    if (login.phone !== "") show(login.formatPhone(login.phone))
                    field.forceActiveFocus()
                    field.cursorPosition = field.text.length
                }
            }

            PasswordTextInput {
                id: passwordInput
                objectName: "passwordInput"
                dark: true
                label: DvLocalizations.text("password")
                Layout.fillWidth: true
                maximumLength: 256
                onEdited: (t) => login.password = t
                onAccepted: login.signIn()
            }

            Label {
                objectName: "forgotPasswordLink"
                textFormat: Text.PlainText
                text: DvLocalizations.text("forgotPassword")
                color: Theme.lime
                font.pixelSize: 15
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 4
                Layout.bottomMargin: 32
                padding: 6
                TapHandler { onTapped: login.forgotPassword() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            Item {
                Layout.fillWidth: true
                implicitHeight: 48
                BusyIndicator {
                    objectName: "loginProgress"
                    anchors.centerIn: parent
                    visible: login.requesting
                    running: visible
                    Material.accent: Theme.lime
                }
                PrimaryButton {
                    objectName: "loginButton"
                    anchors.fill: parent
                    visible: !login.requesting && login.loginSeconds < 1
                    dark: true
                    text: DvLocalizations.text("login")
                    onClicked: login.signIn()
                }
                Rectangle {
                    objectName: "loginAfterBox"
                    anchors.fill: parent
                    visible: !login.requesting && login.loginSeconds >= 1
                    radius: 4
                    color: "transparent"
                    border.color: Qt.rgba(1, 1, 1, 0.5)
                    Label {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: login.loginAfterText
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
            }
        }
    }

    Dialog {
        id: banDialog
        objectName: "banDialog"
        property alias text: banText.text
        anchors.centerIn: parent
        width: Math.min(page.width - 64, 440)
        modal: true
        Material.theme: Material.Light
        Material.accent: Theme.darkBlue
        Label {
            id: banText
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 16
        }
        footer: DialogButtonBox {
            Button {
                text: DvLocalizations.text("ok")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    ServerMenuState {
        id: serverMenu
        services: AppServices
    }

    Dialog {
        id: debugDialog
        objectName: "serverMenu"
        title: "Debug-меню"
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 520)
        modal: true
        Material.theme: Material.Light
        Material.accent: Theme.darkBlue
        ColumnLayout {
            width: parent.width
            spacing: 4
            ItemDelegate {
                text: "Открыть лог запросов"
                Layout.fillWidth: true
                onClicked: { debugDialog.close(); serverMenu.openInspector() }
            }
            Label {
                textFormat: Text.PlainText
                text: "Текущий сервер: " + serverMenu.currentServer
                font.bold: true
                wrapMode: Text.WrapAnywhere
                Layout.fillWidth: true
                Layout.margins: 8
            }
            ItemDelegate {
                visible: serverMenu.canSwitchToProd
                text: "Переключить на prod"
                Layout.fillWidth: true
                onClicked: { debugDialog.close(); serverMenu.switchToProd() }
            }
            ItemDelegate {
                visible: serverMenu.canSwitchToTest
                text: "Переключить на " + serverMenu.testServerName
                Layout.fillWidth: true
                onClicked: { debugDialog.close(); serverMenu.switchToTest() }
            }
            ItemDelegate {
                text: "Переключить на другой сервер"
                Layout.fillWidth: true
                onClicked: {
                    debugDialog.close()
                    serverField.text = serverMenu.currentServer
                    docsField.text = serverMenu.currentDocsServer
                    customDialog.open()
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                text: DvLocalizations.text("ok")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    Dialog {
        id: customDialog
        objectName: "customServerDialog"
        title: "Кастомный сервер + doc сервер"
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 560)
        modal: true
        Material.theme: Material.Light
        Material.accent: Theme.darkBlue
        ColumnLayout {
            width: parent.width
            TextField {
                id: serverField
                placeholderText: serverMenu.currentServer
                Layout.fillWidth: true
                selectByMouse: true
            }
            TextField {
                id: docsField
                placeholderText: serverMenu.currentDocsServer
                Layout.fillWidth: true
                selectByMouse: true
                onAccepted: customDialog.accept()
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "Отмена"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                text: "OK"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: serverMenu.setCustom(serverField.text, docsField.text)
    }
}
