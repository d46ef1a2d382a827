import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/maybeupdate": a newer version is available. "update" closes the prompt and starts the
// platform's update; "notNow" and back only close it.
Page {
    id: page
    objectName: "maybeUpdateScreen"
    property string routeName: "/maybeupdate"
    background: Rectangle { color: "white" }

    MaybeUpdateState {
        id: prompt
        objectName: "maybeUpdateState"
        services: AppServices
    }

    Keys.onBackPressed: prompt.notNow()
    Keys.onEscapePressed: prompt.notNow()
    Component.onCompleted: forceActiveFocus()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(page.width - 32, 480)
        spacing: 16
        AnimatedView {
            fade: false
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            Layout.preferredHeight: 160
            Image { anchors.fill: parent; source: "qrc:/Darnovi/assets/images/update.svg"; sourceSize.width: 320 }
        }
        Label {
            textFormat: Text.PlainText
            text: DvLocalizations.text("updateTime")
            font.pixelSize: 24
            font.bold: true
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            textFormat: Text.PlainText
            text: DvLocalizations.text("newVersionAvailable")
            font.pixelSize: 14
            color: Theme.subtitle
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "updateButton"
            text: DvLocalizations.text("update")
            highlighted: true
            Material.accent: Theme.primary
            Layout.fillWidth: true
            onClicked: prompt.update()
        }
        Button {
            objectName: "notNowButton"
            text: DvLocalizations.text("notNow")
            flat: true
            Layout.fillWidth: true
            onClicked: prompt.notNow()
        }
    }
}
