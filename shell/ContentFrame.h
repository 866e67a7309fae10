#pragma once
// The content frame of the main page: the one screen shown under the top bar. Pages are known
// by name; each has its QML file (a page whose root declares `required property <ViewModel>
// viewModel` when it has one) and a maker of its view model from the navigation's parameter.
// The shell registers its own pages; the composition root registers the pages of the libraries
// above the shell (order screen, ticket list, sign-in, register session, ...).

#include "RootFrame.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <any>
#include <functional>
#include <memory>

// The names of the main page's screens.
namespace Pages {
inline const QString ServiceSetupPage = QStringLiteral("ServiceSetupPage");
inline const QString HomePage = QStringLiteral("HomePage");
inline const QString SettingsPage = QStringLiteral("SettingsPage");
inline const QString TicketListPage = QStringLiteral("TicketListPage");
inline const QString DraftListPage = QStringLiteral("DraftListPage");
inline const QString CustomersList = QStringLiteral("CustomersList");
inline const QString ArticleStockPage = QStringLiteral("ArticleStockPage");
inline const QString CashRegisterPage = QStringLiteral("CashRegisterPage");
inline const QString AuthenticationPage = QStringLiteral("AuthenticationPage");
inline const QString CashRegisterSession = QStringLiteral("CashRegisterSession");
inline const QString OrderPage = QStringLiteral("OrderPage");
} // namespace Pages

class ContentFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the context")
    Q_PROPERTY(QString pageName READ PageName NOTIFY navigated)
    Q_PROPERTY(QUrl pageUrl READ PageUrl NOTIFY navigated)
    Q_PROPERTY(QObject* pageViewModel READ PageViewModel NOTIFY navigated)
public:
    // Makes a page's view model for a navigation's parameter (an empty std::any when the
    // navigation gave none); null for a page without one. It may throw: the navigation then
    // fails and the page shown stays.
    using ViewModelMaker = std::function<std::shared_ptr<QObject>(const std::any& parameter)>;

    explicit ContentFrame(QObject* parent = nullptr);
    ~ContentFrame() override;

    // Registers (or replaces) the page `name`.
    void RegisterPage(const QString& name, const QUrl& url, ViewModelMaker makeViewModel = {});
    bool IsRegistered(const QString& name) const;

    // Shows the page `name`: `navigating`, the view model made, the page shown, `navigated`. An
    // unregistered name throws NavigationFailedError and changes nothing.
    void Navigate(const QString& name, const std::any& parameter = {});

    QString PageName() const { return pageName_; }
    QUrl PageUrl() const { return pageUrl_; }
    QObject* PageViewModel() const { return viewModel_.get(); }
    std::shared_ptr<QObject> PageViewModelShared() const { return viewModel_; }
    // The view model of the page shown when it is a T, null otherwise.
    template <class T>
    T* CurrentPage() const
    {
        return qobject_cast<T*>(viewModel_.get());
    }

    // Called by the page's QML when its file could not be loaded: a NavigationFailedError for
    // the application's last-chance handler (given by the context's RootFrame).
    Q_INVOKABLE void loadFailed();

Q_SIGNALS:
    void navigating();
    void navigated();

private:
    struct Entry {
        QUrl url;
        ViewModelMaker make;
    };
    QHash<QString, Entry> pages_;
    QString pageName_;
    QUrl pageUrl_;
    std::shared_ptr<QObject> viewModel_;
};
