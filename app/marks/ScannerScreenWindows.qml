import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The desktop webcam page. Photo mode ({"photo": true} as the route's argument) closes once a face is seen and
// the mark photo is kept; QR mode (the default) closes with the first code read, or with a code typed into
// "Enter Text". "Cancel" and the back arrow close it with nothing.
Page {
    id: page
    objectName: "scannerScreenWindows"
    property string routeName: "/webcamera"
    property var routeArgument: Navigator.currentArgument()
    readonly property bool photoMode: routeArgument === true || (routeArgument !== undefined && routeArgument !== null
                                                                  && routeArgument.photo === true)
    background: Rectangle { color: "black" }

    ScannerScreenWindowsState {
        id: scanner
        objectName: "scannerState"
        photo: page.photoMode
        onCloseRequested: (result) => Navigator.pop(result)
        onMessage: (text, durationMs) => messageArea.show(text, durationMs)
    }

    header: ToolBar {
        Material.background: Theme.darkBlue
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: scanner.cancel()
            }
            Label {
                objectName: "scannerTitle"
                textFormat: Text.PlainText
                text: scanner.title
                color: "white"
                font.pixelSize: 18
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Item {
        id: area
        anchors.fill: parent

        // The placeholder while no camera is open.
        Rectangle {
            objectName: "cameraPlaceholder"
            anchors.fill: parent
            visible: scanner.cameraId < 0
            color: "#2b2b2b"
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -height
                width: Math.min(parent.width, parent.height) / 4
                height: width
                source: "qrc:/Darnovi/assets/images/dv_recognition.svg"
                sourceSize.width: width
                fillMode: Image.PreserveAspectFit
                opacity: 0.4
            }
        }

        CameraPreview {
            id: preview
            objectName: "cameraPreview"
            visible: scanner.cameraId >= 0
            bridge: scanner.bridge
            cameraId: scanner.cameraId
            previewSize: scanner.previewSize
            readonly property real fitScale: Math.min(area.width / previewSize.width, area.height / previewSize.height)
            width: previewSize.width * fitScale
            height: previewSize.height * fitScale
            anchors.centerIn: parent

            // The scan line of the QR mode, sweeping the picture.
            Rectangle {
                id: scanLine
                objectName: "scanLine"
                property real progress: 0
                visible: !page.photoMode
                width: parent.width
                height: 2
                y: progress * Math.max(0, parent.height - height)
                color: "#ff6666"
                SequentialAnimation on progress {
                    running: !page.photoMode
                    loops: Animation.Infinite
                    NumberAnimation { from: 0; to: 1; duration: 2000 }
                    NumberAnimation { from: 1; to: 0; duration: 2000 }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.1
        }

        ColumnLayout {
            objectName: "searchingIndicator"
            anchors.centerIn: parent
            visible: scanner.searching
            spacing: 16
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
            }
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: "Поиск WEB-камеры..."
                color: "white"
                font.pixelSize: 16
            }
        }

        // Photo mode without a face detector: said over the placeholder until the user leaves.
        Label {
            objectName: "detectorUnavailableText"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: scanner.detectorUnavailable
            text: scanner.unavailableText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        // A code typed by hand and the way out, in QR mode.
        Rectangle {
            objectName: "manualEntry"
            visible: !page.photoMode
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 72
            color: "#cc000000"
            Material.theme: Material.Dark  // a light underline and caret on the dark bar
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                TextField {
                    id: codeField
                    objectName: "enterTextField"
                    Layout.fillWidth: true
                    placeholderText: "Enter Text"
                    placeholderTextColor: "#bbbbbb"
                    color: "white"
                    onAccepted: scanner.submitText(text)
                }
                Button {
                    objectName: "cancelButton"
                    text: "Cancel"
                    font.capitalization: Font.MixedCase  // shown as written, not in the style's capitals
                    flat: true
                    Material.foreground: "white"
                    onClicked: scanner.cancel()
                }
            }
        }

        // The page's message area.
        Rectangle {
            id: messageArea
            objectName: "messageArea"
            property alias text: messageText.text
            function show(text, durationMs) {
                messageText.text = text
                visible = true
                hideTimer.interval = durationMs
                hideTimer.restart()
            }
            visible: false
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: page.photoMode ? 0 : 72
            height: 48
            color: "#323232"
            Label {
                id: messageText
                objectName: "messageText"
                textFormat: Text.PlainText
                anchors.fill: parent
                anchors.leftMargin: 16
                verticalAlignment: Text.AlignVCenter
                color: "white"
                elide: Text.ElideRight
            }
            Timer { id: hideTimer; onTriggered: messageArea.visible = false }
        }
    }

    Keys.onEscapePressed: scanner.cancel()
    Keys.onBackPressed: scanner.cancel()
}
