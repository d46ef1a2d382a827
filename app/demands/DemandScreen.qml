import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The demand detail ("/demand"): shift type, position, date and time, department, the object with its map
// preview, the shift's tasks and marks, and the action bar (respond, or withdraw a response).
Page {
    id: page
    objectName: "demandScreen"
    property string routeName: "/demand"
    background: Rectangle { color: "white" }

    DemandDetailState {
        id: detail
        objectName: "demandDetailState"
        services: AppServices
    }
    readonly property var card: detail.card

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                onClicked: detail.back()
            }
            Label {
                objectName: "detailTitle"
                textFormat: Text.PlainText
                text: detail.title
                font.pixelSize: 20
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
    Keys.onBackPressed: detail.back()
    Keys.onEscapePressed: detail.back()

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 12

            GrayCard {
                objectName: "shiftTypeCard"
                title: DvLocalizations.text("shiftType")
                svgAsset: page.card.partTime ? "assets/images/dv_cal_plus.svg" : ""
                iconSource: page.card.partTime ? "" : "qrc:/Darnovi/assets/icons/date_range.svg"
                Layout.fillWidth: true
                extra: Rectangle {
                    height: 25
                    radius: 12
                    width: tag.implicitWidth + 20
                    color: page.card.partTime ? "#EBF2FA" : "#E6F1A3"
                    Label {
                        id: tag
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: page.card.partTime ? DvLocalizations.text("partTime") : DvLocalizations.text("mainTime")
                        color: page.card.partTime ? "#4D9DE0" : "#7A8C00"
                        font.pixelSize: 13
                    }
                }
            }
            GrayCard {
                title: DvLocalizations.text("speciality")
                value: page.card.speciality || ""
                Layout.fillWidth: true
            }
            DoubleGrayCard {
                leftTitle: DvLocalizations.text("date")
                leftValue: page.card.dateText || ""
                rightTitle: DvLocalizations.text("time")
                rightValue: page.card.timeText || ""
                Layout.fillWidth: true
            }
            GrayCard {
                visible: (page.card.department || "") !== ""
                title: DvLocalizations.text("organization")
                value: page.card.department || ""
                svgAsset: "assets/images/dv_compass.svg"
                Layout.fillWidth: true
            }
            GrayCard {
                objectName: "objectCard"
                visible: detail.hasObject
                title: DvLocalizations.text("object")
                value: page.card.address || ""
                Layout.fillWidth: true
                extra: Loader {
                    active: detail.hasMap
                    width: parent ? parent.width : 0
                    height: active ? 95 : 0
                    sourceComponent: DemandMapPreview {
                        objectName: "mapPreview"
                        demand: detail.demandArgument()
                        onTapped: detail.openMap()
                    }
                }
            }
            Rectangle {
                visible: page.card.shiftAssignmentId >= 0
                color: "#F8F8F8"
                radius: 10
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: tasks.implicitHeight
                OperationsItem {
                    id: tasks
                    anchors.left: parent.left
                    anchors.right: parent.right
                    demand: page.card.shiftAssignmentId >= 0 ? detail.demandArgument() : undefined
                }
            }
            MarksListWidget {
                objectName: "marksBlock"
                visible: detail.markCount > 0
                marks: detail.marks
                fixed: false
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? implicitHeight : 0
                Layout.topMargin: 16
                // The cards' own margins line up with the blocks above.
                Layout.leftMargin: -16
                Layout.rightMargin: -16
            }
            RespondArea {
                objectName: "actionBar"
                detail: true
                state: detail.bottomState
                finished: !!page.card.finished
                Layout.fillWidth: true
                Layout.topMargin: 8
                onRespond: detail.respond()
                onWithdraw: detail.withdraw()
            }
        }
    }
}
