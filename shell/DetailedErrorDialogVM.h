#pragma once
// The view model of the detailed error dialog: a short text, details that the user can show and
// hide, an optional link, and the copy of the message to the clipboard.

#include "BaseViewModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class DetailedErrorDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the dialog operations")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QString simpleMessage READ SimpleMessage CONSTANT)
    Q_PROPERTY(QString detailedMessage READ DetailedMessage CONSTANT)
    Q_PROPERTY(QString link READ Link CONSTANT)
    Q_PROPERTY(QString linkText READ LinkText CONSTANT)
    Q_PROPERTY(bool linkVisibility READ LinkVisibility CONSTANT)
    Q_PROPERTY(bool expandVisible READ ExpandVisible CONSTANT)
    Q_PROPERTY(bool detailsVisible READ DetailsVisible NOTIFY detailsVisibleChanged)
    Q_PROPERTY(QString expandGlyph READ ExpandGlyph NOTIFY detailsVisibleChanged)
    Q_PROPERTY(QString expandCaption READ ExpandCaption NOTIFY detailsVisibleChanged)
    Q_PROPERTY(QString primaryButtonText READ PrimaryButtonText NOTIFY primaryButtonTextChanged)
    Q_PROPERTY(QString closeButtonText READ CloseButtonText CONSTANT)
public:
    DetailedErrorDialogVM(QString title, QString simpleMessage, QString detailedMessage, QString link, QString linkText,
                          QObject* parent = nullptr);

    QString Title() const { return _title; }
    QString SimpleMessage() const { return _simpleMessage; }
    QString DetailedMessage() const { return _detailedMessage; }
    QString Link() const { return _link; }
    // The link text, or the address itself when the link text is blank.
    QString LinkText() const;
    // False when the link is blank.
    bool LinkVisibility() const;

    // The details toggle is offered only when there are details (not empty).
    bool ExpandVisible() const { return !_detailedMessage.isEmpty(); }
    // The details start hidden.
    bool DetailsVisible() const { return detailsVisible_; }
    QString ExpandGlyph() const;
    QString ExpandCaption() const;
    QString PrimaryButtonText() const { return primaryButtonText_; }
    QString CloseButtonText() const;

    // The text the primary button copies: the short text alone when the details are blank,
    // otherwise the short text, a line feed and the details.
    QString CopyText() const;

    // The toggle was pressed.
    void ToggleDetails();
    // The primary button "Copier le message": puts CopyText() on the clipboard.
    void CopyMessage();
    // The link was pressed: opens it in the browser when it is an https address.
    void OpenLink();
    // The same three, for the dialog's controls.
    Q_INVOKABLE void toggleDetails() { ToggleDetails(); }
    Q_INVOKABLE void copyMessage() { CopyMessage(); }
    Q_INVOKABLE void openLink() { OpenLink(); }

    static inline const QString GlyphShown = QString(QChar(0xE907));
    static inline const QString GlyphHidden = QString(QChar(0xE90C));

Q_SIGNALS:
    void detailsVisibleChanged();
    void primaryButtonTextChanged();

private:
    QString _title;
    QString _simpleMessage;
    QString _detailedMessage;
    QString _link;
    QString _linkText;
    bool detailsVisible_ = false;
    QString primaryButtonText_;
};
