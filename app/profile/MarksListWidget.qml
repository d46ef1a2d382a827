import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The list of mark cards: a begin row and an end row per mark; a tap on a half with a time opens "/mark".
// `fixed`: the list never scrolls by itself (inside a page that scrolls). The list is as high as its cards.
ListView {
    id: list
    objectName: "marksListWidget"
    property alias marks: marksState.marks
    property alias fromRoute: marksState.fromRoute
    property bool fixed: false
    readonly property alias state_: marksState

    MarksListState {
        id: marksState
        objectName: "marksListState"
        services: AppServices
    }

    interactive: !fixed
    implicitHeight: contentHeight + topMargin + bottomMargin
    topMargin: 16
    bottomMargin: 16
    leftMargin: 16
    rightMargin: 16
    spacing: 12
    model: marksState.cards

    component Half: Item {
        id: half
        objectName: (isBegin ? "markBeginHalf" : "markEndHalf") + cardIndex
        property bool isBegin
        property string time
        property url photo
        property string address
        property int cardIndex
        implicitHeight: 80
        RowLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Item {
                implicitWidth: 56
                implicitHeight: 56
                Image {
                    anchors.fill: parent
                    visible: !thumb.loaded
                    source: "qrc:/Darnovi/assets/images/person.svg"
                    sourceSize.width: 112
                }
                NetImage { id: thumb; anchors.fill: parent; radius: 8; source: half.photo }
                Image {
                    x: 42
                    y: 42
                    width: 20
                    height: 20
                    visible: marksState.showBadge
                    source: half.photo.toString() !== "" ? "qrc:/Darnovi/assets/images/ic_green_check.svg"
                                                         : "qrc:/Darnovi/assets/images/ic_warning.svg"
                    sourceSize.width: 40
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    text: half.time !== "" ? half.time : DvLocalizations.text("noMark")
                    font.pixelSize: 15
                    font.bold: true
                    color: Theme.text
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 4
                    Image {
                        source: half.isBegin ? "qrc:/Darnovi/assets/images/arrow_right.svg" : "qrc:/Darnovi/assets/images/arrow_left.svg"
                        sourceSize.width: 24
                        sourceSize.height: 24
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: DvLocalizations.text(half.isBegin ? "shiftBegin" : "shiftEnd")
                        color: half.isBegin ? "#7A8C00" : "#FF8A00"
                        font.pixelSize: 13
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: half.address
                    color: Theme.subtitle
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            Image {
                source: "qrc:/Darnovi/assets/icons/chevron_right.svg"
                sourceSize.width: 20
                sourceSize.height: 20
                Layout.alignment: Qt.AlignVCenter
            }
        }
        TapHandler { onTapped: marksState.open(half.cardIndex, half.isBegin) }
    }

    delegate: Rectangle {
        required property var modelData
        required property int index
        width: list.width - list.leftMargin - list.rightMargin
        implicitHeight: cardColumn.implicitHeight
        radius: 12
        color: Theme.card
        ColumnLayout {
            id: cardColumn
            width: parent.width
            spacing: 0
            Half {
                Layout.fillWidth: true
                isBegin: true
                cardIndex: index
                time: modelData.beginTime
                photo: modelData.beginPhoto
                address: modelData.beginAddress
            }
            Rectangle { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; implicitHeight: 1; color: Theme.underline }
            Half {
                Layout.fillWidth: true
                isBegin: false
                cardIndex: index
                time: modelData.endTime
                photo: modelData.endPhoto
                address: modelData.endAddress
            }
        }
    }
}
