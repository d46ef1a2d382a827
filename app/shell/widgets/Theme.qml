pragma Singleton
import QtQuick

// The application's colours and sizes.
QtObject {
    readonly property color darkBlue: "#153243"
    readonly property color iconBlue: "#1F3A4B"
    readonly property color lime: "#BBD700"
    readonly property color olive: "#7A8C00"
    readonly property color text: "#1A1A1A"
    readonly property color subtitle: "#999999"
    readonly property color underline: "#EDEDED"
    readonly property color card: "#F8F8F8"
    readonly property color primary: "#1565C0"
    readonly property color pageBackground: "#FFFFFF"
    readonly property int spacing: 16
}
