import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// What the phone QR scanner shows instead of the camera picture when it fails: an error icon, the text of the
// failure's code and the message of its details, white on black.
Rectangle {
    id: view
    objectName: "scannerErrorView"
    property int code: ScannerErrorState.GENERIC_ERROR
    property var details: null
    color: "black"

    ScannerErrorState {
        id: error
        code: view.code
        details: view.details
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 0
        // The error icon: a white ring with an exclamation mark.
        Rectangle {
            objectName: "scannerErrorIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            width: 24
            height: 24
            radius: 12
            color: "transparent"
            border.color: "white"
            border.width: 2
            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "!"
                color: "white"
                font.bold: true
                font.pixelSize: 14
            }
        }
        Label {
            objectName: "scannerErrorText"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: error.text
            color: "white"
        }
        Label {
            objectName: "scannerErrorDetails"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: error.detailsText
            color: "white"
        }
    }
}
