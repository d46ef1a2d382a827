import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// The wheels of a date: day, month (its Russian name) and year, the years from `firstYear` on, `years` of them.
// A wheel turns by a drag, by the mouse wheel over it (a notch of a usual wheel a step, a touchpad's swipe a step
// for each row it moves) and, while it has the keyboard (framed then), by Up and Down. Left and Right, Tab and
// Backtab hand the keyboard to the next wheel; Enter or Return is `accepted`. The date they show is read with
// `dateOn`, whose day is never past the month's last. While a press on a wheel lasts the wheels are `held`:
// the sheet that holds them then leaves the drag to the wheel (a drawer takes a drag once it is 20 px long,
// and a first move that long, from a quick hand or a busy machine's merged moves, reached it before the wheel).
RowLayout {
    id: wheels
    property int firstYear: 1950
    property int years: 150
    // A wheel's index changed (by a turn, or by `show`), all three wheels made.
    signal turned()
    signal accepted()

    // The wheels at that date's day, month and year.
    function show(date) {
        if (!made) return
        wheelAt(0).currentIndex = date.getDate() - 1
        wheelAt(1).currentIndex = date.getMonth()
        wheelAt(2).currentIndex = date.getFullYear() - firstYear
    }
    // `base` (its time of day kept) moved to the wheels' date; a day the month lacks becomes its last day.
    function dateOn(base) {
        const d = new Date(base)
        if (!made) return d
        const year = firstYear + wheelAt(2).currentIndex
        const month = wheelAt(1).currentIndex
        const last = new Date(year, month + 1, 0).getDate()
        d.setFullYear(year, month, Math.min(wheelAt(0).currentIndex + 1, last))
        return d
    }
    // The day wheel is the one with the keyboard once the popup that holds the wheels takes it (called as the
    // popup is about to show: the keyboard itself stays where it is until then).
    function takeKeys() {
        if (made) wheelAt(0).focus = true
    }

    // A wheel is pressed (by the mouse or a finger), until the press ends.
    readonly property bool held: presses > 0
    property int presses: 0

    // All three wheels are there (the functions above do nothing before).
    property bool made: false
    function wheelAt(part) {
        return parts.itemAt(part)
    }
    // Turns the wheel by `steps` rows (negative: back to the earlier ones), round its end as a drag does.
    function turn(wheel, steps) {
        if (steps === 0 || wheel.count === 0) return
        const to = wheel.currentIndex + steps
        wheel.currentIndex = wheel.wrap ? ((to % wheel.count) + wheel.count) % wheel.count
                                        : Math.max(0, Math.min(wheel.count - 1, to))
    }
    function label(part, index) {
        if (part === 0) return index + 1
        // The month by its name in the program's language (Qt's default locale, set as the program starts).
        if (part === 1) return Qt.locale().standaloneMonthName(index)
        return firstYear + index
    }

    Repeater {
        id: parts
        model: 3  // day, month, year
        onItemAdded: wheels.made = count === 3 && itemAt(0) !== null && itemAt(1) !== null && itemAt(2) !== null
        Tumbler {
            id: wheel
            required property int index
            objectName: ["dayWheel", "monthWheel", "yearWheel"][index]
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: index === 0 ? 31 : index === 1 ? 12 : wheels.years
            onCurrentIndexChanged: if (wheels.made) wheels.turned()
            delegate: Label {
                required property int index
                textFormat: Text.PlainText
                text: wheels.label(wheel.index, index)
                horizontalAlignment: Text.AlignHCenter
                opacity: 1 - Math.abs(Tumbler.displacement) / 3
            }

            Keys.onPressed: (event) => {
                switch (event.key) {
                case Qt.Key_Up: wheels.turn(wheel, -1); break
                case Qt.Key_Down: wheels.turn(wheel, 1); break
                case Qt.Key_Left: wheels.wheelAt(Math.max(0, wheel.index - 1)).forceActiveFocus(); break
                case Qt.Key_Right: wheels.wheelAt(Math.min(2, wheel.index + 1)).forceActiveFocus(); break
                case Qt.Key_Tab: wheels.wheelAt((wheel.index + 1) % 3).forceActiveFocus(); break
                case Qt.Key_Backtab: wheels.wheelAt((wheel.index + 2) % 3).forceActiveFocus(); break
                case Qt.Key_Return:
                case Qt.Key_Enter: wheels.accepted(); break
                default: return
                }
                event.accepted = true
            }

            // The wheel with the keyboard.
            Rectangle {
                objectName: "wheelFocusFrame"
                anchors.fill: parent
                color: "transparent"
                radius: 8
                border.width: 2
                border.color: Theme.darkBlue
                visible: wheel.activeFocus
            }

            // The mouse wheel over it; presses go through to the drag.
            MouseArea {
                anchors.fill: parent
                z: 1
                acceptedButtons: Qt.NoButton
                // The part of a step turned but not yet taken (a fine wheel's eighths, a touchpad's pixels).
                property real rest: 0
                onWheel: (event) => {
                    if (event.pixelDelta.y !== 0)
                        rest -= event.pixelDelta.y / Math.max(1, wheel.availableHeight / wheel.visibleItemCount)
                    else if (event.angleDelta.y !== 0)
                        rest -= event.angleDelta.y / 120
                    else {
                        event.accepted = false
                        return
                    }
                    const steps = Math.trunc(rest)
                    rest -= steps
                    wheels.turn(wheel, steps)
                }
            }
            // Sees a press on the wheel without taking it: the wheel still gets the press and the drag. (On an
            // item of its own: in the mouse wheel's area above it would keep the press from the wheel.)
            Item {
                anchors.fill: parent
                z: 2
                PointHandler {
                    onActiveChanged: wheels.presses += active ? 1 : -1
                }
            }
        }
    }
}
