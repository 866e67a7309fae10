#include "ContentFrame.h"

#include <QDebug>
#include <QQmlEngine>

ContentFrame::ContentFrame(QObject* parent) : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

ContentFrame::~ContentFrame() = default;

void ContentFrame::RegisterPage(const QString& name, const QUrl& url, ViewModelMaker makeViewModel)
{
    pages_.insert(name, Entry{url, std::move(makeViewModel)});
}

bool ContentFrame::IsRegistered(const QString& name) const
{
    return pages_.contains(name);
}

void ContentFrame::Navigate(const QString& name, const std::any& parameter)
{
    const auto found = pages_.constFind(name);
    if (found == pages_.constEnd())
        throw NavigationFailedError(QStringLiteral("Failed to load Page %1").arg(name).toStdString());
    // The view model is made before anything changes, so that a maker that throws leaves the
    // page shown as it was.
    std::shared_ptr<QObject> viewModel = found->make ? found->make(parameter) : nullptr;
    if (viewModel) QQmlEngine::setObjectOwnership(viewModel.get(), QQmlEngine::CppOwnership);
    Q_EMIT navigating();
    // The previous view model stays alive until the new page has replaced its page.
    const auto previous = std::move(viewModel_);
    pageName_ = name;
    pageUrl_ = found->url;
    viewModel_ = std::move(viewModel);
    Q_EMIT navigated();
}

void ContentFrame::loadFailed()
{
    qWarning() << "ContentFrame: the page" << pageName_ << "could not be loaded";
    if (const auto root = Services::Find<RootFrame>()) {
        // The root frame reports its own failures; a content page's goes the same way.
        const auto failure = std::make_exception_ptr(
            NavigationFailedError(QStringLiteral("Failed to load Page %1").arg(pageName_).toStdString()));
        root->ReportFailure(failure);
    }
}
