import QtQuick

// A page of another part, standing for the pages the set-up page leads to.
Rectangle {
    objectName: "plainTestPage"
    color: "#FAFAFA"
}
