import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The demands filter ("/filter"): period, specialities, objects, "only my objects" while no object is chosen,
// and the apply button. Close and the system back undo what was changed here.
Page {
    id: page
    objectName: "filterScreen"
    property string routeName: "/filter"
    background: Rectangle { color: "white" }

    FilterScreenState {
        id: filter
        objectName: "filterState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "closeButton"
                icon.source: "qrc:/Darnovi/assets/icons/close.svg"
                onClicked: filter.close()
            }
            Label { textFormat: Text.PlainText; text: DvLocalizations.text("filter"); font.pixelSize: 20; color: Theme.text; Layout.fillWidth: true }
            ToolButton {
                objectName: "resetButton"
                text: DvLocalizations.text("resetFilter").toUpperCase()
                onClicked: filter.reset()
            }
        }
    }
    Keys.onBackPressed: filter.close()
    Keys.onEscapePressed: filter.close()

    BusyIndicator {
        anchors.centerIn: parent
        visible: !filter.loaded
        running: visible
    }

    ColumnLayout {
        visible: filter.loaded
        anchors.fill: parent
        spacing: 0
        SettingItem {
            objectName: "periodRow"
            iconSource: "qrc:/Darnovi/assets/icons/date_range.svg"
            title: DvLocalizations.text("date")
            subtitle: filter.periodText
            onClicked: dateDialog.openWith(filter.periodStart, filter.periodEnd)
        }
        SettingItem {
            objectName: "specialitiesRow"
            iconSource: "qrc:/Darnovi/assets/icons/person_pin.svg"
            title: DvLocalizations.text("speciality")
            subtitle: filter.specialitiesText
            onClicked: filter.choose(1)
        }
        SettingItem {
            objectName: "objectsRow"
            iconSource: "qrc:/Darnovi/assets/icons/location_pin.svg"
            title: DvLocalizations.text("object")
            subtitle: filter.objectsText
            onClicked: filter.choose(0)
        }
        SwitchDelegate {
            objectName: "onlyMineSwitch"
            visible: filter.onlyMineShown
            text: DvLocalizations.text("onlyMyObjects")
            checked: filter.onlyMine
            Material.accent: Theme.lime
            Layout.fillWidth: true
            onToggled: filter.onlyMine = checked
        }
        Item { Layout.fillHeight: true }
        Rectangle {
            objectName: "applyButton"
            color: Theme.lime
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: DvLocalizations.text("accept")
                color: Theme.darkBlue
                font.bold: true
            }
            TapHandler { onTapped: filter.apply() }
        }
    }

    DateRangeDialog {
        id: dateDialog
        today: filter.today()
        onSaved: (start, end) => filter.chooseRange(start, end)
    }
}
