#include "QmlTestHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

namespace {
QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&g_mutex);
        g_warnings << message;
    }
    if (g_previous) g_previous(type, context, message);
}
} // namespace

QmlTestHelper::QmlTestHelper()
{
    {
        QMutexLocker lock(&g_mutex);
        g_warnings.clear();
    }
    g_previous = qInstallMessageHandler(Capture);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& errors) {
        QMutexLocker lock(&g_mutex);
        for (const auto& e : errors) g_warnings << e.toString();
    });
}

QmlTestHelper::~QmlTestHelper()
{
    engine_.reset();
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QObject* QmlTestHelper::Load(const QUrl& url, const QVariantMap& initialProperties)
{
    if (!initialProperties.isEmpty()) engine_->setInitialProperties(initialProperties);
    engine_->load(url);
    Settle();
    const auto roots = engine_->rootObjects();
    return roots.isEmpty() ? nullptr : roots.last();
}

const QStringList& QmlTestHelper::Warnings() const
{
    return g_warnings;
}

void QmlTestHelper::Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void QmlTestHelper::SavePictures(QQuickWindow* window, const QString& folder, const QString& name)
{
    ASSERT_NE(window, nullptr);
    const QSize before = window->size();
    for (const QSize size : kScreenSizes) {
        window->resize(size);
        Settle(250);
        const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    window->resize(before);
    Settle(150);
}

QQuickItem* FindVisibleItem(QQuickItem* root, const QString& name)
{
    std::vector<QQuickItem*> pending{root};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        if (!item) continue;
        if (item->objectName() == name && item->isVisible()) return item;
        for (QQuickItem* child : item->childItems()) pending.push_back(child);
    }
    return nullptr;
}
