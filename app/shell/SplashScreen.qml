import QtQuick
import QtQuick.Controls.Material
import Darnovi

// A white page: the logo, a spinner in the middle, played in together.
Rectangle {
    id: splash
    objectName: "splashScreen"
    color: "white"

    AnimatedView {
        anchors.fill: parent

        Image {
            id: logo
            objectName: "splashLogo"
            source: "qrc:/Darnovi/assets/images/dv_logo.svg"
            sourceSize.width: Math.min(splash.width * 0.6, 360)
            anchors.horizontalCenter: parent.horizontalCenter
            y: splash.height * 0.22
            fillMode: Image.PreserveAspectFit
        }

        BusyIndicator {
            objectName: "splashSpinner"
            anchors.centerIn: parent
            running: true
            Material.accent: "#153243"
        }
    }
}
