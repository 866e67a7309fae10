import QtQuick

// The window's dialog layer: the dialogs that QmlDialogHost opens over the window are made from
// these components and centred on this item.
Item {
    id: layer
    objectName: "DialogLayer"

    property Component confirmationDialog: Component { ConfirmationDialog {} }
    property Component detailedErrorDialog: Component { DetailedErrorDialog {} }
    property Component progressDialog: Component { ProgressDialog {} }
}
