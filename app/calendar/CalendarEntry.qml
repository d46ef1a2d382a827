import QtQuick
import QtQuick.Layouts
import Darnovi

// One entry of a calendar cell, drawn from what the calendar view's state worked out for it: a shift with its
// progress bar, hours, speciality, marks badge and warning; an off-plan marks box; or a vacation day.
Item {
    id: root
    property var entry: ({})
    property int view: 0            // 0 month, 1 week, 2 work week, 3 day, 4 schedule
    // False where the holder takes the taps itself (a month cell decides whether a tap fell on an entry).
    property bool tappable: true
    signal tapped(int index)

    readonly property bool detailed: view === 3 || view === 4
    readonly property string kind: entry.kind || ""
    clip: true

    // Each kind's items are made only for entries of that kind (a month holds a few hundred entries).
    // Shift.
    Loader {
        anchors.fill: parent
        active: root.kind === "shift"
        sourceComponent: shiftItems
    }
    Component {
        id: shiftItems
        Rectangle {
            objectName: "shiftEntry"
            radius: 2
            color: root.entry.fill || "transparent"
            border.width: root.entry.violation ? 1 : 0
            border.color: "#EC310F"

            Rectangle {
                id: track
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 4
                color: root.entry.track || "transparent"
                Accessible.name: DvLocalizations.text("workingProgress")
                Rectangle {
                    height: parent.height
                    width: parent.width * Math.max(0, Math.min(1, root.entry.done || 0))
                    color: root.entry.bar || "transparent"
                }
            }
            Column {
                anchors { left: parent.left; right: parent.right; top: track.bottom; margins: 3 }
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    visible: text !== ""
                    text: root.entry.tag || ""
                    font.pixelSize: 9
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 0.8
                    color: root.entry.tagColour || "#7A8C00"
                }
                Text {
                    objectName: "shiftHours"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.entry.hours || ""
                    font.pixelSize: 10
                    color: Qt.rgba(0, 0, 0, 0.6)
                    maximumLineCount: 2
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.entry.subject || ""
                    font.pixelSize: 11
                    font.bold: root.detailed
                    color: Qt.rgba(0, 0, 0, 0.87)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Rectangle {
                    objectName: "marksBadge"
                    visible: (root.entry.badge || "") !== ""
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 2
                    radius: 3
                    color: "transparent"
                    border.width: 1
                    border.color: root.entry.badgeFrame || "black"
                    Text {
                        id: badgeText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: root.entry.badge || ""
                        font.pixelSize: 9
                        color: "#1A1A1A"
                    }
                }
                Row {
                    visible: root.entry.inlineWarning === true
                    spacing: 4
                    Image {
                        source: root.entry.inlineWarning === true ? "qrc:/Darnovi/assets/images/ic_warning.svg" : ""
                        width: 13
                        height: 13
                        sourceSize: Qt.size(26, 26)
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: text !== ""
                        text: root.entry.warningText || ""
                        font.pixelSize: 10
                        color: "#999999"
                    }
                }
            }
            Image {
                objectName: "cornerWarning"
                visible: root.entry.cornerWarning === true
                source: root.entry.cornerWarning === true ? "qrc:/Darnovi/assets/images/ic_warning.svg" : ""
                width: 13
                height: 13
                sourceSize: Qt.size(26, 26)
                anchors.right: parent.right
                anchors.rightMargin: 2
                y: root.entry.cornerWarningTop || 25
            }
        }
    }

    // Off-plan marks.
    Loader {
        width: parent.width
        height: root.view === 0 ? Math.min(20, parent.height) : parent.height
        active: root.kind === "marks"
        sourceComponent: marksItems
    }
    Component {
        id: marksItems
        Rectangle {
            objectName: "marksEntry"
            radius: 2
            color: "transparent"
            border.width: 1
            border.color: "#8C62C7"
            Column {
                anchors.fill: parent
                anchors.margins: 3
                Repeater {
                    model: root.entry.lines || []
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: modelData
                        font.pixelSize: 10
                        color: "#8C62C7"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    // Vacation.
    Loader {
        anchors.fill: parent
        active: root.kind === "vacation"
        sourceComponent: vacationItems
    }
    Component {
        id: vacationItems
        Rectangle {
            objectName: "vacationEntry"
            radius: 2
            color: root.entry.fill || "transparent"
            Text {
                textFormat: Text.PlainText
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 3 }
                text: root.entry.subject || ""
                font.pixelSize: 11
                font.bold: root.detailed
                color: Qt.rgba(0, 0, 0, 0.38)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped(root.entry.index)
    }
}
