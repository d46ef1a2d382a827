import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The traffic inspector: every call of the REST clients, newest first, with its request and its answer (tokens,
// passwords and codes masked). A tap opens the call's details.
Page {
    id: page
    objectName: "trafficScreen"
    Material.theme: Material.Light
    background: Rectangle { color: "#F4F6F8" }
    property var selected: null

    header: ToolBar {
        Material.background: Theme.darkBlue
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "trafficBack"
                icon.source: "qrc:/Darnovi/assets/icons/arrow_back.svg"
                icon.color: "white"
                onClicked: page.selected !== null ? page.selected = null : TrafficLauncher.close()
            }
            Label {
                textFormat: Text.PlainText
                text: page.selected === null ? "Лог запросов (" + list.count + ")"
                                             : page.selected.method + " " + page.selected.status
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                visible: page.selected === null && TrafficLauncher.model !== null
                text: "Очистить"
                Material.foreground: "white"
                onClicked: TrafficLauncher.clear()
            }
        }
    }

    Keys.onEscapePressed: page.selected !== null ? page.selected = null : TrafficLauncher.close()
    Keys.onBackPressed: page.selected !== null ? page.selected = null : TrafficLauncher.close()
    Component.onCompleted: forceActiveFocus()

    ListView {
        id: list
        objectName: "trafficList"
        visible: page.selected === null
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6
        clip: true
        model: TrafficLauncher.model
        verticalLayoutDirection: ListView.BottomToTop
        delegate: ItemDelegate {
            width: ListView.view.width
            required property string method
            required property string url
            required property int status
            required property string failure
            required property bool pending
            required property var durationMs
            required property string requestHeaders
            required property var requestBody
            required property string responseHeaders
            required property var responseBody
            background: Rectangle { color: "white"; radius: 8 }
            contentItem: ColumnLayout {
                spacing: 2
                RowLayout {
                    Label {
                        textFormat: Text.PlainText
                        text: method
                        font.bold: true
                        color: Theme.darkBlue
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: pending ? "…" : (status > 0 ? status : "—")
                        font.bold: true
                        color: pending ? "#999999" : (status >= 200 && status < 300 ? "#2E7D32" : "#C62828")
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        textFormat: Text.PlainText
                        text: pending || durationMs === undefined ? "" : durationMs + " мс"
                        color: "#999999"
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: url
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                    color: Theme.text
                }
                Label {
                    textFormat: Text.PlainText
                    visible: failure !== ""
                    text: failure
                    color: "#C62828"
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            onClicked: page.selected = {
                "method": method, "url": url, "status": status, "failure": failure,
                "requestHeaders": requestHeaders, "requestBody": String(requestBody),
                "responseHeaders": responseHeaders, "responseBody": String(responseBody)
            }
        }
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: list.count === 0
            text: "Запросов пока нет"
            color: "#999999"
        }
    }

    Flickable {
        visible: page.selected !== null
        anchors.fill: parent
        anchors.margins: 12
        contentHeight: details.implicitHeight
        clip: true
        ColumnLayout {
            id: details
            width: parent.width
            spacing: 8
            Repeater {
                model: page.selected === null ? [] : [
                    ["URL", page.selected.url],
                    ["Ошибка", page.selected.failure],
                    ["Заголовки запроса", page.selected.requestHeaders],
                    ["Тело запроса", page.selected.requestBody],
                    ["Заголовки ответа", page.selected.responseHeaders],
                    ["Тело ответа", page.selected.responseBody]
                ]
                delegate: ColumnLayout {
                    visible: modelData[1] !== ""
                    Layout.fillWidth: true
                    Label { textFormat: Text.PlainText; text: modelData[0]; font.bold: true; color: Theme.darkBlue }
                    TextArea {
                        Layout.fillWidth: true
                        text: modelData[1]
                        readOnly: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 12
                        background: Rectangle { color: "white"; radius: 6 }
                    }
                }
            }
        }
    }
}
