import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// Password recovery: the code from the SMS (or the temporary password), the resend countdown and "next".
Page {
    id: page
    objectName: "forgotPasswordScreen"
    property string routeName: "/forgot_password"
    Material.theme: Material.Dark
    Material.accent: Theme.lime
    background: Rectangle { color: Theme.darkBlue }

    ForgotPasswordScreenState {
        id: forgot
        objectName: "forgotState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: Theme.darkBlue
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: forgot.back()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("recoveryPassword")
                color: "white"
                font.pixelSize: 20
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Keys.onBackPressed: forgot.back()
    Keys.onEscapePressed: forgot.back()

    ColumnLayout {
        width: Math.min(page.width - 64, 480)
        x: (page.width - width) / 2
        y: 40
        spacing: 0

        Label {
            objectName: "recoveryHint"
            textFormat: Text.PlainText
            text: forgot.hint
            color: Qt.rgba(1, 1, 1, 0.85)
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 24
        }

        BaseTextInput {
            id: codeInput
            objectName: "codeInput"
            dark: true
            label: DvLocalizations.text("smsCode")
            Layout.fillWidth: true
            inputMethodHints: forgot.isTemporary ? Qt.ImhNone : Qt.ImhDigitsOnly
            maximumLength: 64
            onEdited: (t) => forgot.code = t
            onAccepted: forgot.next()
            Component.onCompleted: field.forceActiveFocus()
        }

        Label {
            objectName: "secondsLine"
            textFormat: Text.PlainText
            visible: forgot.codeSeconds > 0
            text: forgot.secondsText
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 16
        }

        Button {
            objectName: "sendAgainButton"
            visible: forgot.codeSeconds === 0 && !forgot.requesting
            text: DvLocalizations.text("sendAgain")
            flat: true
            Material.foreground: Theme.lime
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            onClicked: forgot.sendAgain()
        }

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 32
            implicitHeight: 48
            BusyIndicator {
                anchors.centerIn: parent
                visible: forgot.requesting
                running: visible
                Material.accent: Theme.lime
            }
            PrimaryButton {
                objectName: "nextButton"
                anchors.fill: parent
                visible: !forgot.requesting
                dark: true
                text: DvLocalizations.text("next")
                onClicked: forgot.next()
            }
        }
    }
}
