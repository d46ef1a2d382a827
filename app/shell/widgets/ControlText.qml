import QtQuick
import QtQuick.Controls.Material

// The text of a switch, radio or check row or of a list choice, always plain: names and titles that come from
// the server or the user are never read as markup. Room is left for the control's indicator on its side.
Text {
    required property Item control  // the AbstractButton (or delegate) it belongs to
    // Where the control's indicator stands: Qt.AlignRight (switch and radio rows), Qt.AlignLeft (check boxes) or
    // 0 (none).
    property int indicatorSide: 0
    // The control goes before its content item as a list delegate is dropped: nothing is read of it then.
    readonly property bool mirrored: control ? control.mirrored : false
    readonly property real indicatorRoom: control && control.indicator && indicatorSide !== 0
                                          ? control.indicator.width + control.spacing : 0
    textFormat: Text.PlainText
    text: control ? control.text : ""
    font: control ? control.font : Qt.application.font
    color: !control ? "transparent" : control.enabled ? control.Material.foreground : control.Material.hintTextColor
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    leftPadding: (indicatorSide === Qt.AlignLeft) !== mirrored ? indicatorRoom : 0
    rightPadding: (indicatorSide === Qt.AlignRight) !== mirrored ? indicatorRoom : 0
}
