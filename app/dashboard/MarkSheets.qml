import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Darnovi

// The make-a-mark sheets: the own-mark sheet (begin, end, "mark another employee" while online, the queue row)
// and the another-employee sheet (back, title, begin, end). At most one is open; open() shows the own-mark one.
// Each sheet and the location dialog is made the first time it opens, then kept: most visits of the dashboard
// open none of them.
Item {
    id: sheets
    objectName: "markSheets"
    property DashboardScreenState dashboard
    function open() { own().open() }
    function openOther() { other().open() }

    property Drawer ownSheet: null
    property Drawer otherSheet: null
    property Dialog geoDialog: null
    function own() {
        if (!ownSheet) ownSheet = ownSheetComponent.createObject(sheets)
        return ownSheet
    }
    function other() {
        if (!otherSheet) otherSheet = otherSheetComponent.createObject(sheets)
        return otherSheet
    }
    function geo() {
        if (!geoDialog) geoDialog = geoDialogComponent.createObject(sheets)
        return geoDialog
    }

    function closeAll() {
        if (ownSheet) ownSheet.close()
        if (otherSheet) otherSheet.close()
        if (geoDialog) geoDialog.close()
    }

    // The sheets lie on the window's overlay, above every route: whatever opens a screen (an action of a sheet,
    // the mark flow, a sign-out on 401) takes them away, so they never stay over the new screen.
    Connections {
        target: Navigator
        function onPushed() { sheets.closeAll() }
    }

    Connections {
        target: sheets.dashboard
        function onMarkFlowOpening() {
            if (sheets.ownSheet) sheets.ownSheet.close()
            if (sheets.otherSheet) sheets.otherSheet.close()
        }
        function onLocationProblem(permissionProblem) {
            const dialog = sheets.geo()
            dialog.permissionProblem = permissionProblem
            dialog.open()
        }
    }

    // Over a sheet that slides away: what its action opened lies beneath it by then, so the presses that still
    // reach it (the rest of a double click, a burst) go nowhere, whatever control has slid under them.
    component ClosingShield: MouseArea {
        objectName: "closingShield"
        anchors.fill: parent
    }

    component MarkButtons: RowLayout {
        property bool isSelf: true
        spacing: 10
        Repeater {
            model: [{ "arrival": true, "key": "shiftBegin2lines", "fill": "#A4CB3F" },
                    { "arrival": false, "key": "shiftEnd2lines", "fill": "#EE8434" }]
            delegate: Button {
                required property var modelData
                objectName: modelData.arrival ? "markBegin" : "markEnd"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 72
                Material.background: modelData.fill
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: DvLocalizations.text(modelData.key)
                    color: "white"
                    font.bold: true
                    font.pixelSize: 16
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 2
                }
                onClicked: sheets.dashboard.startMark(parent.isSelf, modelData.arrival)
            }
        }
    }

    Component {
        id: ownSheetComponent
        Drawer {
            id: ownSheet
            objectName: "ownMarkSheet"
            parent: Overlay.overlay
            edge: Qt.BottomEdge
            width: parent ? parent.width : 0
            height: ownColumn.implicitHeight + 40
            onOpened: {
                sheets.dashboard.queueLabelMounted = true
                queueLabel.text = sheets.dashboard.queueLabelNow()
            }
            onClosed: sheets.dashboard.queueLabelMounted = false
            property bool closing: false
            onAboutToShow: closing = false
            onAboutToHide: closing = true
            ColumnLayout {
                id: ownColumn
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                MarkButtons { isSelf: true; Layout.fillWidth: true }
                Button {
                    objectName: "markAnother"
                    visible: sheets.dashboard && sheets.dashboard.online
                    text: DvLocalizations.text("markAnother")
                    flat: true
                    Layout.fillWidth: true
                    onClicked: {
                        ownSheet.close()
                        sheets.openOther()
                    }
                }
                ItemDelegate {
                    objectName: "queueRow"
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        Label {
                            id: queueLabel
                            objectName: "queueLabel"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 15
                            Layout.fillWidth: true
                            Connections {
                                target: sheets.dashboard
                                function onQueueLabelChanged() { queueLabel.text = sheets.dashboard.queueLabel }
                            }
                        }
                        Image {
                            source: "qrc:/Darnovi/assets/icons/chevron_right.svg"
                            sourceSize.width: 20
                            sourceSize.height: 20
                        }
                    }
                    // The queue screen replaces the sheet.
                    onClicked: {
                        ownSheet.close()
                        sheets.dashboard.openQueue()
                    }
                }
            }
            ClosingShield { visible: ownSheet.closing }
        }
    }

    Component {
        id: otherSheetComponent
        Drawer {
            id: otherSheet
            objectName: "otherMarkSheet"
            parent: Overlay.overlay
            edge: Qt.BottomEdge
            width: parent ? parent.width : 0
            height: otherColumn.implicitHeight + 40
            property bool closing: false
            onAboutToShow: closing = false
            onAboutToHide: closing = true
            ColumnLayout {
                id: otherColumn
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        objectName: "otherSheetBack"
                        icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                        icon.color: Theme.text
                        onClicked: {
                            otherSheet.close()
                            sheets.open()
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: DvLocalizations.text("chooseMarkType")
                        font.pixelSize: 17
                        font.bold: true
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.underline }
                MarkButtons { isSelf: false; Layout.fillWidth: true }
            }
            ClosingShield { visible: otherSheet.closing }
        }
    }

    Component {
        id: geoDialogComponent
        Dialog {
            id: geoDialog
            objectName: "geoDialog"
            property bool permissionProblem: false
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: Math.min(parent ? parent.width - 48 : 360, 420)
            header: RowLayout {
                spacing: 10
                Image {
                    Layout.leftMargin: 24
                    Layout.topMargin: 20
                    source: "qrc:/Darnovi/assets/images/ic_warning.svg"
                    sourceSize.width: 28
                    sourceSize.height: 28
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.topMargin: 20
                    Layout.rightMargin: 24
                    Layout.fillWidth: true
                    text: DvLocalizations.text(geoDialog.permissionProblem ? "needGeoTitle" : "needGeoTitle2")
                    font.pixelSize: 18
                    font.bold: true
                    wrapMode: Text.Wrap
                }
            }
            contentItem: Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("needGeoText")
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                Button {
                    visible: sheets.dashboard && sheets.dashboard.hasSystemSettings()
                    text: DvLocalizations.text("settings")
                    flat: true
                    onClicked: {
                        geoDialog.close()
                        sheets.dashboard.openSystemSettings(geoDialog.permissionProblem)
                    }
                }
                Button {
                    text: DvLocalizations.text("ok")
                    flat: true
                    onClicked: geoDialog.close()
                }
            }
        }
    }
}
