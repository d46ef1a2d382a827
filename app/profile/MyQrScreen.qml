import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/myqr": the employee's QR code on a dark page, the cached picture or the code drawn here.
Page {
    id: page
    objectName: "myQrScreen"
    property string routeName: "/myqr"
    background: Rectangle { color: Theme.darkBlue }

    MyQrState {
        id: qr
        objectName: "myQrState"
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
                onClicked: Navigator.pop()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("myqr")
                color: "white"
                font.pixelSize: 20
                Layout.fillWidth: true
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    Rectangle {
        objectName: "qrFrame"
        anchors.centerIn: parent
        width: page.width - 32
        height: width
        radius: 12
        color: "white"
        border.width: 4
        border.color: Theme.lime
        Item {
            anchors.centerIn: parent
            width: page.width - 36
            height: width
            clip: true
            QrCodeItem {
                id: code
                objectName: "qrCode"
                anchors.fill: parent
                content: qr.content
                imageFile: qr.imageFile
            }
        }
    }
}
