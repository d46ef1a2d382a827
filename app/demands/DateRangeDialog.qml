import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Darnovi

// The period dialog of the demands filter: a month grid in Russian, weeks from Monday, dates up to 300 days
// ahead; the first tap picks the start, the second the end (an earlier day starts again). Cancel closes;
// save hands the chosen start and end (none when one day is picked) to `saved`.
Dialog {
    id: dialog
    objectName: "dateRangeDialog"
    signal saved(date start, date end)
    property date chosenStart
    property date chosenEnd
    property bool hasEnd: true
    // Today by the device clock (its owner sets it); the latest day that can be picked is 300 days on.
    property date today
    property date shown: today
    readonly property date maxDate: new Date(today.getTime() + 300 * 86400000)
    modal: true
    width: 300
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    topPadding: 0
    bottomPadding: 0

    function openWith(start, end) {
        chosenStart = start
        chosenEnd = end
        hasEnd = true
        shown = today
        open()
    }
    function sameDay(a, b) {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
    }
    function pick(day) {
        if (day > maxDate) return
        if (hasEnd || day < chosenStart) {
            chosenStart = day
            hasEnd = false
        } else {
            chosenEnd = day
            hasEnd = true
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle {
            color: "#153243"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    color: "white"
                    readonly property string month: Qt.locale().standaloneMonthName(dialog.shown.getMonth())
                    text: month.charAt(0).toUpperCase() + month.slice(1) + " " + dialog.shown.getFullYear()
                }
                ToolButton { text: "‹"; Material.foreground: "white"; onClicked: dialog.shown = new Date(dialog.shown.getFullYear(), dialog.shown.getMonth() - 1, 1) }
                ToolButton { text: "›"; Material.foreground: "white"; onClicked: dialog.shown = new Date(dialog.shown.getFullYear(), dialog.shown.getMonth() + 1, 1) }
            }
        }
        DayOfWeekRow {
            locale: Qt.locale()
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            delegate: Label { textFormat: Text.PlainText; text: shortName; horizontalAlignment: Text.AlignHCenter; color: Qt.rgba(0, 0, 0, 0.38) }
        }
        MonthGrid {
            id: grid
            objectName: "monthGrid"
            month: dialog.shown.getMonth()
            year: dialog.shown.getFullYear()
            locale: Qt.locale()
            Layout.fillWidth: true
            Layout.preferredHeight: 226
            delegate: Rectangle {
                readonly property bool edge: dialog.sameDay(model.date, dialog.chosenStart)
                                             || (dialog.hasEnd && dialog.sameDay(model.date, dialog.chosenEnd))
                readonly property bool inside: dialog.hasEnd && model.date > dialog.chosenStart && model.date < dialog.chosenEnd
                radius: 4
                color: edge ? "#BBD700" : inside ? "#3DBBD700" : "transparent"
                border.color: model.today ? "#BBD700" : "transparent"
                opacity: model.date > dialog.maxDate ? 0.3 : model.month === grid.month ? 1 : 0.5
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: model.day
                    color: model.date.getDay() === 0 || model.date.getDay() === 6 ? "#C62828" : "black"
                }
            }
            onClicked: (date) => dialog.pick(date)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Button {
                objectName: "cancelButton"
                flat: true
                text: DvLocalizations.text("cancel").toUpperCase()
                font.bold: true
                Material.foreground: "#153243"
                Layout.fillWidth: true
                onClicked: dialog.close()
            }
            Button {
                objectName: "saveButton"
                flat: true
                text: DvLocalizations.text("save").toUpperCase()
                font.bold: true
                Material.foreground: "#7A8C00"
                Layout.fillWidth: true
                onClicked: {
                    dialog.saved(dialog.chosenStart, dialog.hasEnd ? dialog.chosenEnd : new Date(NaN))
                    dialog.close()
                }
            }
        }
    }
}
