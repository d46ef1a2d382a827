import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The demand market: three tabs with their counts (NEW "Новые", ASSIGNED "Отклики", ACCEPTED "Назначено"),
// the loading placeholder during a full load, the refresh button and the FILTERS button with its dot. On a phone
// the list/map button shows the selected tab's demands on a map instead of lists.
Page {
    id: page
    objectName: "demandsScreen"
    property string routeName: "/demands"
    background: Rectangle { color: "#FAFAFA" }

    DemandsScreenState {
        id: market
        objectName: "demandsState"
        services: AppServices
    }

    // Hidden or minimised pauses the screen; shown again resumes it. Focus loss does not count.
    Connections {
        target: page.Window.window
        ignoreUnknownSignals: true
        function onVisibilityChanged(visibility) {
            market.setWindowShown(visibility !== Window.Hidden && visibility !== Window.Minimized)
        }
    }

    header: ToolBar {
        Material.background: Theme.darkBlue
        Material.elevation: 0
        height: tabs.visible ? 56 + tabs.height : 56
        RowLayout {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            height: 56
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: market.back()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "mapToggleButton"
                visible: market.mapToggle && !market.loading
                icon.source: market.mapMode ? "qrc:/Darnovi/assets/icons/view_list.svg"
                                            : "qrc:/Darnovi/assets/icons/view_map.svg"
                icon.color: "white"
                onClicked: market.mapMode = !market.mapMode
            }
            ToolButton {
                objectName: "refreshButton"
                visible: !market.loading
                icon.source: "qrc:/Darnovi/assets/icons/refresh.svg"
                icon.color: "white"
                onClicked: market.refresh()
            }
        }
        TabBar {
            id: tabs
            objectName: "demandTabs"
            // In map mode the tabs stay while a load runs: the map shows its own overlay.
            visible: !market.loading || market.mapMode
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            Material.background: Theme.darkBlue
            Material.accent: "#BBD700"
            currentIndex: market.currentTab
            onCurrentIndexChanged: market.currentTab = currentIndex
            Repeater {
                model: [
                    { key: "newDemands", name: "tabNew" },
                    { key: "acceptedDemands", name: "tabAssigned" },
                    { key: "assignedDemands", name: "tabAccepted" }
                ]
                TabButton {
                    objectName: modelData.name
                    contentItem: Item {
                        implicitWidth: badge.implicitWidth
                        implicitHeight: badge.implicitHeight
                        BadgeLabel {
                            id: badge
                            anchors.centerIn: parent
                            label: DvLocalizations.text(modelData.key)
                            count: index === 0 ? market.newCount : index === 1 ? market.assignedCount
                                                                              : market.acceptedCount
                        }
                    }
                }
            }
        }
    }

    Keys.onBackPressed: market.back()
    Keys.onEscapePressed: market.back()

    ShimmerList {
        visible: market.loading && !market.mapMode
        anchors.fill: parent
    }

    StackLayout {
        id: lists
        visible: !market.loading && !market.mapMode
        anchors.fill: parent
        currentIndex: market.currentTab
        DemandTabList { objectName: "demandList0"; type: 0; Component.onCompleted: market.watchTab(model) }
        DemandTabList { objectName: "demandList1"; type: 1; Component.onCompleted: market.watchTab(model) }
        DemandTabList { objectName: "demandList2"; type: 2; Component.onCompleted: market.watchTab(model) }
    }

    // The map of the selected tab, while the market is shown as a map.
    Loader {
        id: mapTab
        objectName: "mapTab"
        active: market.mapMode
        visible: active
        anchors.fill: parent
        sourceComponent: DemandsFragmentMap {
            type: market.currentTab
            loading: market.loading
        }
    }

    RoundButton {
        id: filterButton
        objectName: "filtersButton"
        // Hidden while the map shows a demand's card.
        visible: !market.loading && !(market.mapMode && mapTab.item && mapTab.item.cardShown)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        radius: height / 2
        height: 48
        leftPadding: 12
        rightPadding: 16
        // A lime pill as wide as its text (the style's round button draws a circle of its own size only).
        background: Rectangle {
            implicitHeight: 48
            radius: height / 2
            color: filterButton.down ? Qt.darker(Theme.lime, 1.1) : Theme.lime
        }
        contentItem: RowLayout {
            spacing: 8
            Image {
                source: "qrc:/Darnovi/assets/icons/filter.svg"
                sourceSize.width: 20
                sourceSize.height: 20
                Layout.leftMargin: 8
            }
            Label {
                textFormat: Text.PlainText
                text: DvLocalizations.text("filters")
                color: Theme.darkBlue
                font.bold: true
                font.pixelSize: 14
            }
            Image {
                objectName: "filterDot"
                visible: market.filterDot
                source: "qrc:/Darnovi/assets/images/dv_dot.svg"
                sourceSize.width: 14
                sourceSize.height: 14
                Layout.rightMargin: 8
            }
        }
        onClicked: market.openFilter()
    }
}
