import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The shift calendar: the loading page until the shared demand lists are loaded, then the calendar with the
// period title (a tap opens the date picker), today, the view-mode button and menu, and the filter button.
Page {
    id: page
    objectName: "calendarScreen"
    property string routeName: "/calendar"

    CalendarScreenState {
        id: screen
        objectName: "calendarState"
        services: AppServices
    }

    // Hidden or minimised pauses the calendar; shown again resumes it. Focus loss does not count.
    Connections {
        target: page.Window.window
        ignoreUnknownSignals: true
        function onVisibilityChanged(visibility) {
            screen.setWindowShown(visibility !== Window.Hidden && visibility !== Window.Minimized)
        }
    }

    function iconFor(name) {
        if (name.indexOf("view_headline") === 0) return "qrc:/Darnovi/assets/icons/cal_view_week.svg"
        if (name.indexOf("view_agenda") === 0) return "qrc:/Darnovi/assets/icons/cal_view_workweek.svg"
        if (name.indexOf("view_day") === 0) return "qrc:/Darnovi/assets/icons/cal_view_day.svg"
        return "qrc:/Darnovi/assets/icons/cal_view_month.svg"
    }

    header: ToolBar {
        objectName: "calendarAppBar"
        Material.background: Theme.darkBlue
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: screen.back()
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                RowLayout {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        objectName: "calendarTitle"
                        textFormat: Text.PlainText
                        text: screen.loaded ? screen.title : DvLocalizations.text("schedule")
                        color: "white"
                        font.pixelSize: 18
                        elide: Text.ElideRight
                    }
                    Image {
                        visible: screen.loaded
                        source: "qrc:/Darnovi/assets/icons/cal_arrow_down.svg"
                        sourceSize: Qt.size(22, 22)
                    }
                }
                TapHandler {
                    enabled: screen.loaded
                    onTapped: screen.calendar.showPicker()
                }
            }
            ToolButton {
                objectName: "todayButton"
                visible: screen.loaded
                icon.source: "qrc:/Darnovi/assets/icons/cal_today.svg"
                icon.color: "white"
                onClicked: screen.calendar.today()
            }
            ToolButton {
                objectName: "modeButton"
                visible: screen.loaded
                icon.source: page.iconFor(screen.viewIcon)
                icon.color: "white"
                onClicked: screen.toggleView()
            }
            ToolButton {
                objectName: "viewMenuButton"
                visible: screen.loaded
                icon.source: "qrc:/Darnovi/assets/icons/cal_more_vert.svg"
                icon.color: "white"
                onClicked: viewMenu.open()
                Menu {
                    id: viewMenu
                    objectName: "viewMenu"
                    y: parent.height
                    // The press outside that closes it does nothing else.
                    modal: true
                    dim: false
                    Repeater {
                        model: screen.viewTexts
                        MenuItem {
                            objectName: "viewMenuItem" + index
                            text: modelData
                            onTriggered: screen.toggleView(index)
                        }
                    }
                }
            }
        }
    }

    BusyIndicator {
        objectName: "calendarProgress"
        anchors.centerIn: parent
        visible: !screen.loaded
        running: visible
    }

    // The body is made a moment after the page (pushed with its bar and progress), so that opening the
    // calendar is not one long frame.
    property bool bodyDue: false
    Timer {
        interval: 1
        running: true
        onTriggered: page.bodyDue = true
    }
    Loader {
        objectName: "calendarBody"
        anchors.fill: parent
        active: screen.loaded && page.bodyDue
        sourceComponent: CalendarView { calendarState: screen.calendar }
    }

    RoundButton {
        objectName: "filterButton"
        visible: screen.loaded
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        width: 56
        height: 56
        Material.background: Theme.darkBlue
        icon.source: "qrc:/Darnovi/assets/icons/cal_filter.svg"
        icon.color: "white"
        onClicked: screen.openFilter()
    }

    Keys.onEscapePressed: screen.back()
    Keys.onBackPressed: screen.back()
    Component.onCompleted: forceActiveFocus()
}
