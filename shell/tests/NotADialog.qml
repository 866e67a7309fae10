import QtQuick

// A QML file that is not a dialog.
Item {}
