import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import Darnovi

// The route "/profile": the employee's own page with the avatar, the personal QR chip, the name and speciality,
// the information, documents and marks blocks; settings from the app bar.
Page {
    id: page
    objectName: "profileScreen"
    property string routeName: "/profile"
    background: Rectangle { color: "white" }

    ProfileScreenState {
        id: profile
        objectName: "profileState"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 2
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "homeButton"
                icon.source: "qrc:/Darnovi/assets/icons/home.svg"
                icon.color: Theme.darkBlue
                onClicked: Navigator.pop()
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("profile")
                color: Theme.darkBlue
                font.pixelSize: 20
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "settingsButton"
                icon.source: "qrc:/Darnovi/assets/icons/settings.svg"
                icon.color: Theme.darkBlue
                onClicked: profile.openSettings()
            }
        }
    }

    Keys.onBackPressed: Navigator.pop()
    Keys.onEscapePressed: Navigator.pop()

    BusyIndicator {
        objectName: "profileProgress"
        anchors.horizontalCenter: parent.horizontalCenter
        y: (page.height / 1.3 - height) / 2
        visible: profile.loading && !profile.hasData
        running: visible
    }
    Label {
        objectName: "profileMessage"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !profile.loading && !profile.hasData
        text: profile.errorText !== "" ? profile.errorText : DvLocalizations.text("dataNotLoaded")
        color: Theme.subtitle
        font.pixelSize: 16
    }

    component Band: Rectangle { Layout.fillWidth: true; implicitHeight: 8; color: Theme.card }
    component Pair: ColumnLayout {
        property string label
        property string value
        property bool noWrap: false
        spacing: 2
        Layout.fillWidth: true
        Layout.topMargin: 10
        Label { textFormat: Text.PlainText; text: parent.label; color: Theme.subtitle; font.pixelSize: 12 }
        Label {
            textFormat: Text.PlainText
            text: parent.value
            color: Theme.text
            font.pixelSize: 16
            wrapMode: parent.noWrap ? Text.NoWrap : Text.Wrap
            elide: parent.noWrap ? Text.ElideRight : Text.ElideNone
            Layout.fillWidth: true
        }
    }

    Flickable {
        anchors.fill: parent
        visible: profile.hasData
        contentHeight: body.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: page.width
            y: 16
            spacing: 0

            // The avatar.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 120
                height: 120
                radius: 60
                color: "white"
                border.color: "#EDEDED"
                Image {
                    anchors.fill: parent
                    anchors.margins: 12
                    visible: !avatarImage.loaded
                    source: "qrc:/Darnovi/assets/images/dv_nophoto1.svg"
                    sourceSize.width: 192
                    fillMode: Image.PreserveAspectFit
                }
                NetImage {
                    id: avatarImage
                    objectName: "profileAvatar"
                    anchors.fill: parent
                    radius: 60
                    source: profile.avatar
                }
            }

            // The personal QR chip.
            Rectangle {
                objectName: "profileQrChip"
                visible: profile.canShowQr
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                implicitWidth: qrText.implicitWidth + 48
                implicitHeight: 32
                radius: 16
                color: Theme.card
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 4
                    Image {
                        source: "qrc:/Darnovi/assets/images/dv_qr_code.svg"
                        sourceSize.width: 24
                        sourceSize.height: 24
                    }
                    Label {
                        id: qrText
                        textFormat: Text.PlainText
                        text: DvLocalizations.text("myqr").toUpperCase()
                        font.pixelSize: 14
                        font.bold: true
                        color: Theme.darkBlue
                    }
                }
                TapHandler { onTapped: Navigator.push("/myqr") }
            }

            Label {
                objectName: "profileName"
                textFormat: Text.PlainText
                text: profile.name
                font.pixelSize: 20
                font.bold: true
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            Label {
                objectName: "profileSpeciality"
                textFormat: Text.PlainText
                text: profile.speciality
                font.pixelSize: 14
                color: Theme.subtitle
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 16
            }

            Band {}
            // The information block.
            ColumnLayout {
                objectName: "infoBlock"
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 0
                Label { textFormat: Text.PlainText; text: DvLocalizations.text("info"); font.pixelSize: 16; font.bold: true; color: Theme.text }
                Pair {
                    objectName: "birthdayPair"
                    visible: profile.birthday !== ""
                    label: DvLocalizations.text("birthday")
                    value: profile.birthday
                }
                Pair { objectName: "objectPair"; label: DvLocalizations.text("object"); value: profile.object }
                Pair {
                    objectName: "phonePair"
                    label: DvLocalizations.text("contactPhone")
                    value: profile.contactPhone
                    noWrap: true
                }
                Pair { objectName: "emailPair"; visible: profile.email !== ""; label: "Email"; value: profile.email; noWrap: true }
            }

            Band {}
            // The documents block: one tap target.
            Item {
                objectName: "documentsBlock"
                Layout.fillWidth: true
                implicitHeight: docsColumn.implicitHeight + 32
                ColumnLayout {
                    id: docsColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        Image { source: "qrc:/Darnovi/assets/icons/document.svg"; sourceSize.width: 20; sourceSize.height: 20 }
                        Label { textFormat: Text.PlainText; text: DvLocalizations.text("documents"); font.pixelSize: 16; font.bold: true; color: Theme.text; Layout.fillWidth: true }
                        Image {
                            objectName: "docsChevron"
                            visible: profile.docsChevron
                            source: "qrc:/Darnovi/assets/icons/chevron_right.svg"
                            sourceSize.width: 20
                            sourceSize.height: 20
                        }
                    }
                    BusyIndicator { visible: profile.docsLoading; running: visible; implicitWidth: 20; implicitHeight: 20 }
                    Label {
                        objectName: "docsText"
                        textFormat: Text.PlainText
                        visible: !profile.docsLoading && (profile.docsFailed || profile.docsCount > 0)
                        text: profile.docsFailed ? DvLocalizations.text("dataNotAvailable")
                                                 : DvLocalizations.text("documentsAdded", [profile.docsCount])
                        color: profile.docsFailed ? Theme.subtitle : Theme.text
                        font.pixelSize: 14
                    }
                    Rectangle {
                        objectName: "addDocumentTile"
                        visible: !profile.docsLoading && !profile.docsFailed && profile.docsCount === 0
                        Layout.preferredWidth: page.width - 32
                        implicitHeight: 72
                        radius: 12
                        color: Theme.card
                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: 4
                            Image { source: "qrc:/Darnovi/assets/icons/plus.svg"; sourceSize.width: 24; sourceSize.height: 24; Layout.alignment: Qt.AlignHCenter }
                            Label { textFormat: Text.PlainText; text: DvLocalizations.text("addDocument"); color: Theme.darkBlue; font.pixelSize: 14 }
                        }
                    }
                }
                TapHandler { onTapped: profile.openDocuments() }
            }
            Band {}

            // The marks block.
            Item {
                objectName: "marksBlock"
                visible: profile.haveMarksInProfile
                Layout.fillWidth: true
                implicitHeight: visible ? marksColumn.implicitHeight + 32 : 0
                ColumnLayout {
                    id: marksColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        // The picture is drawn white for the dashboard's dark card: tinted to show on white.
                        ColorImage {
                            objectName: "marksIcon"
                            source: "qrc:/Darnovi/assets/images/dv_recognition.svg"
                            sourceSize.width: 20
                            sourceSize.height: 20
                            color: Theme.darkBlue
                        }
                        Label { textFormat: Text.PlainText; text: DvLocalizations.text("marks"); font.pixelSize: 16; font.bold: true; color: Theme.text; Layout.fillWidth: true }
                        Image {
                            visible: profile.marksChevron
                            source: "qrc:/Darnovi/assets/icons/chevron_right.svg"
                            sourceSize.width: 20
                            sourceSize.height: 20
                        }
                    }
                    BusyIndicator { visible: profile.marksLoading; running: visible; implicitWidth: 20; implicitHeight: 20 }
                    Label {
                        objectName: "marksText"
                        textFormat: Text.PlainText
                        visible: !profile.marksLoading
                        text: profile.marksCount === 0 ? DvLocalizations.text("noMarks")
                                                       : DvLocalizations.text("marksOverall", [profile.marksCount])
                        color: Theme.text
                        font.pixelSize: 14
                    }
                }
                TapHandler { onTapped: profile.openMarks() }
            }
            Band { visible: profile.haveMarksInProfile }
        }
    }
}
