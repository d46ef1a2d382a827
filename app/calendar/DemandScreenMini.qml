import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The short view of one assigned shift: speciality, department, type, date and time, progress and state,
// the marks made on it and, when it has an assignment, its tasks.
Page {
    id: page
    objectName: "demandMiniScreen"
    property string routeName: "/demandmini"

    DemandMiniState {
        id: mini
        objectName: "demandMiniState"
        services: AppServices
    }
    Component.onCompleted: {
        mini.demand = Navigator.currentArgument()
        forceActiveFocus()
    }

    header: ToolBar {
        Material.background: Theme.darkBlue
        height: 56
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: Navigator.pop()
            }
            Label {
                objectName: "miniTitle"
                textFormat: Text.PlainText
                text: mini.title
                color: "white"
                font.pixelSize: 18
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            Label {
                objectName: "miniSpeciality"
                textFormat: Text.PlainText
                text: mini.speciality
                font.pixelSize: 20
                font.bold: true
                color: Theme.text
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                text: mini.unit
                font.pixelSize: 14
                color: Theme.subtitle
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Rectangle {
                objectName: "miniTypeTag"
                radius: 12
                color: "#5CBBD700"
                implicitWidth: typeLabel.implicitWidth + 20
                implicitHeight: typeLabel.implicitHeight + 8
                Label {
                    id: typeLabel
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: mini.typeText
                    font.pixelSize: 12
                    color: Theme.text
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.underline }
            Label { textFormat: Text.PlainText; objectName: "miniDate"; text: mini.dateText; font.pixelSize: 15; color: Theme.text }
            Label { textFormat: Text.PlainText; objectName: "miniTime"; text: mini.timeText; font.pixelSize: 15; color: Theme.text }
            Label { textFormat: Text.PlainText; objectName: "miniProgress"; text: mini.progressText; font.pixelSize: 14; color: Theme.subtitle }
            Label { textFormat: Text.PlainText; objectName: "miniState"; text: mini.stateText; font.pixelSize: 14; color: Theme.text }
            ProgressBar {
                objectName: "miniProgressBar"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: mini.progress
                Accessible.name: DvLocalizations.text("workingProgress")
            }
            Label {
                textFormat: Text.PlainText
                visible: mini.markCount > 0
                text: DvLocalizations.text("marks")
                font.pixelSize: 16
                font.bold: true
                color: Theme.text
                topPadding: 8
            }
            // Part of this page: the page scrolls, the list does not.
            MarksListWidget {
                objectName: "miniMarks"
                visible: mini.markCount > 0
                marks: mini.marks
                fixed: true
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? implicitHeight : 0
                Layout.leftMargin: -16
                Layout.rightMargin: -16
            }
            Rectangle {
                visible: mini.hasTasks
                Layout.fillWidth: true
                height: 1
                color: Theme.underline
            }
            Loader {
                objectName: "miniTasks"
                active: mini.hasTasks
                visible: active
                Layout.fillWidth: true
                sourceComponent: OperationsItem { demand: mini.demand }
            }
        }
    }

    Keys.onEscapePressed: Navigator.pop()
    Keys.onBackPressed: Navigator.pop()
}
