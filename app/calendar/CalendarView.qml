import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The calendar: month, week, work week, day and schedule views over the calendar view's state, which decides
// what every cell holds; this file only lays the cells out and reports taps. A header with the page's arrows
// opens the date picker.
Item {
    id: root
    objectName: "calendarView"
    required property CalendarViewState calendarState
    readonly property int view: calendarState.view
    readonly property var weekdays: ["пн", "вт", "ср", "чт", "пт", "сб", "вс"]

    // A month's entries are made a moment after its cells, when the view opens and when the page turns, so
    // that neither is made in one piece (a month holds a few hundred entry items): the month whose cells
    // show their entries.
    property string entriesFor: ""
    readonly property bool entriesDue: entriesFor === calendarState.pageMonth
    Timer {
        id: entriesTimer
        interval: 1
        running: true
        onTriggered: root.entriesFor = root.calendarState.pageMonth
    }
    Connections {
        target: root.calendarState
        function onPageChanged() { entriesTimer.restart() }
    }

    function dayOfWeek(key) { return (new Date(key + "T12:00:00").getDay() + 6) % 7 }
    function dayNumber(key) { return parseInt(key.substring(8, 10)) }
    function pad(n) { return n < 10 ? "0" + n : "" + n }

    Rectangle {
        id: header
        objectName: "calendarHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        color: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Label {
                objectName: "pageLabel"
                textFormat: Text.PlainText
                text: root.calendarState.pageMonth
                font.pixelSize: 15
                color: Theme.text
                Layout.fillWidth: true
                TapHandler { onTapped: root.calendarState.showPicker() }
            }
            ToolButton {
                objectName: "previousPage"
                enabled: root.calendarState.controller.canGoBack
                text: "‹"
                font.pixelSize: 22
                onClicked: root.calendarState.controller.backward()
            }
            ToolButton {
                objectName: "nextPage"
                enabled: root.calendarState.controller.canGoForward
                text: "›"
                font.pixelSize: 22
                onClicked: root.calendarState.controller.forward()
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#EBF2FA" }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        // Month: the weeks of the page, two entries per day and a region for the others.
        Item {
            id: monthView
            objectName: "monthView"
            anchors.fill: parent
            visible: root.view === 0
            Row {
                id: weekdayRow
                width: parent.width
                height: 24
                Repeater {
                    model: root.weekdays
                    Label {
                        textFormat: Text.PlainText
                        width: monthView.width / 7
                        height: 24
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        color: Theme.subtitle
                        font.pixelSize: 12
                    }
                }
            }
            Grid {
                id: monthGrid
                anchors { left: parent.left; right: parent.right; top: weekdayRow.bottom; bottom: parent.bottom }
                columns: 7
                readonly property real cellWidth: width / 7
                readonly property real cellHeight: height / Math.max(1, Math.ceil(root.calendarState.pageDays.length / 7))
                // One cell per place in the grid, kept when the page turns to a month of as many weeks:
                // only what the cells show changes.
                Repeater {
                    model: root.view === 0 ? root.calendarState.pageDays.length : 0
                    Rectangle {
                        id: cell
                        required property int index
                        readonly property string day: root.calendarState.pageDays[index] || ""
                        objectName: "monthCell_" + day
                        width: monthGrid.cellWidth
                        height: monthGrid.cellHeight
                        border.color: "#EBF2FA"
                        border.width: 0.5
                        // Described once the cell has its size (not for each size the layout passes
                        // through: each description makes the cell's entries anew).
                        readonly property var info: root.calendarState.revision >= 0 && day !== "" && width > 4 && height > 0
                                                    ? root.calendarState.monthCell(day, width - 4, height)
                                                    : ({ day: "", inMonth: false, today: false, entries: [], more: 0 })
                        // The cell's one tap handler: a tap on one of its entries is that entry's tap, any
                        // other tap is the cell's. (A handler of its own on each entry would see the same
                        // tap as the cell's and do both.)
                        TapHandler {
                            onTapped: (eventPoint) => {
                                if (!cell.info.inMonth) return
                                const at = cellEntries.mapFromItem(cell, eventPoint.position)
                                const hit = cellEntries.childAt(at.x, at.y)
                                if (hit && hit.entry !== undefined && hit.entry.index !== undefined)
                                    root.calendarState.tapEntry(hit.entry.index, cell.day)
                                else
                                    root.calendarState.tapCell(cell.day)
                            }
                        }
                        Rectangle {
                            id: dayBadge
                            visible: cell.info.inMonth
                            x: 4; y: 2
                            width: 20; height: 18; radius: 9
                            color: cell.info.today ? "#7A8C00" : "transparent"
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: cell.info.day
                                font.pixelSize: 11
                                color: cell.info.today ? "white" : Theme.text
                            }
                        }
                        Column {
                            id: cellEntries
                            visible: cell.info.inMonth
                            anchors { left: parent.left; right: parent.right; top: dayBadge.bottom; margins: 2 }
                            spacing: 2
                            Repeater {
                                model: cell.info.inMonth && root.entriesDue ? cell.info.entries : []
                                CalendarEntry {
                                    width: parent.width
                                    height: modelData.kind === "marks" ? 20 : Math.max(16, (cell.height - 44) / 2)
                                    entry: modelData
                                    view: root.view
                                    tappable: false
                                }
                            }
                            Text {
                                objectName: "moreRegion"
                                textFormat: Text.PlainText
                                visible: root.entriesDue && cell.info.more > 0
                                text: "+" + cell.info.more
                                font.pixelSize: 10
                                color: Theme.subtitle
                            }
                        }
                    }
                }
            }
        }

        // Week, work week and day: 24 slots of 40 units with "HH:mm" labels, one column per day.
        Item {
            id: slotView
            objectName: "timeSlotView"
            anchors.fill: parent
            visible: root.view >= 1 && root.view <= 3
            readonly property real labelWidth: 44
            readonly property var days: root.view >= 1 && root.view <= 3 ? root.calendarState.pageDays : []
            readonly property real columnWidth: (width - labelWidth) / Math.max(1, days.length)
            Row {
                id: dayHeaders
                x: slotView.labelWidth
                height: 40
                Repeater {
                    model: slotView.days
                    Column {
                        width: slotView.columnWidth
                        Label {
                            textFormat: Text.PlainText
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.weekdays[root.dayOfWeek(modelData)]
                            font.pixelSize: 11
                            color: Theme.subtitle
                        }
                        Label {
                            textFormat: Text.PlainText
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.dayNumber(modelData)
                            font.pixelSize: 15
                            color: Theme.text
                        }
                    }
                }
            }
            Flickable {
                id: slotFlick
                anchors { left: parent.left; right: parent.right; top: dayHeaders.bottom; bottom: parent.bottom }
                contentHeight: 24 * 40
                clip: true
                Component.onCompleted: contentY = 7 * 40
                Repeater {
                    model: 24
                    Item {
                        y: index * 40
                        width: slotFlick.width
                        height: 40
                        Label {
                            textFormat: Text.PlainText
                            width: slotView.labelWidth - 4
                            horizontalAlignment: Text.AlignRight
                            y: -6
                            visible: index > 0
                            text: root.pad(index) + ":00"
                            font.pixelSize: 10
                            color: Theme.subtitle
                        }
                        Rectangle {
                            x: slotView.labelWidth
                            width: parent.width - x
                            height: 1
                            color: "#EBF2FA"
                        }
                    }
                }
                Repeater {
                    model: slotView.days
                    Item {
                        id: column
                        x: slotView.labelWidth + index * slotView.columnWidth
                        width: slotView.columnWidth
                        height: 24 * 40
                        readonly property string day: modelData
                        Rectangle {
                            anchors.fill: parent
                            color: root.view === 1 && root.dayOfWeek(column.day) >= 5 ? "#F8F8F8" : "transparent"
                            border.color: "#EBF2FA"
                            border.width: 0.5
                        }
                        Repeater {
                            model: root.calendarState.revision >= 0
                                   ? root.calendarState.dayEntries(column.day, column.width - 2) : []
                            CalendarEntry {
                                x: 1 + modelData.column * (column.width - 2) / modelData.columns
                                y: modelData.top
                                width: (column.width - 2) / modelData.columns - 1
                                height: modelData.height
                                entry: modelData
                                view: root.view
                                onTapped: (index) => root.calendarState.tapEntry(index, column.day)
                            }
                        }
                    }
                }
            }
        }

        // Schedule: month header, week headers and the days that have entries.
        ListView {
            id: scheduleView
            objectName: "scheduleView"
            anchors.fill: parent
            visible: root.view === 4
            clip: true
            // The rows follow the appointments and the page: both are used in the expression, so that the
            // compiled binding keeps them as its dependencies (a bare read of a property may be dropped).
            model: {
                const revision = root.calendarState.revision
                const days = root.calendarState.pageDays
                return root.view === 4 && revision >= 0 && days.length > 0
                        ? root.calendarState.scheduleRows(width - 64) : []
            }
            delegate: Loader {
                width: scheduleView.width
                readonly property var row: modelData
                sourceComponent: row.type === "month" ? monthHeader : row.type === "week" ? weekHeader : dayRow
            }
        }
        Component {
            id: monthHeader
            Rectangle {
                objectName: "scheduleMonthHeader"
                height: 60
                color: "#F8F8F8"
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: row.text
                    font.pixelSize: 16
                    color: Qt.rgba(0, 0, 0, 0.6)
                }
            }
        }
        Component {
            id: weekHeader
            Item {
                height: 30
                Label {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    text: row.text
                    font.pixelSize: 12
                    color: Theme.subtitle
                }
            }
        }
        Component {
            id: dayRow
            Item {
                height: dayColumn.implicitHeight + 8
                Column {
                    x: 8
                    width: 48
                    Label { textFormat: Text.PlainText; text: row.text; font.pixelSize: 11; color: Theme.subtitle }
                    Label { textFormat: Text.PlainText; text: row.number; font.pixelSize: 18; color: Theme.text }
                }
                Column {
                    id: dayColumn
                    x: 60
                    width: parent.width - 68
                    spacing: 4
                    Repeater {
                        model: row.entries
                        CalendarEntry {
                            width: dayColumn.width
                            height: modelData.kind === "shift" ? 78 : 40
                            entry: modelData
                            view: 4
                            onTapped: (index) => root.calendarState.tapEntry(index, row.day)
                        }
                    }
                }
            }
        }
    }

    // The header's date picker: a year and its months.
    Popup {
        id: picker
        objectName: "datePicker"
        x: 8
        y: header.height
        width: Math.min(root.width - 16, 320)
        padding: 8
        // The press outside that closes it does nothing else.
        modal: true
        dim: false
        visible: root.calendarState.pickerOpen
        onClosed: root.calendarState.pickerOpen = false
        property int year: parseInt(root.calendarState.pageDays.length ? root.calendarState.pageDays[Math.floor(root.calendarState.pageDays.length / 2)].substring(0, 4) : "2025")
        contentItem: Column {
            spacing: 6
            RowLayout {
                width: parent.width
                ToolButton { text: "‹"; onClicked: picker.year -= 1 }
                Label { textFormat: Text.PlainText; text: picker.year; font.pixelSize: 16; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
                ToolButton { text: "›"; onClicked: picker.year += 1 }
            }
            Grid {
                columns: 3
                spacing: 4
                Repeater {
                    model: ["янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"]
                    Button {
                        objectName: "pickMonth" + (index + 1)
                        width: (picker.width - 24) / 3
                        flat: true
                        text: modelData
                        onClicked: root.calendarState.pickDate(picker.year + "-" + root.pad(index + 1) + "-01")
                    }
                }
            }
        }
    }
}
