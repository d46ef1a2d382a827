import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// "/choosefilter": a search field over checkbox rows of the specialities (1) or the objects (0); the reset
// clears them all; back closes with "REFRESH".
Page {
    id: page
    objectName: "chooseFilterScreen"
    property string routeName: "/choosefilter"
    background: Rectangle { color: "white" }

    ChooseFilterModel {
        id: choice
        objectName: "chooseFilterModel"
        services: AppServices
    }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "chooseBack"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                onClicked: choice.close()
            }
            Label { textFormat: Text.PlainText; text: choice.title; font.pixelSize: 20; color: Theme.text; Layout.fillWidth: true }
            ToolButton {
                text: DvLocalizations.text("resetFilter").toUpperCase()
                onClicked: choice.reset()
            }
        }
    }
    Keys.onBackPressed: choice.close()
    Keys.onEscapePressed: choice.close()

    ListView {
        id: rows
        anchors.fill: parent
        model: choice
        ScrollBar.vertical: ScrollBar {}
        header: TextField {
            objectName: "searchField"
            width: rows.width - 32
            x: 16
            placeholderText: DvLocalizations.text("search")
            leftPadding: 40
            background: Rectangle { color: "#F5F5F5"; radius: 4 }
            Image {
                source: "qrc:/Darnovi/assets/icons/search.svg"
                sourceSize.width: 20
                sourceSize.height: 20
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                opacity: 0.5
            }
            onTextChanged: choice.search = text
        }
        delegate: ItemDelegate {
            width: rows.width
            onClicked: { box.toggle(); choice.setChecked(index, box.checked) }
            contentItem: RowLayout {
                spacing: 12
                CheckBox {
                    id: box
                    objectName: "choiceBox"
                    checked: model.checked
                    Material.accent: "#BBD700"
                    onToggled: choice.setChecked(index, checked)
                }
                Label {
                    textFormat: Text.PlainText
                    text: model.title
                    color: Theme.text
                    font.pixelSize: 15
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }
}
