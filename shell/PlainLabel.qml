import QtQuick
import QtQuick.Controls

// The till's label. Its text is shown as it is, never as rich text: names, descriptions and key
// titles come from downloads and layouts, and markup in them (an <img> that would make the till
// fetch an address) is displayed as typed, not interpreted. Every label of the till is one.
Label {
    textFormat: Text.PlainText
}
