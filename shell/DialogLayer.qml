import QtQuick
import QtQuick.Templates as T
import Till.Shell

// The window's dialog layer: makes, centred on this item, each dialog that the dialog host lists
// (Dialogs.dialogs), opens it, tells the host how it was closed (its `answer`: 1 primary,
// 2 secondary) and lets it go once it has closed. The host asks for a close through
// closeRequested.
Item {
    id: dialogLayer
    objectName: "DialogLayer"

    function sourceOf(dialog) {
        switch (dialog.form) {
        case QmlDialog.Confirmation: return Qt.resolvedUrl("ConfirmationDialog.qml")
        case QmlDialog.DetailedError: return Qt.resolvedUrl("DetailedErrorDialog.qml")
        case QmlDialog.Progress: return Qt.resolvedUrl("ProgressDialog.qml")
        default: return dialog.source
        }
    }

    Repeater {
        model: Dialogs.dialogs
        delegate: Item {
            id: slot
            required property QmlDialog dialog
            property T.Popup popup: null // made over the whole layer, let go with this entry

            Component.onCompleted: {
                const component = Qt.createComponent(dialogLayer.sourceOf(dialog), Component.PreferSynchronous)
                const properties = dialog.viewModel ? { viewModel: dialog.viewModel } : {}
                const made = component.status === Component.Ready ? component.createObject(dialogLayer, properties) : null
                if (!made || made.aboutToHide === undefined) {
                    console.warn(dialogLayer.sourceOf(dialog) + " is not a dialog: " + component.errorString())
                    if (made) made.destroy()
                    dialog.release()
                    return
                }
                popup = made
                popup.open()
            }
            Component.onDestruction: {
                if (popup) popup.destroy()
                if (dialog) dialog.release()
            }

            Connections {
                target: slot.popup
                function onAboutToHide() { if (slot.dialog) slot.dialog.finish(slot.popup.answer) }
                function onClosed() { if (slot.dialog) slot.dialog.release() }
            }
            Connections {
                target: slot.dialog
                function onCloseRequested() { if (slot.popup) slot.popup.close() }
            }
        }
    }
}
