import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// Full-width lime button with dark-blue capitals.
Button {
    id: button
    property bool dark: false
    implicitHeight: 40
    Layout.fillWidth: true
    font.capitalization: Font.AllUppercase
    font.bold: true
    Material.background: Theme.lime
    Material.foreground: Theme.darkBlue
    highlighted: false
    topInset: 0
    bottomInset: 0
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
