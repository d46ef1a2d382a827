import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/settings": the personal-data request, the password change and the notification switches; the
// logout (after a confirmation) from the app bar.
Page {
    id: page
    objectName: "settingsScreen"
    property string routeName: "/settings"
    background: Rectangle { color: "white" }

    SettingsScreenState {
        id: settings
        objectName: "settingsState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 2
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: Theme.darkBlue
                onClicked: Navigator.pop()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("settings")
                color: Theme.darkBlue
                font.pixelSize: 20
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "logoutButton"
                icon.source: "qrc:/Darnovi/assets/icons/logout.svg"
                icon.color: "#E53935"
                onClicked: logoutDialog.open()
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    component Row_: ItemDelegate {
        property url iconSource
        property string label
        Layout.fillWidth: true
        implicitHeight: 56
        contentItem: RowLayout {
            spacing: 16
            Image { source: parent.parent.iconSource; sourceSize.width: 24; sourceSize.height: 24 }
            Label {
                textFormat: Text.PlainText
                text: parent.parent.label
                font.pixelSize: 16
                color: Theme.text
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Image { source: "qrc:/Darnovi/assets/icons/chevron_right.svg"; sourceSize.width: 20; sourceSize.height: 20 }
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 0
        Rectangle { Layout.fillWidth: true; implicitHeight: 12; color: Theme.card }
        Row_ {
            objectName: "dataChangeRow"
            iconSource: "qrc:/Darnovi/assets/icons/account.svg"
            label: DvLocalizations.text("dataChange")
            onClicked: settings.openDataChange()
        }
        Row_ {
            objectName: "passwordChangeRow"
            iconSource: "qrc:/Darnovi/assets/icons/lock.svg"
            label: DvLocalizations.text("passwordChange")
            onClicked: settings.openPasswordChange()
        }
        Row_ {
            objectName: "notificationSettingsRow"
            iconSource: "qrc:/Darnovi/assets/icons/bell.svg"
            label: DvLocalizations.text("notificationSettings")
            onClicked: settings.openNotifications()
        }
    }

    Dialog {
        id: logoutDialog
        objectName: "logoutDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        title: DvLocalizations.text("logout")
        closePolicy: settings.loggingOut ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        ColumnLayout {
            width: parent.width
            spacing: 12
            Label {
                objectName: "logoutQuestion"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: DvLocalizations.text("sureToLogout")
                wrapMode: Text.Wrap
            }
            // What the logout deletes unless its last try to send it gets through.
            Label {
                objectName: "logoutUnsentMarks"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: settings.unsentMarks > 0
                text: DvLocalizations.text("unsentMarksWillBeDeleted", [settings.unsentMarks])
                color: "#E53935"
                wrapMode: Text.Wrap
            }
            BusyIndicator {
                objectName: "logoutProgress"
                Layout.alignment: Qt.AlignHCenter
                visible: settings.sendingMarks
                running: visible
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "logoutCancel"
                text: DvLocalizations.text("cancel")
                flat: true
                enabled: !settings.loggingOut
                onClicked: logoutDialog.close()
            }
            Button {
                objectName: "logoutYes"
                text: DvLocalizations.text("yes")
                flat: true
                enabled: !settings.loggingOut
                onClicked: settings.logout()
            }
        }
    }
}
