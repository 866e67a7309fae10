#pragma once
// The window's root frame: the page that fills the main window (the main page, or the refusal
// page when the till may not start). The application's launch navigates it; the window's QML
// (the singleton `RootFrame`) loads the page it names and reports a page that fails to load.

#include "Context.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

// A failure to load a page: "Failed to load Page " and the page's name.
class NavigationFailedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RootFrame : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RootFrame)
    QML_SINGLETON
    Q_PROPERTY(QString pageName READ PageName NOTIFY pageChanged)
    Q_PROPERTY(QUrl pageUrl READ PageUrl NOTIFY pageChanged)
    Q_PROPERTY(QObject* pageViewModel READ PageViewModel NOTIFY pageChanged)
public:
    // `navigationFailed` receives the NavigationFailedError of a page that could not be loaded
    // (the application's last-chance handler).
    explicit RootFrame(std::function<void(std::exception_ptr)> navigationFailed);
    ~RootFrame() override;

    // The QML singleton: the installed context's RootFrame (null, with a warning, when there is
    // none).
    static RootFrame* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    static inline const QString MainPage = QStringLiteral("MainPage");
    static inline const QString ConnectionNotAllowed = QStringLiteral("ConnectionNotAllowed");

    // Shows the page of that name with its view model (kept alive by the frame while shown).
    // Only the pages of the shell are known: any other name is a failed navigation.
    void Navigate(const QString& pageName, std::shared_ptr<QObject> viewModel = nullptr);
    bool HasPage() const { return !pageName_.isEmpty(); }

    QString PageName() const { return pageName_; }
    QUrl PageUrl() const;
    QObject* PageViewModel() const { return viewModel_.get(); }

    // Called by the window when the page could not be loaded.
    Q_INVOKABLE void navigationFailed();
    // Passes a failed navigation of a page inside the main page to the last-chance handler.
    void ReportFailure(std::exception_ptr failure);

Q_SIGNALS:
    void pageChanged();

private:
    std::function<void(std::exception_ptr)> navigationFailed_;
    QString pageName_;
    std::shared_ptr<QObject> viewModel_;
};

// The view model of the refusal page: what it says. It has no command: nothing leads away.
class ConnectionNotAllowedVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the launch")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QString message READ Message CONSTANT)
public:
    using QObject::QObject;
    QString Title() const;
    QString Message() const;
};
