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
    Q_PROPERTY(QString Title READ Title CONSTANT)
    Q_PROPERTY(QString SimpleMessage READ SimpleMessage CONSTANT)
    Q_PROPERTY(QString DetailedMessage READ DetailedMessage CONSTANT)
    Q_PROPERTY(QString Link READ Link CONSTANT)
    Q_PROPERTY(QString LinkText READ LinkText CONSTANT)
    Q_PROPERTY(bool LinkVisibility READ LinkVisibility CONSTANT)
    Q_PROPERTY(bool ExpandVisible READ ExpandVisible CONSTANT)
    Q_PROPERTY(bool DetailsVisible READ DetailsVisible NOTIFY DetailsVisibleChanged)
    Q_PROPERTY(QString ExpandGlyph READ ExpandGlyph NOTIFY DetailsVisibleChanged)
    Q_PROPERTY(QString ExpandCaption READ ExpandCaption NOTIFY DetailsVisibleChanged)
    Q_PROPERTY(QString PrimaryButtonText READ PrimaryButtonText NOTIFY PrimaryButtonTextChanged)
    Q_PROPERTY(QString CloseButtonText READ CloseButtonText CONSTANT)
public:
    DetailedErrorDialogVM(QString title, QString simpleMessage, QString detailedMessage, QString link,
                          QString linkText, QObject* parent = nullptr);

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
    Q_INVOKABLE void ToggleDetails();
    // The primary button "Copier le message": puts CopyText() on the clipboard.
    Q_INVOKABLE void CopyMessage();
    // The link was pressed: opens it in the browser when it is an https address.
    Q_INVOKABLE void OpenLink();

    static inline const QString GlyphShown = QString(QChar(0xE907));
    static inline const QString GlyphHidden = QString(QChar(0xE90C));

Q_SIGNALS:
    void DetailsVisibleChanged();
    void PrimaryButtonTextChanged();

private:
    QString _title;
    QString _simpleMessage;
    QString _detailedMessage;
    QString _link;
    QString _linkText;
    bool detailsVisible_ = false;
    QString primaryButtonText_;
};
