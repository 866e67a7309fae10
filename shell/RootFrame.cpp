/*
 * Navigate records a page name and its view model, then announces both with one signal. The
 * address is derived from the name on each read, and a name without one ends, like a load failure
 * reported by the window, in the handler given at construction.
 */
#include "RootFrame.h"

#include <QDebug>
#include <QQmlEngine>

RootFrame::RootFrame(std::function<void(std::exception_ptr)> navigationFailed)
    : navigationFailed_(std::move(navigationFailed))
{
    // The QML engine would otherwise take ownership of the object that create returns, and delete
    // it while the context still holds it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

RootFrame::~RootFrame() = default;

RootFrame* RootFrame::create(QQmlEngine*, QJSEngine*)
{
    const auto frame = Services::Find<RootFrame>();
    if (!frame) qWarning() << "RootFrame: the context has no RootFrame";
    return frame.get();
}

QUrl RootFrame::PageUrl() const
{
    // "MainPage" gives qrc:/Till/Shell/MainPage.qml; other names, and the empty one before the
    // first navigation, give an empty address.
    if (pageName_ == MainPage || pageName_ == ConnectionNotAllowed)
        return QUrl(QStringLiteral("qrc:/Till/Shell/") + pageName_ + QStringLiteral(".qml"));
    return {};
}

void RootFrame::Navigate(const QString& pageName, std::shared_ptr<QObject> viewModel)
{
    if (viewModel) QQmlEngine::setObjectOwnership(viewModel.get(), QQmlEngine::CppOwnership);
    pageName_ = pageName;
    viewModel_ = std::move(viewModel);
    // Emitted once both fields are set, because the name, address and view model properties share
    // this signal.
    Q_EMIT pageChanged();
    if (PageUrl().isEmpty()) navigationFailed();
}

void RootFrame::navigationFailed()
{
    const auto failure = std::make_exception_ptr(
        NavigationFailedError(QStringLiteral("Failed to load Page %1").arg(pageName_).toStdString()));
    ReportFailure(failure);
}

void RootFrame::ReportFailure(std::exception_ptr failure)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (navigationFailed_) navigationFailed_(failure);
}

QString ConnectionNotAllowedVM::Title() const
{
    return QStringLiteral("Connexion impossible");
}

QString ConnectionNotAllowedVM::Message() const
{
    return QStringLiteral(
        "La version minimale de Orvane Commerce pour Business Central requise par cette application n'a pas pu "
        "être lue. Réinstallez l'application ou contactez votre administrateur.");
}
