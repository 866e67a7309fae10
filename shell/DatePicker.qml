import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// A day chosen by touch: the day shown between a previous-day and a next-day key; a tap on the
// day opens a month calendar. Days are texts "yyyy-MM-dd" (no time, no time zone); the days
// outside [minimumDay, maximumDay] cannot be chosen. A choice is announced by `picked`; the
// owner sets `day` from its view model.
//
// The keys are named after the picker: <objectName>Previous, <objectName>Next, <objectName>Button;
// the calendar's days day1 .. day31, its months <objectName>PreviousMonth and NextMonth.
RowLayout {
    id: picker

    property string day
    property string minimumDay
    property string maximumDay
    signal picked(int year, int month, int day)

    spacing: 2

    function parts(text) {
        const p = text.split("-")
        return p.length === 3 ? { year: Number(p[0]), month: Number(p[1]), day: Number(p[2]) } : null
    }
    function two(n) { return (n < 10 ? "0" : "") + n }
    function iso(y, m, d) { return y + "-" + two(m) + "-" + two(d) }
    function allowed(text) {
        return (minimumDay.length === 0 || text >= minimumDay) && (maximumDay.length === 0 || text <= maximumDay)
    }
    // The day `days` away from the one shown, when it may be chosen.
    function shift(days) {
        const p = parts(day)
        if (!p) return
        const d = new Date(p.year, p.month - 1, p.day + days)
        const text = iso(d.getFullYear(), d.getMonth() + 1, d.getDate())
        if (allowed(text)) picked(d.getFullYear(), d.getMonth() + 1, d.getDate())
    }
    function shown() {
        const p = parts(day)
        return p ? two(p.day) + "/" + two(p.month) + "/" + p.year : ""
    }

    component Arrow: Button {
        id: arrow
        focusPolicy: Qt.NoFocus
        implicitWidth: Theme.touchTarget
        implicitHeight: Theme.touchTarget
        font.family: Theme.iconFont
        font.pixelSize: 28
        contentItem: PlainLabel {
            text: arrow.text
            font: arrow.font
            color: arrow.enabled ? Theme.text : Theme.disabledText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radius
            color: arrow.down ? Theme.buttonPressed : Theme.buttonFace
            border.color: Theme.border
        }
    }

    Arrow {
        objectName: picker.objectName + "Previous"
        text: Theme.icons.chevronLeft
        enabled: picker.day.length > 0 && (picker.minimumDay.length === 0 || picker.day > picker.minimumDay)
        onClicked: picker.shift(-1)
    }
    Button {
        id: dayButton
        objectName: picker.objectName + "Button"
        focusPolicy: Qt.NoFocus
        implicitHeight: Theme.touchTarget
        leftPadding: Theme.spacing
        rightPadding: Theme.margin
        font.pixelSize: Theme.fontNormal
        onClicked: {
            const p = picker.parts(picker.day)
            if (p) { calendar.month = p.month - 1; calendar.year = p.year }
            popup.open()
        }
        contentItem: RowLayout {
            spacing: Theme.spacing
            PlainLabel {
                text: Theme.icons.calendar
                font.family: Theme.iconFont
                font.pixelSize: 22
                color: Theme.secondaryText
            }
            PlainLabel {
                objectName: picker.objectName + "Text"
                text: picker.shown()
                font: dayButton.font
                color: Theme.text
            }
        }
        background: Rectangle {
            implicitWidth: 150
            radius: Theme.radius
            color: dayButton.down ? Theme.buttonPressed : Theme.background
            border.color: Theme.border
        }
    }
    Arrow {
        objectName: picker.objectName + "Next"
        text: Theme.icons.chevronRight
        enabled: picker.day.length > 0 && (picker.maximumDay.length === 0 || picker.day < picker.maximumDay)
        onClicked: picker.shift(1)
    }

    Popup {
        id: popup
        objectName: picker.objectName + "Calendar"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: Theme.margin
        background: Rectangle { color: Theme.background; border.color: Theme.border; radius: Theme.radius }

        ColumnLayout {
            spacing: Theme.spacing
            RowLayout {
                Layout.fillWidth: true
                Arrow {
                    objectName: picker.objectName + "PreviousMonth"
                    text: Theme.icons.chevronLeft
                    onClicked: {
                        if (calendar.month === 0) { calendar.month = 11; calendar.year -= 1 }
                        else calendar.month -= 1
                    }
                }
                PlainLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Qt.locale().standaloneMonthName(calendar.month) + " " + calendar.year
                    font.pixelSize: Theme.fontLarge
                    font.bold: true
                    color: Theme.text
                }
                Arrow {
                    objectName: picker.objectName + "NextMonth"
                    text: Theme.icons.chevronRight
                    onClicked: {
                        if (calendar.month === 11) { calendar.month = 0; calendar.year += 1 }
                        else calendar.month += 1
                    }
                }
            }
            DayOfWeekRow {
                locale: calendar.locale
                Layout.fillWidth: true
                delegate: PlainLabel {
                    required property string shortName
                    text: shortName
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.fontSmall
                    color: Theme.secondaryText
                }
            }
            MonthGrid {
                id: calendar
                locale: Qt.locale()
                spacing: 2
                Layout.preferredWidth: 7 * (Theme.touchTarget + 2)
                Layout.preferredHeight: 6 * (Theme.touchTarget + 2)
                delegate: Button {
                    id: cell
                    required property int day
                    required property int month
                    required property int year
                    required property bool today
                    readonly property string text10: picker.iso(year, month + 1, day)
                    readonly property bool inMonth: month === calendar.month
                    readonly property bool chosen: text10 === picker.day
                    objectName: "day" + day
                    visible: inMonth
                    enabled: inMonth && picker.allowed(text10)
                    focusPolicy: Qt.NoFocus
                    implicitWidth: Theme.touchTarget
                    implicitHeight: Theme.touchTarget
                    onClicked: {
                        picker.picked(year, month + 1, day)
                        popup.close()
                    }
                    contentItem: PlainLabel {
                        text: cell.day
                        font.pixelSize: Theme.fontNormal
                        font.bold: cell.today
                        color: cell.chosen ? Theme.accentText : (cell.enabled ? Theme.text : Theme.disabledText)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: Theme.radius
                        color: cell.chosen ? Theme.accent : (cell.down ? Theme.buttonPressed : "transparent")
                        border.color: cell.today ? Theme.accent : "transparent"
                    }
                }
            }
        }
    }
}
