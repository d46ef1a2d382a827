import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// One document read-only: its type's fields, dates, verification state and photos; the pencil edits it.
Page {
    id: page
    objectName: "documentScreen"
    property string routeName: "/document"
    background: Rectangle { color: "white" }

    DocumentScreenState {
        id: screenState
        objectName: "documentState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        height: 56
        ToolButton {
            objectName: "documentBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2190"
            font.pixelSize: 22
            onClicked: AppServices.navigator.pop()
        }
        Label {
            objectName: "documentTitle"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 120
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: screenState.title
            font.pixelSize: 18
            font.bold: true
        }
        ToolButton {
            objectName: "editDocumentButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "\u270E"
            font.pixelSize: 22
            onClicked: screenState.edit()
        }
    }

    Keys.onBackPressed: AppServices.navigator.pop()
    Keys.onEscapePressed: AppServices.navigator.pop()

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 32
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: body
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0
            Item { implicitHeight: 30 }
            Repeater {
                model: screenState.fields
                delegate: ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { textFormat: Text.PlainText; text: modelData.label; color: "#999999"; font.pixelSize: 13 }
                    DocumentBarcode {
                        visible: modelData.key === "account_barcode"
                        Layout.topMargin: 4
                        Layout.fillWidth: true
                        value: modelData.barcode
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: modelData.key !== "account_barcode"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: modelData.value
                        font.pixelSize: 16
                    }
                    Item { implicitHeight: 20 }
                }
            }
            Label { textFormat: Text.PlainText; text: DvLocalizations.text("startDocumentDate"); color: "#999999"; font.pixelSize: 13 }
            Label { textFormat: Text.PlainText; objectName: "startDate"; Layout.topMargin: 2; text: screenState.startDate; font.pixelSize: 16 }
            Item { implicitHeight: 20 }
            Label { textFormat: Text.PlainText; text: DvLocalizations.text("endDocumentDate"); color: "#999999"; font.pixelSize: 13 }
            Label { textFormat: Text.PlainText; objectName: "endDate"; Layout.topMargin: 2; text: screenState.endDate; font.pixelSize: 16 }
            Item { implicitHeight: 20 }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { textFormat: Text.PlainText; text: DvLocalizations.text("verificationStatus"); color: "#999999"; font.pixelSize: 13 }
                    Label {
                        objectName: "verification"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true  // the state icon stands at the right end of the block
                        text: screenState.verification
                        font.pixelSize: 16
                    }
                }
                DocumentStateIcon { kind: screenState.stateIcon }
            }
            Item { implicitHeight: 30 }
            Label {
                textFormat: Text.PlainText
                visible: screenState.photos.length > 0
                text: DvLocalizations.text("documentPhoto")
                font.bold: true
                font.pixelSize: 16
            }
            Item { implicitHeight: 16 }
            ListView {
                id: photoStrip
                objectName: "documentPhotoStrip"
                visible: screenState.photos.length > 0
                Layout.fillWidth: true
                implicitHeight: 80
                orientation: ListView.Horizontal
                spacing: 8
                model: screenState.photos
                delegate: DocumentThumb { source: modelData }
                StripWheel { strip: photoStrip }
            }
        }
    }
}
