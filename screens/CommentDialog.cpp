#include "CommentDialog.h"

#include "ORCRealmConfig.h"
#include "RegisterComments.h"

CommentDialog::CommentDialog(QObject* parent) : BaseViewModel(parent)
{
    for (const auto& comment : ORCRealmConfig::realm()->All<CashRegisterComment>().ToList())
        comments_.push_back(comment->Comment);
}

QUrl CommentDialog::Source()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/CommentDialog.qml"));
}

void CommentDialog::confirm(const QString& text)
{
    if (text.isEmpty()) {
        result_ = false;
        return;
    }
    value_ = text;
    result_ = true;
    Q_EMIT commentValueChanged();
}

void CommentDialog::pickComment(int index)
{
    if (index < 0 || index >= comments_.size()) return;
    value_ = comments_.at(index);
    result_ = true;
    Q_EMIT commentValueChanged();
}
