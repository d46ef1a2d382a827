import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The foot of a demand card and the detail's action bar, by its state (BottomStates): finished, a request
// running, responded just now, awaiting confirmation (the detail offers the withdraw), assigned, or the
// respond button.
ColumnLayout {
    id: area
    property int state: BottomStates.NEW
    property bool finished: false
    property bool detail: false
    signal respond()
    signal withdraw()
    spacing: 16

    Label {
        objectName: "finishedText"
        textFormat: Text.PlainText
        visible: area.state === BottomStates.FINISHED
        text: DvLocalizations.text("finishedDemands").toLowerCase()
        color: Theme.subtitle
    }
    BusyIndicator {
        visible: area.state === BottomStates.LOADING
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: 32
        Layout.preferredWidth: 32
    }
    RowLayout {
        visible: area.state === BottomStates.NEW_JUST_ACCEPTED || area.state === BottomStates.ACCEPTED_PENDING
                 || area.state === BottomStates.ACCEPTED_ACCEPTED
        spacing: 8
        Image {
            source: area.state === BottomStates.ACCEPTED_PENDING ? "qrc:/Darnovi/assets/icons/clock.svg"
                  : area.state === BottomStates.NEW_JUST_ACCEPTED ? "qrc:/Darnovi/assets/icons/check.svg"
                  : "qrc:/Darnovi/assets/icons/check_circle.svg"
            sourceSize.width: 20
            sourceSize.height: 20
        }
        Label {
            objectName: "stateText"
            textFormat: Text.PlainText
            text: area.state === BottomStates.NEW_JUST_ACCEPTED ? DvLocalizations.text("youAccepted")
                : area.state === BottomStates.ACCEPTED_PENDING ? DvLocalizations.text("awaitingConfirmation")
                : area.finished ? DvLocalizations.text("finishedDemands") : DvLocalizations.text("youAssigned")
            color: area.state === BottomStates.NEW_JUST_ACCEPTED ? "#7A8C00"
                 : area.state === BottomStates.ACCEPTED_PENDING ? "#EE8434" : Theme.text
            font.pixelSize: 14
        }
    }
    GrayButton2 {
        objectName: "withdrawButton"
        visible: area.detail && area.state === BottomStates.ACCEPTED_PENDING
        text: DvLocalizations.text("withdrawAcceptedDemand").toUpperCase()
        Layout.fillWidth: true
        TapHandler { onTapped: area.withdraw() }
    }
    Rectangle {
        objectName: "respondButton"
        visible: area.state === BottomStates.NEW
        color: Theme.lime
        radius: 6
        Layout.fillWidth: true
        Layout.preferredHeight: area.detail ? 40 : 30
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: DvLocalizations.text("acceptDemand")
            color: Theme.darkBlue
            font.pixelSize: 12
            font.bold: true
        }
        TapHandler { onTapped: area.respond() }
    }
}
