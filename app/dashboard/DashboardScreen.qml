import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The home screen after sign-in: the avatar card leading to the profile, the personal QR chip, the offline
// notice, the demands and calendar cards and the make-a-mark button. While the start-up runs (or the first
// refresh runs and no mark can be made yet) only a progress indicator shows.
Page {
    id: page
    objectName: "dashboardScreen"
    property string routeName: "/dashboard"
    background: Rectangle { color: Theme.pageBackground }

    DashboardScreenState {
        id: dash
        objectName: "dashboardState"
        services: AppServices
    }

    readonly property bool loadingOnly: dash.isStartingUp || (dash.isLoadingOnline && !dash.canMakeMark)

    header: ToolBar {
        objectName: "dashboardAppBar"
        Material.background: "white"
        Material.elevation: 0
        height: 56
        AnimatedView {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 36
            Image {
                objectName: "dashboardLogo"
                anchors.fill: parent
                source: "qrc:/Darnovi/assets/images/dv_logo.svg"
                sourceSize.height: 72
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                TapHandler { onTapped: inspectorGesture.tap() }
            }
        }
        BusyIndicator {
            objectName: "appBarActivity"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            running: visible
            visible: dash.isLoadingOnline || dash.isStartingUp
        }
    }

    InspectorGesture { id: inspectorGesture }

    BusyIndicator {
        objectName: "dashboardProgress"
        anchors.horizontalCenter: parent.horizontalCenter
        y: (page.height / 1.3 - height) / 2
        visible: page.loadingOnly
        running: visible
    }

    Flickable {
        id: scroller
        objectName: "dashboardContent"
        anchors.fill: parent
        visible: !page.loadingOnly
        contentHeight: Math.max(content.implicitHeight + 32, height + 1)
        boundsBehavior: Flickable.DragOverBounds
        // Pull-to-refresh: a pull past 80 px refreshes once released.
        property bool pulled: false
        onContentYChanged: if (contentY < -80 && dragging) pulled = true
        onDraggingChanged: if (!dragging && pulled) { pulled = false; dash.refresh() }

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: scroller.width - 32
            height: Math.max(implicitHeight, scroller.height - 32)
            spacing: 0

            // The avatar card.
            Rectangle {
                objectName: "avatarCard"
                Layout.fillWidth: true
                implicitHeight: 84
                radius: 12
                color: "white"
                border.color: "#E6E6E6"
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 14
                    Rectangle {
                        width: 60
                        height: 60
                        radius: 30
                        color: "white"
                        border.color: "#EDEDED"
                        Image {
                            anchors.fill: parent
                            anchors.margins: 6
                            visible: !avatarImage.loaded
                            source: "qrc:/Darnovi/assets/images/dv_nophoto1.svg"
                            sourceSize.width: 96
                            fillMode: Image.PreserveAspectFit
                        }
                        RoundImage {
                            id: avatarImage
                            objectName: "avatarImage"
                            anchors.fill: parent
                            source: dash.avatar
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            objectName: "userName"
                            textFormat: Text.PlainText
                            text: dash.visibleName !== "" ? dash.visibleName : DvLocalizations.text("nameEmpty")
                            font.bold: true
                            font.pixelSize: 18
                            color: Theme.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                            Layout.maximumWidth: page.width - 136
                        }
                        Label {
                            objectName: "profileLink"
                            textFormat: Text.PlainText
                            text: DvLocalizations.text("profileAndArrow")
                            font.pixelSize: 14
                            color: Theme.primary
                            opacity: dash.online ? 1 : 0.5
                        }
                    }
                }
                TapHandler {
                    enabled: dash.online
                    onTapped: Navigator.push("/profile")
                }
            }

            // The personal QR chip.
            Rectangle {
                objectName: "qrChip"
                visible: dash.canShowQr
                Layout.topMargin: 16
                implicitWidth: qrRow.implicitWidth + 48
                implicitHeight: 36
                radius: 18
                color: Theme.card
                border.color: "#E6E6E6"
                RowLayout {
                    id: qrRow
                    anchors.centerIn: parent
                    spacing: 8
                    Image {
                        source: "qrc:/Darnovi/assets/images/dv_qr_code.svg"
                        sourceSize.width: 20
                        sourceSize.height: 20
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: DvLocalizations.text("myqr").toUpperCase()
                        font.pixelSize: 13
                        font.bold: true
                        color: Theme.darkBlue
                    }
                }
                TapHandler { onTapped: Navigator.push("/myqr") }
            }

            // Offline notice.
            ColumnLayout {
                objectName: "offlineNotice"
                visible: !dash.online
                Layout.topMargin: 16
                Layout.fillWidth: true
                spacing: 8
                Label {
                    textFormat: Text.PlainText
                    text: DvLocalizations.text("noInternet")
                    color: Theme.subtitle
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Image {
                    source: "qrc:/Darnovi/assets/images/dv_nosignal.svg"
                    sourceSize.width: 72
                    sourceSize.height: 72
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            // The two entry cards.
            RowLayout {
                Layout.topMargin: dash.online ? 24 : 16
                Layout.fillWidth: true
                spacing: 10
                Item {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 180
                    DashboardCard {
                        objectName: "demandsCard"
                        anchors.fill: parent
                        visible: dash.online && dash.haveMarket
                        picture: "qrc:/Darnovi/assets/images/dv_market_card.svg"
                        title: DvLocalizations.text("demands")
                        subtitle: DvLocalizations.text("partTime")
                        onTapped: Navigator.push("/demands")
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 180
                    DashboardCard {
                        objectName: "calendarCard"
                        anchors.fill: parent
                        visible: dash.online && dash.haveCalendar
                        picture: "qrc:/Darnovi/assets/images/dv_cal_card.svg"
                        title: DvLocalizations.text("schedule")
                        subtitle: DvLocalizations.text("myShifts")
                        onTapped: Navigator.push("/calendar")
                    }
                }
            }

            Item { Layout.fillHeight: true }

            // The make-a-mark button, at the bottom of the remaining height.
            AnimatedView {
                visible: dash.canMakeMarks
                Layout.preferredWidth: markButton.implicitWidth
                Layout.preferredHeight: 56
                Layout.topMargin: 24
                Layout.bottomMargin: 8
                Rectangle {
                    id: markButton
                    objectName: "makeMarkButton"
                    anchors.fill: parent
                    implicitWidth: markRow.implicitWidth + 40
                    radius: 28
                    color: Theme.primary
                    RowLayout {
                        id: markRow
                        anchors.centerIn: parent
                        spacing: 10
                        Image {
                            source: "qrc:/Darnovi/assets/images/dv_recognition.svg"
                            sourceSize.width: 26
                            sourceSize.height: 26
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: DvLocalizations.text("makeMark")
                            color: "white"
                            font.bold: true
                            font.pixelSize: 15
                            maximumLineCount: 1
                        }
                    }
                    TapHandler { onTapped: ownMarkSheet.open() }
                }
            }
        }
    }

    MarkSheets {
        id: ownMarkSheet
        dashboard: dash
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) { dash.refresh(); event.accepted = true }
    }
    Component.onCompleted: forceActiveFocus()
}
