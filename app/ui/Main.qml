import QtQuick
import QtQuick.Controls.Material

// The root view. Later the start-up gate decides where the user goes; for now it shows the splash.
Item {
    id: root
    objectName: "appRoot"
    Material.theme: Material.Light
    Material.primary: "#153243"
    Material.accent: "#1565C0"

    SplashScreen {
        anchors.fill: parent
    }
}
