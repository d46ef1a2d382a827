import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// "/recerror": why the check of a mark failed (0 liveness, 1 verification, other: QR code not recognised) and
// the retry, which opens a new capture step in its place.
Page {
    id: page
    objectName: "recErrorScreen"
    property string routeName: "/recerror"
    background: Rectangle { color: "white" }

    RecErrorScreenState {
        id: state
        objectName: "recErrorState"
        services: AppServices
        code: {
            const argument = Navigator.currentArgument()
            return argument === undefined || argument === null ? 0 : Number(argument)
        }
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        ToolButton {
            objectName: "recErrorClose"
            icon.source: "qrc:/Darnovi/assets/icons/close.svg"
            icon.color: "black"
            onClicked: Navigator.pop()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0
        Item { Layout.preferredHeight: 60 }
        Label {
            objectName: "recErrorText"
            textFormat: Text.PlainText
            text: state.text
            color: "red"
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Item { Layout.preferredHeight: 24 }
        Image {
            objectName: "recErrorImage"
            source: state.image
            sourceSize.width: 160
            sourceSize.height: 160
            Layout.alignment: Qt.AlignHCenter
        }
        Item { Layout.preferredHeight: 50 }
        Label {
            textFormat: Text.PlainText
            text: DvLocalizations.text("tryAgain")
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
        MarkButton {
            objectName: "recErrorRetry"
            text: DvLocalizations.text("repeat")
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            onClicked: state.retry()
        }
    }

    Keys.onEscapePressed: Navigator.pop()
}
