#pragma once
// The comment dialog of the add-comment key: a free text typed in the box, or one tap on one of
// the register's predefined comments.

#include "BaseViewModel.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class CommentDialog : public BaseViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(CommentDialogVM)
    QML_UNCREATABLE("Made by the order screen")
    Q_PROPERTY(QStringList commentList READ CommentList CONSTANT)
    Q_PROPERTY(QString commentValue READ CommentValue NOTIFY commentValueChanged)
public:
    // The predefined comments are read from the store, in store order.
    explicit CommentDialog(QObject* parent = nullptr);

    static QUrl Source();

    QStringList CommentList() const { return comments_; }
    QString CommentValue() const { return value_; }
    bool Result() const { return result_; }

    // The box's text confirmed (its button, Enter): chosen when it is not empty.
    Q_INVOKABLE void confirm(const QString& text);
    // A predefined comment was tapped: it is chosen.
    Q_INVOKABLE void pickComment(int index);

Q_SIGNALS:
    void commentValueChanged();

private:
    QStringList comments_;
    QString value_;
    bool result_ = false;
};
