/*
 * Turns one error into what its dialog shows and does: texts with fallbacks, a details toggle, a
 * copy action and a link action. The texts are fixed at construction; only the details flag and
 * the button caption are written later, each write being announced with OnPropertyChanged.
 */
#include "DetailedErrorDialogVM.h"

#include "Platform.h"

#include <QUrl>

namespace {
// Whitespace alone counts as blank, so a link of "  " is hidden and details of "  " are not
// copied.
bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}
const QString CopyCaption = QStringLiteral("Copier le message");
} // namespace

DetailedErrorDialogVM::DetailedErrorDialogVM(QString title, QString simpleMessage, QString detailedMessage,
                                             QString link, QString linkText, QObject* parent)
    : BaseViewModel(parent),
      _title(std::move(title)),
      _simpleMessage(std::move(simpleMessage)),
      _detailedMessage(std::move(detailedMessage)),
      _link(std::move(link)),
      _linkText(std::move(linkText)),
      primaryButtonText_(CopyCaption)
{
}

QString DetailedErrorDialogVM::LinkText() const
{
    return IsBlank(_linkText) ? _link : _linkText;
}

bool DetailedErrorDialogVM::LinkVisibility() const
{
    return !IsBlank(_link);
}

QString DetailedErrorDialogVM::ExpandGlyph() const
{
    return detailsVisible_ ? GlyphShown : GlyphHidden;
}

QString DetailedErrorDialogVM::ExpandCaption() const
{
    return detailsVisible_ ? QStringLiteral("Masquer détails") : QStringLiteral("Afficher détails");
}

QString DetailedErrorDialogVM::CloseButtonText() const
{
    return QStringLiteral("Fermer");
}

QString DetailedErrorDialogVM::CopyText() const
{
    if (IsBlank(_detailedMessage)) return _simpleMessage;
    return _simpleMessage + QStringLiteral("\n") + _detailedMessage;
}

void DetailedErrorDialogVM::ToggleDetails()
{
    // The flag flips before the announcement, because the glyph and the caption are computed from
    // it when they are read again.
    detailsVisible_ = !detailsVisible_;
    OnPropertyChanged(QStringLiteral("DetailsVisible"));
    primaryButtonText_ = CopyCaption;
    OnPropertyChanged(QStringLiteral("PrimaryButtonText"));
}

void DetailedErrorDialogVM::CopyMessage()
{
    Platform::Clipboard().SetText(CopyText());
}

void DetailedErrorDialogVM::OpenLink()
{
    const QUrl url(_link.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty())
        Platform::Launcher().OpenUrl(url);
}
