import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The block "Задачи": the number of the shift's tasks (a spinner while they load); a tap opens their list.
Item {
    id: item
    objectName: "operationsItem"
    property alias demand: tasksState.demand
    implicitHeight: row.implicitHeight + 24

    OperationsItemState {
        id: tasksState
        objectName: "operationsState"
        services: AppServices
    }

    TapHandler { onTapped: tasksState.open() }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: "Задачи"; font.bold: true; font.pixelSize: 16; color: Theme.text }
            BusyIndicator {
                visible: tasksState.loading
                running: visible
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            Label {
                objectName: "operationsText"
                textFormat: Text.PlainText
                visible: !tasksState.loading
                text: tasksState.text
                color: tasksState.hasTasks ? "#666666" : Theme.subtitle
                font.pixelSize: 14
            }
        }
        Image {
            source: "qrc:/Darnovi/assets/icons/chevron_right.svg"
            sourceSize.width: 20
            sourceSize.height: 20
        }
    }
}
