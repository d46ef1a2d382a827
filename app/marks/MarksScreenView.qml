import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import Darnovi

// The marks screen's view, the same on the desktop and on the phones: the map with the chosen object's
// geofence and the two markers above a bottom area (header with the step, the near objects or the object card,
// the panel of the current state) and a sliding panel with the search field and the paged list of all work
// objects; the modal dialog of a direct send. The flow is the state's (`flow`).
Page {
    id: page
    property string routeName: "/marks"
    required property MarksScreenBase flow
    background: Rectangle { color: "white" }

    Connections {
        target: page.flow
        function onMapMoved(latitude, longitude, zoom) { map.moveTo(latitude, longitude, zoom) }
    }
    StackView.onRemoved: flow.dispose()
    Component.onDestruction: flow.dispose()
    Keys.onEscapePressed: if (!flow.sending) flow.close()

    readonly property int bottomHeight: 375

    // --- map: the raster map of the circles and markers (desktop), or the vector map that the flow's map
    // state draws on (phones).
    MapItem {
        id: map
        objectName: "marksMap"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: bottomArea.top }
        styleZoom: page.flow.vectorMap
        latitude: page.flow.vectorMap ? 55.796391 : page.flow.mapLatitude
        longitude: page.flow.vectorMap ? 49.108891 : page.flow.mapLongitude
        zoom: page.flow.vectorMap ? 7 : 17
        maxZoom: page.flow.vectorMap ? 22 : 18
        circles: page.flow.vectorMap ? [] : page.flow.circles
        markers: page.flow.vectorMap ? [] : page.flow.markers
        Component.onCompleted: if (page.flow.vectorMap) page.flow.mapCreated(controller)
    }
    RoundButton {
        objectName: "myLocationButton"
        visible: flow.hasPosition
        anchors { right: map.right; bottom: map.bottom; rightMargin: 16; bottomMargin: flow.myLocationMargin }
        width: 56
        height: 56
        background: Rectangle { radius: 28; color: "white"; border.color: "#D0D0D0" }
        text: "◎"
        font.pixelSize: 22
        onClicked: flow.moveToMyPosition()
    }

    // --- bottom area
    Rectangle {
        id: bottomArea
        objectName: "bottomArea"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: page.bottomHeight
        color: "white"
        opacity: flow.panelOpen ? 0 : 1
        enabled: !flow.panelOpen
        Behavior on opacity { NumberAnimation { duration: 200 } }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "backButton"
                    icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                    onClicked: flow.close()
                }
                Label {
                    objectName: "titleText"
                    textFormat: Text.PlainText
                    text: flow.title
                    font.bold: true
                    font.pixelSize: 18
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                ColumnLayout {
                    spacing: 2
                    Layout.rightMargin: 8
                    Label {
                        objectName: "stepText"
                        textFormat: Text.PlainText
                        text: flow.stepText
                        font.pixelSize: 12
                        color: Theme.subtitle
                    }
                    ProgressBar {
                        Layout.preferredWidth: 64
                        value: flow.stepProgress
                        Material.accent: Theme.lime
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.underline }

            // No object chosen: the near objects.
            ListView {
                objectName: "nearList"
                visible: !flow.hasObject
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: flow.nearObjects
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    contentItem: RowLayout {
                        spacing: 12
                        GeoPin { color: "#D0D0D0"; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label { textFormat: Text.PlainText; text: modelData.title; font.pixelSize: 15; Layout.fillWidth: true; elide: Text.ElideRight }
                            Label { textFormat: Text.PlainText; text: modelData.fullAddress; font.pixelSize: 12; color: Theme.subtitle; Layout.fillWidth: true; elide: Text.ElideRight }
                        }
                    }
                    onClicked: flow.chooseNear(index)
                }
            }

            // An object chosen: its card, coloured by the geofence result.
            ColumnLayout {
                objectName: "objectCard"
                visible: flow.hasObject
                Layout.fillWidth: true
                spacing: 4
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 60
                    height: 60
                    radius: 8
                    color: flow.bottomState === MarksScreenBase.YOU_ON_OBJECT ? "#E6F1A3"
                         : flow.bottomState === MarksScreenBase.YOU_NOT_ON_OBJECT ? "#F8B5A9" : "#FAFAFA"
                    GeoPin {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        color: flow.bottomState === MarksScreenBase.YOU_ON_OBJECT ? "#BBD700"
                             : flow.bottomState === MarksScreenBase.YOU_NOT_ON_OBJECT ? "#EC310F" : "#999999"
                    }
                }
                Label {
                    objectName: "objectTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: flow.objectTitle
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: flow.objectAddress
                    color: Theme.subtitle
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Item { visible: flow.hasObject; Layout.fillHeight: true }

            // The panel of the flow.
            Loader {
                objectName: "statePanel"
                Layout.fillWidth: true
                sourceComponent: {
                    switch (flow.bottomState) {
                    case MarksScreenBase.LOADING_GEO: return loadingPanel
                    case MarksScreenBase.TO_ALL: return toAllPanel
                    case MarksScreenBase.FAIL_GEO: return failPanel
                    case MarksScreenBase.YOU_ON_OBJECT: return onPanel
                    case MarksScreenBase.YOU_NOT_ON_OBJECT: return offPanel
                    }
                    return emptyPanel
                }
            }
            Item { Layout.preferredHeight: 24 }
        }
    }

    component Pill: Rectangle {
        property alias text: pillText.text
        default property alias icon: iconSlot.data
        implicitWidth: pillRow.implicitWidth + 24
        implicitHeight: 36
        radius: 18
        border.color: "#DDDDDD"
        color: "white"
        RowLayout {
            id: pillRow
            anchors.centerIn: parent
            spacing: 8
            Item { id: iconSlot; implicitWidth: 20; implicitHeight: 20 }
            Label { textFormat: Text.PlainText; id: pillText; font.pixelSize: 14; elide: Text.ElideRight }
        }
    }
    component MarkBox: Rectangle {
        id: box
        property color textColor: Theme.olive
        signal tapped()
        implicitHeight: boxColumn.implicitHeight + 20
        radius: 10
        ColumnLayout {
            id: boxColumn
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: DvLocalizations.text("makeMark")
                font.bold: true
                color: box.textColor
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: DvLocalizations.text("youNotOnObjectHint")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: box.textColor
            }
        }
        TapHandler { onTapped: box.tapped() }
    }

    Component { id: emptyPanel; Label { textFormat: Text.PlainText; text: "" } }
    Component {
        id: loadingPanel
        Item {
            implicitHeight: 40
            Pill {
                objectName: "loadingGeoPill"
                anchors.centerIn: parent
                text: DvLocalizations.text("gettingLocation")
                BusyIndicator { width: 20; height: 20; running: true; padding: 0 }
            }
        }
    }
    Component {
        id: toAllPanel
        Item {
            implicitHeight: 48
            Button {
                objectName: "toAllButton"
                anchors.centerIn: parent
                text: DvLocalizations.text("toAllObjects")
                onClicked: flow.openPanel()
            }
        }
    }
    Component {
        id: failPanel
        ColumnLayout {
            objectName: "failGeoPanel"
            spacing: 6
            Pill {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: page.width - 16
                text: DvLocalizations.text("badGpsSignal")
                Image { width: 20; height: 20; sourceSize.width: 40; source: "qrc:/Darnovi/assets/images/dv_signal_off.svg" }
            }
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: DvLocalizations.text("tryComeToWindow")
                color: Theme.subtitle
            }
            MarkBox {
                objectName: "failGeoMakeMark"
                Layout.fillWidth: true
                color: "#EEEEEE"
                textColor: Theme.olive
                onTapped: flow.failGeoMakeMark()
            }
        }
    }
    Component {
        id: onPanel
        Item {
            implicitHeight: 40
            Pill {
                objectName: "onObjectPill"
                anchors.centerIn: parent
                text: DvLocalizations.text("youOnObject")
                GeoPin { width: 20; height: 20; color: "#BBD700" }
            }
        }
    }
    Component {
        id: offPanel
        ColumnLayout {
            objectName: "offObjectPanel"
            spacing: 6
            Pill {
                Layout.alignment: Qt.AlignHCenter
                text: DvLocalizations.text("youNotOnObject")
                GeoPin { width: 20; height: 20; color: "#EC310F"; crossed: true }
            }
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: DvLocalizations.text("comeCloser")
                color: Theme.subtitle
            }
            MarkBox {
                objectName: "offObjectMakeMark"
                Layout.fillWidth: true
                color: Theme.lime
                textColor: Theme.darkBlue
                onTapped: flow.makeMarkOffObject()
            }
        }
    }

    // --- sliding panel
    Rectangle {
        id: sliding
        objectName: "slidingPanel"
        width: parent.width
        height: parent.height
        color: "white"
        y: flow.panelOpen ? 0 : parent.height
        Behavior on y { enabled: !dragger.active; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        visible: y < parent.height

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            opacity: flow.loading ? 0.5 : 1
            enabled: !flow.loading
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "panelBackButton"
                    icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                    onClicked: flow.close()
                }
                Label {
                    textFormat: Text.PlainText
                    text: DvLocalizations.text("chooseObject")
                    font.bold: true
                    font.pixelSize: 18
                    Layout.fillWidth: true
                    // Dragged open or closed by its top, while no object is chosen or while it is open.
                DragHandler {
                    id: dragger
                    target: null
                    enabled: !flow.hasObject || flow.panelOpen
                    yAxis.enabled: true
                    xAxis.enabled: false
                    property real startY: 0
                    onActiveChanged: {
                        if (active) {
                            startY = sliding.y
                        } else {
                            const moved = centroid.scenePosition.y - centroid.scenePressPosition.y
                            if (moved > 8) flow.panelOpen = false
                            else if (moved < -8 && !flow.hasObject) flow.panelOpen = true
                            else flow.panelOpen = sliding.y < sliding.height / 2
                            sliding.y = Qt.binding(() => flow.panelOpen ? 0 : page.height)
                        }
                    }
                    onCentroidChanged: if (active)
                        sliding.y = Math.max(0, Math.min(page.height, startY + centroid.scenePosition.y - centroid.scenePressPosition.y))
                }
                }
            }
            TextField {
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: DvLocalizations.text("search")
                leftPadding: 36
                onTextChanged: flow.setSearchText(text)
                Label {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    text: "⌕"
                    font.pixelSize: 20
                    color: Theme.subtitle
                }
            }
            ListView {
                objectName: "objectList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                boundsBehavior: Flickable.DragOverBounds
                model: flow.objectList
                delegate: ItemDelegate {
                    required property string title
                    required property string fullAddress
                    required property int index
                    width: ListView.view.width
                    contentItem: RowLayout {
                        spacing: 12
                        GeoPin { color: "#E5E5E5"; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label { textFormat: Text.PlainText; text: title; font.pixelSize: 15; Layout.fillWidth: true; elide: Text.ElideRight }
                            Label { textFormat: Text.PlainText; text: fullAddress; font.pixelSize: 12; color: Theme.subtitle; Layout.fillWidth: true; elide: Text.ElideRight }
                        }
                    }
                    onClicked: flow.chooseListed(index)
                }
                footer: Item {
                    width: ListView.view.width
                    height: flow.objectList.loading || flow.objectList.errorText !== "" ? 48 : 0
                    BusyIndicator { anchors.centerIn: parent; running: flow.objectList.loading; visible: running; width: 32; height: 32 }
                    Label {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: flow.objectList.errorText !== ""
                        text: flow.objectList.errorText
                        color: "#EC310F"
                    }
                }
                onAtYEndChanged: if (atYEnd) flow.objectList.loadMore()
            }
        }
    }

    // --- the modal progress dialog of a direct send
    Popup {
        objectName: "sendingDialog"
        visible: flow.sending
        modal: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: Overlay.overlay
        padding: 20
        RowLayout {
            spacing: 16
            BusyIndicator { running: true; width: 32; height: 32 }
            Label { textFormat: Text.PlainText; text: DvLocalizations.text("sendingMark"); font.pixelSize: 16 }
        }
    }
}
