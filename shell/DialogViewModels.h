/*
 * Holds the texts that the confirmation and progress dialogs bind to. The confirmation takes its
 * whole spec at construction and has no setter, so its properties are constant. The progress page
 * is rewritten while it is up: a setter stores the new text, then announces the property by name
 * so that the dialog reads it again.
 */
#pragma once
// The view models of the shell's two plain dialogs: the confirmation and the progress dialog.

#include "BaseViewModel.h"
#include "DialogHost.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// What a confirmation dialog shows.
class ConfirmationDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the dialog host")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QString content READ Content CONSTANT)
    Q_PROPERTY(QString primaryText READ PrimaryText CONSTANT)
    Q_PROPERTY(QString closeText READ CloseText CONSTANT)
    Q_PROPERTY(double cornerRadius READ CornerRadius CONSTANT)
public:
    explicit ConfirmationDialogVM(ConfirmationDialogSpec spec, QObject* parent = nullptr)
        : BaseViewModel(parent), spec_(std::move(spec))
    {
    }
    QString Title() const { return spec_.title; }
    QString Content() const { return spec_.content; }
    QString PrimaryText() const { return spec_.primaryText; }
    QString CloseText() const { return spec_.closeText; }
    double CornerRadius() const { return spec_.cornerRadius; }

private:
    // Held by value: the view model needs nothing of its creator's spec once it is built, and the
    // constant properties rely on it staying unchanged.
    ConfirmationDialogSpec spec_;
};

// The progress dialog's page: the running operation and a message, both rewritten while it is up.
class ProgressDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the dialog host")
    Q_PROPERTY(QString title READ Title NOTIFY titleChanged)
    Q_PROPERTY(QString message READ Message NOTIFY messageChanged)
public:
    ProgressDialogVM(QString title, QString message, QObject* parent = nullptr)
        : BaseViewModel(parent), title_(std::move(title)), message_(std::move(message))
    {
    }
    QString Title() const { return title_; }
    QString Message() const { return message_; }
    void SetTitle(const QString& title)
    {
        // Stored before the announcement; the other way round, a binding that reads at once would
        // get the old title. Setting an equal text is announced as well.
        title_ = title;
        OnPropertyChanged(QStringLiteral("Title"));
    }
    void SetMessage(const QString& message)
    {
        // Same order as in SetTitle: the new text must be in place when the change is announced.
        message_ = message;
        OnPropertyChanged(QStringLiteral("Message"));
    }

Q_SIGNALS:
    void titleChanged();
    void messageChanged();

private:
    QString title_;
    QString message_;
};
