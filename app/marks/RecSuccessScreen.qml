import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The result of a mark: sent, refused by the server, or saved in the offline queue; for whom, which kind, when
// and where. Shown as a sheet over the screen that sent the mark (Navigator.showSheet), or as the page of the
// route "/recsuccess"; either closes itself after 10 s.
Page {
    id: page
    objectName: "recSuccessScreen"
    property string routeName: "/recsuccess"
    property bool asSheet: false
    background: Rectangle { color: "white"; radius: page.asSheet ? 12 : 0 }

    RecSuccessScreenState {
        id: result
        objectName: "recSuccessState"
        services: AppServices
        asSheet: page.asSheet
        name: {
            const argument = page.asSheet ? Navigator.sheetArgument() : Navigator.currentArgument()
            return argument === undefined || argument === null ? "" : String(argument)
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: column.implicitHeight
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            Item { Layout.preferredHeight: 16 }
            RoundImage {
                objectName: "resultPhoto"
                visible: result.showPhoto
                Layout.preferredWidth: 60
                Layout.preferredHeight: 60
                Layout.alignment: Qt.AlignHCenter
                source: result.mark.photo.toString() !== "" ? result.mark.photo
                                                            : "qrc:/Darnovi/assets/images/dv_nophoto1.svg"
            }
            Item { visible: result.showPhoto; Layout.preferredHeight: 4 }
            Label {
                objectName: "resultTitle"
                textFormat: Text.PlainText
                text: result.title
                font.pixelSize: 20
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Label {
                objectName: "resultSubtitle"
                textFormat: Text.PlainText
                visible: text !== ""
                text: result.subtitle
                font.pixelSize: 14
                color: Theme.subtitle
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Item { Layout.preferredHeight: 4 }
            Label {
                objectName: "resultName"
                textFormat: Text.PlainText
                visible: result.name !== ""
                text: result.name
                font.pixelSize: 14
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Item { Layout.preferredHeight: 16 }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                radius: 12
                color: Theme.card
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 8
                    Image {
                        source: result.isArrival ? "qrc:/Darnovi/assets/images/arrow_right.svg"
                                                 : "qrc:/Darnovi/assets/images/arrow_left.svg"
                        sourceSize.width: 24
                        sourceSize.height: 24
                    }
                    Label {
                        objectName: "resultKind"
                        textFormat: Text.PlainText
                        text: DvLocalizations.text(result.isArrival ? "shiftBegin" : "shiftEnd")
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
            }
            Item { Layout.preferredHeight: 8 }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                radius: 12
                color: Theme.card
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 8
                    Image {
                        source: "qrc:/Darnovi/assets/icons/clock.svg"
                        sourceSize.width: 24
                        sourceSize.height: 24
                    }
                    Label {
                        objectName: "resultTime"
                        textFormat: Text.PlainText
                        text: result.mark.time
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
            }
            Item { Layout.preferredHeight: 8 }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: place.implicitHeight + 16
                radius: 12
                color: Theme.card
                ColumnLayout {
                    id: place
                    anchors.centerIn: parent
                    width: parent.width - 16
                    spacing: 8
                    Label {
                        objectName: "resultObject"
                        textFormat: Text.PlainText
                        visible: result.objectTitle !== ""
                        text: result.objectTitle
                        font.pixelSize: 14
                        lineHeight: 1.5
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "resultAddress"
                        textFormat: Text.PlainText
                        text: result.mark.address
                        font.pixelSize: 14
                        lineHeight: 1.5
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    MarkPill {
                        objectName: "resultPill"
                        visible: result.mark.onObjectKnown
                        onObject: result.mark.onObject
                        Layout.alignment: Qt.AlignHCenter
                    }
                }
            }
            Item { Layout.preferredHeight: 8 }
            MarkButton {
                objectName: "resultToQueue"
                filled: false
                visible: !result.sent
                text: DvLocalizations.text("toList")
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 12
                onClicked: result.openQueue()
            }
        }
    }
}
