#pragma once
// The preferences, update and about section of the settings page: the cash-counting method of
// the register's opening and closing, when the customer window opens, the return to the root
// key category after a line is added, the update channel (a test channel only after its
// question) and the update notices; the customer window opened now, the update check, the
// installed version with the update status, the publisher line and the debug switch. Each
// change is stored at once in its own write transaction.

#include "BaseViewModel.h"
#include "SettingsCollaborators.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

struct OtherSettings;
struct SecondScreenSettings;

class SettingsPreferencesVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(QStringList openingClosingEntries READ OpeningClosingEntries CONSTANT)
    Q_PROPERTY(QStringList secondPageEntries READ SecondPageEntries CONSTANT)
    Q_PROPERTY(QStringList addLineEntries READ AddLineEntries CONSTANT)
    Q_PROPERTY(QStringList updateChannelEntries READ UpdateChannelEntries CONSTANT)
    Q_PROPERTY(QStringList updateNotificationEntries READ UpdateNotificationEntries CONSTANT)
    Q_PROPERTY(int openingClosingIndex READ OpeningClosingIndex NOTIFY selectionChanged)
    Q_PROPERTY(int secondPageIndex READ SecondPageIndex NOTIFY selectionChanged)
    Q_PROPERTY(int addLineIndex READ AddLineIndex NOTIFY selectionChanged)
    Q_PROPERTY(int updateChannelIndex READ UpdateChannelIndex NOTIFY selectionChanged)
    Q_PROPERTY(int updateNotificationIndex READ UpdateNotificationIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool canOpenSecondPage READ CanOpenSecondPage CONSTANT)
    Q_PROPERTY(QString currentVersion READ CurrentVersion NOTIFY aboutChanged)
    Q_PROPERTY(QString copyrights READ Copyrights NOTIFY aboutChanged)
    Q_PROPERTY(QString debugCaption READ DebugCaption NOTIFY aboutChanged)
    // The captions of the about section's links (those the installation gives, https only).
    Q_PROPERTY(QStringList links READ Links CONSTANT)
public:
    static inline const QString ChannelQuestion = QStringLiteral(
        "Le canal {0} est destiné à des fins de tests uniquement et ne doit pas être utilisé en production. "
        "Êtes-vous sûr(e) de vouloir basculer sur le canal {0} ? Choisissez Non pour revenir au canal stable.");
    static inline const QString DebugOn = QStringLiteral("Désactiver le mode déboguage");
    static inline const QString DebugOff = QStringLiteral("Activer le mode déboguage");
    static inline const QString DebugQuestion = QStringLiteral("Êtes-vous sûr de vouloir activer le mode déboguage ?");
    static inline const QString DebugOnMessage = QStringLiteral(
        "Le mode déboguage est activé.\nRetrouvez le fichier Debug.txt dans : ");
    static inline const QString DebugOffMessage = QStringLiteral(
        "Le mode déboguage est désactivé.\nRetrouvez le fichier Debug.txt dans : ");
    static inline const QString DebugOnTitle = QStringLiteral("Mode déboguage activé");
    static inline const QString DebugOffTitle = QStringLiteral("Mode déboguage désactivé");

    explicit SettingsPreferencesVM(const SettingsCollaborators& with, QObject* parent = nullptr);
    ~SettingsPreferencesVM() override;

    // LoadSecondScreenSettings and LoadOtherSettings.
    void LoadSecondScreenSettings();
    void LoadOtherSettings();
    // LoadAppAbout: the version with the update status, the debug caption, the publisher line.
    QCoro::Task<void> LoadAppAbout();

    QStringList OpeningClosingEntries() const;
    QStringList SecondPageEntries() const;
    QStringList AddLineEntries() const;
    QStringList UpdateChannelEntries() const;
    QStringList UpdateNotificationEntries() const;
    int OpeningClosingIndex() const { return openingClosing_; }
    int SecondPageIndex() const { return secondPage_; }
    int AddLineIndex() const { return addLine_; }
    int UpdateChannelIndex() const { return channel_; }
    int UpdateNotificationIndex() const { return notification_; }
    bool CanOpenSecondPage() const { return static_cast<bool>(with_.openCustomerScreen); }
    QString CurrentVersion() const { return version_; }
    QString Copyrights() const { return copyrights_; }
    QString DebugCaption() const;
    QStringList Links() const;

    // The lists' changes, made by the user.
    Q_INVOKABLE void selectOpeningClosing(int index);
    Q_INVOKABLE void selectSecondPage(int index);
    Q_INVOKABLE void selectAddLine(int index);
    Q_INVOKABLE void selectUpdateChannel(int index);
    QCoro::Task<void> cbUpdateChannel_SelectionChanged(int index);
    Q_INVOKABLE void selectUpdateNotification(int index);
    // SecondPageOpen_Click, btnCheckForUpdate_Click, btnDebug_Click.
    Q_INVOKABLE void openSecondPage();
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void switchDebug();
    QCoro::Task<void> btnDebug_Click();
    // btnResetTimer: a link of the about section opened, the automatic sign-out's period started
    // again.
    Q_INVOKABLE void openLink(int index);

Q_SIGNALS:
    void selectionChanged();
    void aboutChanged();

private:
    SettingsCollaborators with_;
    std::shared_ptr<OtherSettings> other_;
    std::shared_ptr<SecondScreenSettings> second_;
    int openingClosing_ = -1, secondPage_ = -1, addLine_ = -1, channel_ = -1, notification_ = -1;
    QString version_, copyrights_;
    struct Link {
        QString caption;
        QUrl url;
    };
    std::vector<Link> links_;
};
