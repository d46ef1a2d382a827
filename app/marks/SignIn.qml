import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The capture step, "3/3" of a mark. On the desktop the capture happens on the webcam page opened over it, so
// the step shows only a progress indicator; on phones it shows the camera with the face frame, or the QR
// scanner for another employee's code. The recent-mark question, the sending dialog and the phone QR dialog
// sit over it.
Page {
    id: page
    objectName: "signInScreen"
    property string routeName: "SignIn"
    background: Rectangle {
        color: step.mode === SignInState.QR_SCANNER && !step.friendPhotoMode ? "black" : "white"
    }

    SignInState {
        id: step
        objectName: "signInState"
        services: AppServices
    }

    readonly property bool cameraMode: step.mode === SignInState.FACE || step.friendPhotoMode
    readonly property bool scannerMode: step.mode === SignInState.QR_SCANNER && !step.friendPhotoMode

    BusyIndicator {
        objectName: "captureProgress"
        anchors.centerIn: parent
        running: visible
        visible: !page.scannerMode && (!page.cameraMode || !step.cameraStarted)
    }

    // Phones, the face and photo modes: the camera picture with the face frame. The preview keeps the
    // camera's aspect: a box as wide as the screen and as tall as the width × the preview's aspect, scaled to
    // the screen's height and centred; what does not fit the width is not shown.
    Item {
        id: cameraView
        objectName: "cameraView"
        anchors.fill: parent
        clip: true
        visible: page.cameraMode && step.cameraStarted

        Item {
            id: previewBox
            objectName: "previewBox"
            width: parent.width
            height: step.previewSize.height > 0 ? parent.width * step.previewSize.width / step.previewSize.height
                                                : parent.height
            anchors.centerIn: parent
            scale: height > 0 ? parent.height / height : 1

            // The front camera's picture mirrored, as the face frame is drawn; for the back camera the
            // frame is handed over mirrored so that it still lands on the face.
            CameraPreview {
                objectName: "cameraPreview"
                anchors.fill: parent
                bridge: step.cameraEvents
                cameraId: step.cameraId
                previewSize: step.previewSize
                transform: Scale {
                    origin.x: previewBox.width / 2
                    xScale: step.frontCamera ? -1 : 1
                }
            }
            FacePainter {
                objectName: "faceFrame"
                anchors.fill: parent
                imageSize: step.imageSize
                face: step.frontCamera || step.faceRect.width <= 0
                      ? step.faceRect
                      : Qt.rect(step.imageSize.width - step.faceRect.x - step.faceRect.width, step.faceRect.y,
                                step.faceRect.width, step.faceRect.height)
            }
        }
        ScannerErrorView {
            objectName: "cameraErrorView"
            anchors.fill: parent
            visible: step.cameraError !== ""
            code: step.cameraErrorCode
            details: ({ message: step.cameraError })
        }
    }

    // Phones, another employee's QR code: the back camera's picture fitted inside the screen, the overlay
    // with the scan window (0.8 × the width, centred), or the scanner's error view when it fails.
    Item {
        id: scannerView
        objectName: "scannerView"
        anchors.fill: parent
        visible: page.scannerMode

        CameraPreview {
            objectName: "scannerPreview"
            anchors.fill: parent
            bridge: step.cameraEvents
            cameraId: step.cameraId
            previewSize: step.previewSize
        }
        ScannerOverlayView {
            anchors.fill: parent
        }
        ScannerErrorView {
            objectName: "scannerErrorView"
            anchors.fill: parent
            visible: step.scannerErrorCode >= 0
            code: Math.max(0, step.scannerErrorCode)
            details: step.scannerErrorDetails
        }
    }

    // The bars of the camera and scanner views: the top bar with the back button and the title, the status
    // line at the bottom.
    Item {
        objectName: "captureBars"
        anchors.fill: parent
        visible: step.backButton

        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 56
            color: Qt.rgba(0, 0, 0, 0.5)
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    objectName: "captureBack"
                    icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                    icon.color: "white"
                    onClicked: step.back()
                }
                Label {
                    textFormat: Text.PlainText
                    text: "Отметка"
                    color: "white"
                    font.pixelSize: 18
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 100
            color: Qt.rgba(0, 0, 0, 0.5)
            RecStatusView {
                anchors.fill: parent
                text: step.statusText
            }
        }
    }

    // The recent-mark question: "НАЗАД" leaves the step, "ПРОДОЛЖИТЬ" sends. A tap outside or Escape changes
    // nothing where the step has its back button, and leaves the step as "НАЗАД" does where it has none.
    Dialog {
        id: recentDialog
        objectName: "recentMarkDialog"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        property int answer: SignInState.RECENT_DISMISSED
        header: RowLayout {
            spacing: 8
            Image {
                source: "qrc:/Darnovi/assets/images/dv_light.svg"
                sourceSize.width: 28
                sourceSize.height: 28
                Layout.leftMargin: 24
                Layout.topMargin: 20
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("mark_recent_title")
                font.bold: true
                font.pixelSize: 18
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.rightMargin: 24
            }
        }
        Label {
            textFormat: Text.PlainText
            text: DvLocalizations.text("mark_recent_text")
            wrapMode: Text.WordWrap
            width: Math.min(page.width - 96, 360)
        }
        footer: DialogButtonBox {
            Button {
                objectName: "recentBack"
                text: DvLocalizations.text("back")
                flat: true
                onClicked: { recentDialog.answer = SignInState.RECENT_BACK; recentDialog.close() }
            }
            Button {
                objectName: "recentProceed"
                text: DvLocalizations.text("proceed")
                flat: true
                Material.foreground: Material.accent
                onClicked: { recentDialog.answer = SignInState.RECENT_PROCEED; recentDialog.close() }
            }
        }
        onOpened: answer = SignInState.RECENT_DISMISSED
        onClosed: step.answerRecent(answer)
    }

    Connections {
        target: step
        function onChanged() {
            if (step.recentDialog && !recentDialog.visible) recentDialog.open()
        }
    }

    // The phone QR limit's dialog. On Android its title has the alarm icon before the text, and a tap outside
    // closes it and nothing more: the scanner stays stopped and the back button leaves the step.
    Dialog {
        id: qrDialog
        objectName: "qrNotRecognisedDialog"
        anchors.centerIn: parent
        modal: true
        visible: step.qrDialog
        title: "QR-код не распознан"
        closePolicy: step.androidDialog ? Popup.CloseOnPressOutside : Popup.NoAutoClose
        onClosed: step.dismissQrDialog()
        header: RowLayout {
            spacing: 12
            Image {
                objectName: "qrDialogIcon"
                visible: step.androidDialog
                source: step.androidDialog ? "qrc:/Darnovi/assets/images/dv_alarm.svg" : ""
                sourceSize: Qt.size(48, 48)
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Layout.leftMargin: 24
                Layout.topMargin: 24
            }
            Label {
                objectName: "qrDialogTitle"
                textFormat: Text.PlainText
                text: qrDialog.title
                font.bold: true
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: step.androidDialog ? 0 : 24
                Layout.rightMargin: 24
                Layout.topMargin: 24
            }
        }
        Label {
            textFormat: Text.PlainText
            text: "Повторите попытку или отмените отметку в системе"
            wrapMode: Text.WordWrap
            width: Math.min(page.width - 96, 360)
        }
        footer: DialogButtonBox {
            Button { text: "ОТМЕНА"; flat: true; onClicked: step.answerQrDialog(false) }
            Button { text: "ПОВТОРИТЬ"; flat: true; Material.foreground: Material.accent; onClicked: step.answerQrDialog(true) }
        }
    }

    // The sending dialog: modal, not dismissible.
    Popup {
        objectName: "sendingDialog"
        anchors.centerIn: parent
        modal: true
        visible: step.sending
        closePolicy: Popup.NoAutoClose
        RowLayout {
            spacing: 16
            BusyIndicator { running: true }
            Label { textFormat: Text.PlainText; text: DvLocalizations.text("sendingMark"); font.pixelSize: 16 }
        }
    }

    // The sending dialog is not dismissible, and the keys still reach the page under it.
    Keys.onEscapePressed: if (!step.sending) step.back()
}
