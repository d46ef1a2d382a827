import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// "/markqueue": the marks that wait in the offline queue, read-only. Checks the queue every 5 s; hiding or
// minimising the window pauses it, showing it again resumes with a 30 s check.
Page {
    id: page
    objectName: "markQueueScreen"
    property string routeName: "/markqueue"
    background: Rectangle { color: "white" }

    MarkQueueScreenState {
        id: queue
        objectName: "markQueueState"
        services: AppServices
        windowActive: page.Window.window ? page.Window.window.visible
                                           && page.Window.window.visibility !== Window.Minimized : true
    }

    header: ToolBar {
        background: Rectangle { color: Theme.darkBlue }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: Navigator.pop()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("marksQueue")
                color: "white"
                font.pixelSize: 18
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: banner.implicitHeight + 24
            color: "#EEEEEE"
            Label {
                id: banner
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: parent.width - 32
                text: DvLocalizations.text("marksWillBeSentOnceConnected")
                color: Theme.subtitle
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Label {
            objectName: "queueEmpty"
            textFormat: Text.PlainText
            visible: queue.shownCount === 0
            text: DvLocalizations.text("noUnsentMarks")
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
        ListView {
            objectName: "queueList"
            visible: queue.shownCount > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: queue.rows
            delegate: Item {
                required property var modelData
                width: ListView.view.width
                height: Math.max(rowLayout.implicitHeight, 120) + 16
                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 12
                    Column {
                        Layout.alignment: Qt.AlignTop
                        spacing: 0
                        Image {
                            width: 80
                            height: 80
                            fillMode: Image.PreserveAspectCrop
                            source: modelData.photo.toString() !== "" ? modelData.photo
                                                                      : "qrc:/Darnovi/assets/images/person.svg"
                        }
                        Rectangle {
                            width: 80
                            height: ownLabel.implicitHeight + 4
                            color: Theme.darkBlue
                            Label {
                                id: ownLabel
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: DvLocalizations.text(modelData.own ? "myMark" : "friendMark")
                                color: "white"
                                font.pixelSize: 11
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        Rectangle {
                            implicitWidth: kind.implicitWidth + 16
                            implicitHeight: kind.implicitHeight + 8
                            radius: 12
                            color: modelData.isArrival ? Qt.rgba(0xbb / 255, 0xd7 / 255, 0, 0.24)
                                                       : Qt.rgba(0xdd / 255, 0x4b / 255, 0x45 / 255, 0.24)
                            Label {
                                id: kind
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: DvLocalizations.text(modelData.isArrival ? "shiftBegin" : "shiftEnd")
                                color: modelData.isArrival ? "#7a8c00" : "#dd4b45"
                            }
                        }
                        Label { textFormat: Text.PlainText; text: modelData.time; font.bold: true }
                        Label { textFormat: Text.PlainText; text: modelData.address; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        MarkPill { visible: modelData.onObjectKnown; onObject: modelData.onObject }
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.underline }
            }
        }
    }

    Keys.onEscapePressed: Navigator.pop()
}
