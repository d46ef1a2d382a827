import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// Two halves of a grey card side by side: a date on the left, a time on the right.
Rectangle {
    id: card
    property string leftTitle: ""
    property string leftValue: ""
    property string rightTitle: ""
    property string rightValue: ""
    color: Theme.card
    radius: 10
    implicitHeight: 84
    implicitWidth: 300

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Repeater {
            model: [
                { icon: "calendar", title: card.leftTitle, value: card.leftValue },
                { icon: "clock", title: card.rightTitle, value: card.rightValue }
            ]
            delegate: RowLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 8
                Rectangle {
                    visible: index === 1
                    width: 1
                    height: 60
                    color: Qt.rgba(0, 0, 0, 0.38)
                }
                ColumnLayout {
                    spacing: 4
                    RowLayout {
                        spacing: 8
                        Image {
                            source: "qrc:/Darnovi/assets/icons/" + modelData.icon + ".svg"
                            sourceSize.width: 20
                            sourceSize.height: 20
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: modelData.title
                            font.pixelSize: 14
                            color: Qt.rgba(0, 0, 0, 0.6)
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: modelData.value
                        font.pixelSize: 16
                        Layout.leftMargin: 28
                    }
                }
            }
        }
    }
}
