import QtQuick
import QtQuick.Controls.Material

// The text of a switch, radio or check row or of a list choice, always plain: names and titles that come from
// the server or the user are never read as markup. Room is left for the control's indicator on its side.
Text {
    required property Control control
    // Where the control's indicator stands: Qt.AlignRight (switch and radio rows), Qt.AlignLeft (check boxes) or
    // 0 (none).
    property int indicatorSide: 0
    readonly property real indicatorRoom: control.indicator && indicatorSide !== 0
                                          ? control.indicator.width + control.spacing : 0
    textFormat: Text.PlainText
    text: control.text
    font: control.font
    color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    leftPadding: (indicatorSide === Qt.AlignLeft) !== control.mirrored ? indicatorRoom : 0
    rightPadding: (indicatorSide === Qt.AlignRight) !== control.mirrored ? indicatorRoom : 0
}
