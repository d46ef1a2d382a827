import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/settings_notifications": one switch per kind of push message.
Page {
    id: page
    objectName: "notificationSettingsScreen"
    property string routeName: "/settings_notifications"
    background: Rectangle { color: "white" }

    NotificationSettingsState {
        id: notifications
        objectName: "notificationSettingsState"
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
                text: DvLocalizations.text("notificationSettings")
                color: Theme.darkBlue
                font.pixelSize: 20
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: (page.height / 1.3 - height) / 2
        visible: notifications.loading
        running: visible
    }
    Label {
        objectName: "noTypes"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !notifications.loading && notifications.rows.length === 0
        text: DvLocalizations.text("dataNotLoaded")
        color: Theme.subtitle
        font.pixelSize: 16
    }

    ListView {
        objectName: "pushTypeList"
        anchors.fill: parent
        topMargin: 16
        bottomMargin: 16
        visible: !notifications.loading && notifications.rows.length > 0
        model: notifications.rows
        delegate: SwitchDelegate {
            id: pushRow
            required property var modelData
            required property int index
            objectName: "pushSwitch" + index
            width: ListView.view.width
            text: modelData.name
            font.pixelSize: 16
            contentItem: ControlText { control: pushRow; indicatorSide: Qt.AlignRight }
            checked: modelData.on
            // The switch follows the lists; a tap asks the server, and only its answer moves the switch.
            checkable: false
            onClicked: notifications.toggle(index)
        }
    }
}
