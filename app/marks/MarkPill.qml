import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// Whether a mark was made inside the work object's geofence: the green pin with "Вы на объекте" or the red
// crossed pin with "Вы не на объекте".
Rectangle {
    id: pill
    property bool onObject: false
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 16
    radius: 16
    color: Theme.card
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Image {
            objectName: "pillPin"
            source: pill.onObject ? "qrc:/Darnovi/assets/images/dv_geo.svg" : "qrc:/Darnovi/assets/images/dv_geo_off.svg"
            sourceSize.width: 24
            sourceSize.height: 24
        }
        Label {
            objectName: "pillText"
            textFormat: Text.PlainText
            text: DvLocalizations.text(pill.onObject ? "youOnObject" : "youNotOnObject")
            color: Theme.subtitle
            font.pixelSize: 14
        }
    }
}
