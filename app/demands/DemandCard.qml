import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// One demand card: speciality with the shift-type icon, date and time, department and address, and the
// respond area. A tap opens the detail (the list decides whether it may).
Rectangle {
    id: cardView
    property var card: ({})
    property int bottomState: BottomStates.NEW
    property bool closable: false
    signal tapped()
    signal respond()
    signal closeTapped()
    color: "white"
    radius: 10
    border.color: "#E5E5E5"
    implicitHeight: column.implicitHeight + 24

    TapHandler { onTapped: cardView.tapped() }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        RowLayout {
            spacing: 8
            Image {
                source: cardView.card.partTime ? "qrc:/Darnovi/assets/images/calendar_blue_icon.svg"
                                               : "qrc:/Darnovi/assets/images/calendar_green_icon.svg"
                sourceSize.height: 24
                sourceSize.width: 24
            }
            Label {
                objectName: "cardSpeciality"
                textFormat: Text.PlainText
                text: cardView.card.speciality || ""
                font.pixelSize: 16
                font.bold: true
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Image {
                visible: cardView.closable
                source: "qrc:/Darnovi/assets/images/dv_delete2.svg"
                sourceSize.width: 26
                sourceSize.height: 26
                TapHandler { onTapped: cardView.closeTapped() }
            }
        }
        Label {
            objectName: "cardDate"
            textFormat: Text.StyledText
            text: (cardView.card.dateText || "") + "&nbsp;&nbsp;<b>" + (cardView.card.timeText || "") + "</b>"
            color: Theme.text
            font.pixelSize: 14
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Rectangle { color: Theme.underline; height: 1; Layout.fillWidth: true }
        Label {
            textFormat: Text.PlainText
            visible: (cardView.card.department || "") !== ""
            text: DvLocalizations.text("organization") + ": " + (cardView.card.department || "")
            color: Theme.text
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            visible: (cardView.card.address || "") !== ""
            text: cardView.card.address || ""
            color: Theme.subtitle
            font.pixelSize: 13
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        RespondArea {
            state: cardView.bottomState
            finished: !!cardView.card.finished
            Layout.fillWidth: true
            Layout.topMargin: 4
            onRespond: cardView.respond()
        }
    }
}
