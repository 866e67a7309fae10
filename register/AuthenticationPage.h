#pragma once
// The sign-in page: the title "Identifications", a line of message and the masked keypad on which
// a salesperson types a personal code. A validated code is compared with every salesperson of the
// selected register; the one salesperson it belongs to is signed in: the main page's signed-in
// id, the salesperson's mark in the store, the name shown, the register's last session looked at,
// the automatic sign-out started.
//
// Refusals are error notifications and leave everybody signed out: a code of nobody here
// ("Identification incorrecte."), a salesperson whose code is not unique in the register
// ("Vous n'avez pas accès à cette caisse", also when the register holds the same salesperson
// twice with one code), a code that two salespeople share (SharedCode). After
// repeated wrong codes the keypad waits (SignInThrottle).

#include "BaseViewModel.h"
#include "Selector.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ContentFrame;
class INavigation;

class AuthenticationPageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the content frame")
    Q_PROPERTY(QString titre READ Titre CONSTANT)
    Q_PROPERTY(QString message READ Message NOTIFY messageChanged)
    Q_PROPERTY(Selector* selector READ GetSelector CONSTANT)
    // A code is being checked, or the keypad waits after wrong codes: the keys do nothing.
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
public:
    static inline const QString Title = QStringLiteral("Identifications");
    static inline const QString IncorrectIdentification = QStringLiteral("Identification incorrecte.");
    static inline const QString NoAccess = QStringLiteral("Vous n'avez pas accès à cette caisse");
    static inline const QString SharedCode = QStringLiteral(
        "Ce code est celui de plusieurs vendeurs de cette caisse : personne n'est connecté. "
        "Faites attribuer un code différent à chacun dans Business Central.");
    static inline const QString WaitMessage = QStringLiteral("Trop de codes incorrects.\nPatientez quelques secondes.");

    // `navigation` follows a sign-in (the name shown, the register session checked).
    explicit AuthenticationPageVM(INavigation& navigation, QObject* parent = nullptr);
    ~AuthenticationPageVM() override;

    QString Titre() const { return Title; }
    QString Message() const;
    Selector* GetSelector() { return &selector_; }
    bool Busy() const;

    // The page has loaded: the forced synchronisation check is queued.
    Q_INVOKABLE void loaded();

    // The sign-in with a typed code (what the keypad's validate key does).
    QCoro::Task<void> SignIn(QString typedCode);

Q_SIGNALS:
    void messageChanged();
    void busyChanged();

private:
    void SetChecking(bool checking);

    INavigation& navigation_;
    Selector selector_;
    bool checking_ = false;
};

// Registers the sign-in page (Pages::AuthenticationPage) in the main page's content frame.
void RegisterSignInPages(ContentFrame& frame, INavigation& navigation);
