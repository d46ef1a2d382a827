import QtQuick
import QtQuick.Controls.Material
import Darnovi

// The "account_barcode" value of a document: the drawn barcode, or the text when it cannot be drawn. A linear
// or four-state code is drawn for the width at hand in whole pixels per module and shown as drawn; a 2D code
// is scaled into a box 90 px high.
Item {
    id: root
    property string value
    readonly property var drawn: DocumentBarcodes.render(value, Math.floor(width))
    implicitHeight: drawn.image !== "" ? image.height : label.implicitHeight
    Image {
        id: image
        objectName: "barcodeImage"
        anchors.left: parent.left
        width: Math.min(implicitWidth, root.width)
        height: Math.min(implicitHeight, 90)
        visible: root.drawn.image !== ""
        source: root.drawn.image
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignLeft
        smooth: false
    }
    Label {
        id: label
        textFormat: Text.PlainText
        visible: root.drawn.image === ""
        width: parent.width
        wrapMode: Text.Wrap
        text: root.drawn.text
        font.pixelSize: 16
    }
}
