#pragma once
// The register's opening and closing page: the salesperson counts the cash in the drawer, as one
// amount on the keypad or note by note on the denomination list, sees the amount the journal
// expects and the difference, and confirms. The handler records the difference as an "Opening"
// or "Closing" cash entry, pushes what waits to be sent and, after a closing, fetches and opens
// the Z report; then the session events tell the main window that the register opened or closed.
//
// The page checks the signed-in salesperson's right (OpenCashRegister or CloseCashRegister) when
// it is made and again when the count is confirmed: a notification button can outlive a sign-out.

#include "ActionServices.h" // INumericKeypad
#include "BaseViewModel.h"
#include "CashRegisterControl.h"
#include "Selector.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class INavigation;
#include <stdexcept>

// What the session events carry: the counted cash.
struct SessionChangedEventArgs {
    double Amount = 0;
};

// The session events of the context: raised after an opening or a closing was confirmed, with
// the counted amount, or none when nothing was recorded (the same kind as the newest session
// entry). The composition root connects them to the main page.
class CashRegisterSessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void OnSessionOpened(const std::optional<SessionChangedEventArgs>& args);
    void OnSessionClosed(const std::optional<SessionChangedEventArgs>& args);
};

// The page was refused: nobody signed in, or without the right. The refusal is shown already.
class SessionNotAuthorizedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CashRegisterSession : public BaseViewModel, public std::enable_shared_from_this<CashRegisterSession> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigation to the register session page")
    Q_PROPERTY(bool opening READ Opening CONSTANT)
    Q_PROPERTY(QString titre READ Titre CONSTANT)
    Q_PROPERTY(QString message READ Message CONSTANT)
    // The denomination list is in use (else the keypad).
    Q_PROPERTY(bool denominations READ Denominations NOTIFY methodChanged)
    Q_PROPERTY(Selector* selector READ GetSelector CONSTANT)
    Q_PROPERTY(CashRegisterControl* cashRegisterControl READ GetCashRegisterControl CONSTANT)
    Q_PROPERTY(QString expectedText READ ExpectedText CONSTANT)
    Q_PROPERTY(QString countedText READ CountedText NOTIFY countChanged)
    Q_PROPERTY(QString differenceText READ DifferenceText NOTIFY countChanged)
    // -1 below, 0 equal, 1 above the expected amount (no count yet: 0).
    Q_PROPERTY(int differenceSign READ DifferenceSign NOTIFY countChanged)
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
public:
    static inline const QString OpenMessage = QStringLiteral(
        "Veuillez spécifier le montant du fond de caisse pour vérification.");
    static inline const QString CloseMessage = QStringLiteral("Veuillez spécifier le montant du fond de caisse.");
    static inline const QString OpeningTitle = QStringLiteral("Ouverture de caisse");
    static inline const QString ClosingTitle = QStringLiteral("Clôture de caisse");
    static inline const QString DownloadingZ = QStringLiteral("Téléchargement du Z de caisse");
    static inline const QString ForcedTimestamp = QStringLiteral("Horodatage forcé, opération réalisée le {0} à {1}");
    static inline const QString ConfirmSuffix = QStringLiteral("\n\nÊtes-vous sûr(e) de vouloir continuer ?");
    // A closing recorded here that Business Central did not receive.
    static inline const QString ClosingNotSent = QStringLiteral(
        "La clôture de caisse est enregistrée sur la caisse mais n'a pas pu être envoyée à Business Central. "
        "Le Z de caisse viendra avec la prochaine synchronisation.");
    // A closing that Business Central received without its Z report reaching the till.
    static inline const QString ZReportMissing = QStringLiteral(
        "La clôture de caisse est enregistrée, mais le Z de caisse n'a pas pu être téléchargé depuis Business "
        "Central.");
    // A Z report downloaded and kept that nothing on the machine could open; {0} is its file.
    static inline const QString ZReportNotOpened = QStringLiteral(
        "La clôture de caisse est enregistrée et le Z de caisse a été téléchargé, mais il n'a pas pu être ouvert : "
        "aucune application de lecture des fichiers PDF n'est installée sur ce poste. Le fichier est enregistré "
        "ici : {0}");

    // `Opening` opens (else closes) the selected register; `keypad` asks the number of a
    // denomination row; `navigation` enables the bar after a closing that was due. Throws SessionNotAuthorizedError
    // (after showing the refusal) when nobody is signed in or the salesperson lacks the right, and std::runtime_error
    // without a selected register.
    CashRegisterSession(bool Opening, std::shared_ptr<INumericKeypad> keypad, INavigation& navigation,
                        QObject* parent = nullptr);
    ~CashRegisterSession() override;

    // The session events of the installed context.
    static CashRegisterSessionEvents& Events();
    // Whether the signed-in salesperson may open (or close) the register; shows the refusal when
    // not.
    static bool CheckRight(bool opening);

    bool Opening() const { return Opening_; }
    QString Titre() const { return Opening_ ? OpeningTitle : ClosingTitle; }
    QString Message() const { return Opening_ ? OpenMessage : CloseMessage; }
    bool Denominations() const { return denominations_; }
    Selector* GetSelector() { return &slctOpening; }
    CashRegisterControl* GetCashRegisterControl() { return &cashRegisterControl; }
    // The register's expected cash when the page opened.
    double SessionDefaultAmount() const { return sessionDefaultAmount; }
    QString ExpectedText() const;
    QString CountedText() const;
    QString DifferenceText() const;
    int DifferenceSign() const;
    bool Busy() const { return busy_; }

    // The two switch buttons: the method is stored in the preferences.
    Q_INVOKABLE void useNumpad();
    Q_INVOKABLE void useDenominations();

    // The recording handler of a validated count (the keypad's or the list's result).
    QCoro::Task<void> Record(QString result);

Q_SIGNALS:
    void methodChanged();
    void countChanged();
    void busyChanged();

private:
    void ShowMethod(bool denominations);
    void SetBusy(bool busy);
    // The amount being counted, none while nothing is typed.
    std::optional<double> Counted() const;

    bool Opening_;
    std::shared_ptr<INumericKeypad> keypad_;
    INavigation& navigation_;
    Selector slctOpening;
    CashRegisterControl cashRegisterControl;
    double sessionDefaultAmount = 0;
    bool denominations_ = false;
    bool busy_ = false;
};

// Reads a validated amount of the keypad or the list: the current locale's number, a separator
// typed last allowed ("12,"); none for anything else.
std::optional<double> ReadCountedAmount(const QString& text);
