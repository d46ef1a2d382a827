import QtQuick

// The mouse wheel over a strip that scrolls sideways (`strip`, a horizontal ListView), as over a desktop's
// lists: a step of the usual wheel moves it along by a photo (down: on to the later photos), a sideways wheel
// or a touchpad's swipe by as much as it turns. Where the strip cannot move that way (all of it is in sight,
// or it is at that end), the wheel goes on to what holds the strip, which scrolls. Presses go through to the
// photos.
MouseArea {
    id: area
    required property Flickable strip
    // How far one step of a wheel (120 eighths of a degree) moves the strip: one photo and its gap.
    property real stepWidth: 88
    parent: strip
    anchors.fill: parent
    z: 1
    acceptedButtons: Qt.NoButton
    onWheel: (wheel) => {
        const sideways = Math.abs(wheel.angleDelta.x) > Math.abs(wheel.angleDelta.y)
        let by = 0
        if (wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0)
            by = -(Math.abs(wheel.pixelDelta.x) > Math.abs(wheel.pixelDelta.y) ? wheel.pixelDelta.x : wheel.pixelDelta.y)
        else
            by = -(sideways ? wheel.angleDelta.x : wheel.angleDelta.y) / 120 * stepWidth
        const first = strip.originX
        const last = Math.max(first, strip.originX + strip.contentWidth - strip.width)
        const to = Math.min(last, Math.max(first, strip.contentX + by))
        if (by === 0 || to === strip.contentX) {
            wheel.accepted = false
            return
        }
        strip.contentX = to
    }
}
