import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The selected tab's demands on the map (phones): clustered points, the banner while the map is zoomed out,
// the zoom and my-position buttons, the loading overlay of a full load, and the card of a tapped demand.
Item {
    id: fragment
    objectName: "demandsFragmentMap"
    property int type: 0
    property bool loading: false
    readonly property alias state_: mapState
    readonly property bool cardShown: mapState.hasSelection
    clip: true

    MapItem {
        id: mapItem
        objectName: "demandsMap"
        x: 0
        y: -150
        width: fragment.width
        height: (fragment.Window.height > 0 ? fragment.Window.height : fragment.height) + 50
        styleZoom: true
    }

    DemandsFragmentMapState {
        id: mapState
        objectName: "demandsFragmentMapState"
        services: AppServices
        mapItem: mapItem
        type: fragment.type
    }

    component FadeIn: Item {
        property bool shown: false
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    FadeIn {
        objectName: "zoomInBanner"
        shown: mapState.lowZoom
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        height: 40
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "#CCFFFFFF"
        }
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            text: DvLocalizations.text("zoomIn")
            font.bold: true
            font.pixelSize: 14
            color: Theme.darkBlue
            elide: Text.ElideRight
        }
    }

    FadeIn {
        shown: true
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: buttons.width
        height: buttons.height
        Column {
            id: buttons
            spacing: 8
            Repeater {
                model: [
                    { name: "zoomIn", text: "+" },
                    { name: "zoomOut", text: "−" },
                    { name: "myPosition", text: "◎" }
                ]
                Rectangle {
                    objectName: modelData.name + "Button"
                    width: 44
                    height: 44
                    radius: index === 2 ? 22 : 6
                    color: "white"
                    border.color: "#E5E5E5"
                    Label { textFormat: Text.PlainText; anchors.centerIn: parent; text: modelData.text; font.pixelSize: 22; color: Theme.darkBlue }
                    TapHandler {
                        onTapped: index === 0 ? mapState.zoomIn() : index === 1 ? mapState.zoomOut() : mapState.moveToMy()
                    }
                }
            }
        }
    }

    FadeIn {
        objectName: "mapLoading"
        shown: fragment.loading
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "white" }
        BusyIndicator { anchors.centerIn: parent; running: fragment.loading }
        // The overlay takes the presses meant for the map under it.
        MouseArea { anchors.fill: parent }
    }

    FadeIn {
        objectName: "mapCard"
        shown: mapState.hasSelection
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 32
        height: Math.max(185, cardView.implicitHeight)
        DemandCard {
            id: cardView
            anchors.fill: parent
            closable: true
            card: mapState.card
            bottomState: mapState.bottomState
            onTapped: if (mapState.tapEnabled) mapState.openSelected()
            onRespond: mapState.respondSelected()
            onCloseTapped: mapState.closeCard()
        }
    }
}
