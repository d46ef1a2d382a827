import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The calendar filter: six switches written at once, reset, apply ("REFRESH"), and close or back, which
// put the switches back as they were when the filter opened.
Page {
    id: page
    objectName: "filterCalendarScreen"
    property string routeName: "/filtercalendar"

    FilterCalendarState {
        id: filter
        objectName: "filterCalendarState"
        services: AppServices
    }

    readonly property var sections: [
        { title: DvLocalizations.text("shiftType"), rows: [[0, DvLocalizations.text("mainTime")], [1, DvLocalizations.text("partTime")]] },
        { title: "Период выполнения", rows: [[2, "Дневная"], [3, "Ночная"]] },
        { title: "Отметки", rows: [[4, "Показывать отметки вне графика"]] },
        { title: "Отображение нарушений", rows: [[5, "Смены с отсутствующими отметками"]] }
    ]

    header: ToolBar {
        Material.background: Theme.darkBlue
        height: 56
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "closeButton"
                icon.source: "qrc:/Darnovi/assets/icons/close.svg"
                icon.color: "white"
                onClicked: filter.close()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("filter")
                color: "white"
                font.pixelSize: 18
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "resetButton"
                text: DvLocalizations.text("resetFilter").toUpperCase()
                Material.foreground: "white"
                onClicked: filter.reset()
            }
        }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: applyButton.top }
        contentHeight: column.implicitHeight + 16
        clip: true
        Column {
            id: column
            width: parent.width
            padding: 8
            Repeater {
                model: page.sections
                Column {
                    width: column.width - 16
                    Label {
                        textFormat: Text.PlainText
                        text: modelData.title
                        font.pixelSize: 15
                        font.bold: true
                        color: Theme.text
                        topPadding: 12
                        leftPadding: 8
                    }
                    Repeater {
                        model: modelData.rows
                        CheckBox {
                            id: flagBox
                            objectName: "flag" + modelData[0]
                            width: parent.width
                            text: modelData[1]
                            contentItem: ControlText { control: flagBox; indicatorSide: Qt.AlignLeft }
                            checked: filter.flags[modelData[0]] === true
                            onToggled: filter.setFlag(modelData[0], checked)
                        }
                    }
                }
            }
        }
    }

    Button {
        id: applyButton
        objectName: "applyButton"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
        height: 40
        highlighted: true
        Material.accent: Theme.darkBlue
        text: DvLocalizations.text("accept").toUpperCase()
        onClicked: filter.apply()
    }

    Keys.onEscapePressed: filter.close()
    Keys.onBackPressed: filter.close()
    Component.onCompleted: forceActiveFocus()
}
