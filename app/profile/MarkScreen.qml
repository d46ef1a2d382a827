import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The route "/mark": one half of a mark with its photo and the "recognized" banner, time, direction, address
// and speciality.
Page {
    id: page
    objectName: "markScreen"
    property string routeName: "/mark"
    background: Rectangle { color: "white" }

    MarkDetailState {
        id: detail
        objectName: "markDetailState"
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
                text: DvLocalizations.text("mark")
                color: Theme.darkBlue
                font.pixelSize: 20
                Layout.fillWidth: true
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    component IconTextWidget: RowLayout {
        property url icon
        property string text
        spacing: 8
        Layout.fillWidth: true
        Image { source: parent.icon; sourceSize.width: 20; sourceSize.height: 20 }
        Label { textFormat: Text.PlainText; text: parent.text; font.pixelSize: 15; color: Theme.text; elide: Text.ElideRight; maximumLineCount: 1; Layout.fillWidth: true }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: page.width - 32
            spacing: 10

            Item {
                objectName: "markPhoto"
                visible: detail.photo.toString() !== ""
                Layout.preferredWidth: page.width - 32
                Layout.preferredHeight: page.width - 32
                Rectangle { anchors.fill: parent; radius: 12; color: Theme.card }
                NetImage { anchors.fill: parent; radius: 12; source: detail.photo }
                Rectangle {
                    objectName: "recognizedBanner"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 50
                    radius: 12
                    color: Qt.rgba(0, 0, 0, 0.38)
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        Image { source: "qrc:/Darnovi/assets/images/ic_green_check.svg"; sourceSize.width: 20; sourceSize.height: 20 }
                        Label { textFormat: Text.PlainText; text: DvLocalizations.text("recognized"); color: Theme.lime; font.pixelSize: 15; font.bold: true }
                    }
                }
            }
            Label {
                objectName: "markTime"
                textFormat: Text.PlainText
                text: detail.timeText
                font.bold: true
                font.pixelSize: 18
                color: Theme.text
            }
            RowLayout {
                spacing: 4
                Image {
                    source: detail.isBegin ? "qrc:/Darnovi/assets/images/arrow_right.svg" : "qrc:/Darnovi/assets/images/arrow_left.svg"
                    sourceSize.width: 24
                    sourceSize.height: 24
                }
                Label {
                    objectName: "markDirection"
                    textFormat: Text.PlainText
                    text: DvLocalizations.text(detail.isBegin ? "shiftBegin" : "shiftEnd")
                    color: detail.isBegin ? "#7A8C00" : "#FF8A00"
                    font.pixelSize: 14
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.underline }
            IconTextWidget { icon: "qrc:/Darnovi/assets/icons/location.svg"; text: detail.address }
            IconTextWidget { icon: "qrc:/Darnovi/assets/icons/person_pin.svg"; text: detail.speciality }
        }
    }
}
