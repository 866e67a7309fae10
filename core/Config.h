#pragma once
// What many parts of the till share: fixed settings, the French messages (each written here
// once, the exchanges' and the records' texts among them), the two process-wide locks, the
// device identifier, the version text and the debug switch. Later parts add their operations
// to this namespace (update check, tasks).

#include "Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <exception>

// Who holds a BinaryLock: the user interface (the order screen, the settings and sign-in
// synchronisations) or the in-process background run.
enum class LockHolder { UserInterface = 1, Background = 2 };

// A process-wide lock that is only ever tried, never waited for. Releasing a free lock changes
// nothing, so the count can never exceed one. It remembers who took it, so that the last-chance
// handler of the user interface frees only what the user interface held.
class BinaryLock {
public:
    bool TryAcquire(LockHolder holder = LockHolder::UserInterface)
    {
        int expected = 0;
        return held_.compare_exchange_strong(expected, int(holder));
    }
    void Release() { held_.store(0); }
    bool IsHeld() const { return held_.load() != 0; }
    bool IsHeldBy(LockHolder holder) const { return held_.load() == int(holder); }
    // Releases the lock only when `holder` holds it; answers whether it did.
    bool ReleaseIfHeldBy(LockHolder holder)
    {
        int expected = int(holder);
        return held_.compare_exchange_strong(expected, 0);
    }
private:
    std::atomic<int> held_{0};
};

// Holds a BinaryLock taken with a try and gives it back when it leaves scope, on every path;
// it releases only what it took.
class TryLockGuard {
public:
    explicit TryLockGuard(BinaryLock& lock) : lock_(lock), owns_(lock.TryAcquire()) {}
    ~TryLockGuard()
    {
        if (owns_) lock_.Release();
    }
    TryLockGuard(const TryLockGuard&) = delete;
    TryLockGuard& operator=(const TryLockGuard&) = delete;
    bool OwnsLock() const { return owns_; }
    explicit operator bool() const { return owns_; }
private:
    BinaryLock& lock_;
    bool owns_;
};

namespace Config {

// ---- fixed settings ----
inline const QString padreceiptno = QStringLiteral("000000");
inline constexpr int timertick_msec = 350;
inline constexpr unsigned downloadDataTaskMin = 15;
inline constexpr int printCooldownTime = 300;
inline const QString downloadDataTask = QStringLiteral("DownloadDataTask");
inline const QString toastBackgroundTask = QStringLiteral("ToastBackgroundTask");
inline const QString downlaodlastversionKey = QStringLiteral("downloadlastversion");
inline const QString InAppNotifAutoLogoutKey = QStringLiteral("InAppNotifAutoLogoutKey");
inline const QString BtnCloseTitle = QStringLiteral("Fermer");
inline const QString BtnDownloadTitle = QStringLiteral("Télécharger");
inline const QString resourceName = QStringLiteral("ZiduvaZodadezi.App.Resources.ServerConfig.json");

// Addresses built from the deployment settings (web client host, download endpoint).
QString environmentsListUrl();
QString environmentUrl();
QString checkUpdatesUrl();
QString checkUpdatesUrlBeta();
QString checkUpdatesUrlCanary();

// clang-format off
// ---- messages: connection, synchronisation and updates ----
inline const QString minServerVersionRequired = QStringLiteral(
    "L'application Orvane Commerce requiert au minimum la version {0} de Orvane Commerce pour Business Central. \n\n"
    "La version actuellement installée est la version {1}. Mettez à jour l'application Orvane Commerce depuis l'Admin Center de Business Central ou contactez votre administrateur.\n\n"
    "Après avoir mis à jour de Orvane Commerce pour Business Central, cliquez sur l'onglet \"Données\" puis sur le bouton \"Synchroniser tout\".");
inline const QString minServerVersionRequiredTitle = QStringLiteral("Environnement non compatible");
inline const QString noNetworkConnection = QStringLiteral("Vous ne pouvez pas effectuer cette action sans connexion internet.");
inline const QString LogSyncOK = QStringLiteral("Synchronisation effectuée.");
inline const QString LogSyncNotOK = QStringLiteral("Une erreur de synchronisation avec Business Central s'est produite");
inline const QString TicketSyncNotOK = QStringLiteral("Impossible de synchroniser le ticket en cours. \nConsultez le journal de synchronisation dans : Paramètres > Données.");
inline const QString SyncNow = QStringLiteral("Synchroniser maintenant");
inline const QString ContactNotSynced = QStringLiteral("Les modifications du contact sont enregistrées et seront synchronisées avec Business Central dans quelques instants.");
inline const QString QuoteNotSync = QStringLiteral("Les modifications des devis sont enregistrées et seront synchronisées avec Business Central dans quelques instants.");
inline const QString S2SException = QStringLiteral("La connexion à Business Central n'a pas pu être réalisée car le jeton d'authentification Service-to-Service n'a pas pu être récupéré. Contactez votre support technique pour obtenir de l'aide sur ce problème.");
inline const QString OAuthException = QStringLiteral("La connexion à Business Central n'a pas pu être réalisée car jeton d'authentification utilisateur n'a pas pu être récupéré. Contactez votre support technique pour obtenir de l'aide sur ce problème.");
inline const QString PricesDiscountsReloaded = QStringLiteral("Les prix et remises ont été recalculées.");
inline const QString NewUpdateAvailable = QStringLiteral("Nouvelle mise à jour {0} disponible\nVersion {1}");
inline const QString NoUpdateAvailable = QStringLiteral("Aucune mise à jour disponible.\nVous avez déjà la dernière version {0}");
inline const QString newVersionAvailableWithBCUpdate = QStringLiteral("Une nouvelle version est disponible mais requiert une mise à jour de Orvane Commerce pour Business Central avant d'être installée. Contactez votre administrateur.");

// ---- messages: rights, register and cash ----
inline const QString noPermissionAction = QStringLiteral("Vous n'avez pas les autorisations nécessaires pour effectuer cette action.");
inline const QString noPermissionActionTitle = QStringLiteral("Action non autorisée");
inline const QString ClosingMandatory = QStringLiteral("Veuillez clôturer votre caisse.");
inline const QString RecommendedCashFundMsg = QStringLiteral("Le fond de caisse recommandé devrait être de {0} {1}.");
// With only a lower bound there is no range to name.
inline const QString MinRecommendedCashFundMsg = QStringLiteral("Le fond de caisse recommandé devrait être d'au moins {0} {1}.");
inline const QString MinMaxRecommendedCashFundMsg = QStringLiteral("Le fond de caisse recommandé devrait être entre {0} {2} et {1} {2}.");
inline const QString GoToWithdraw = QStringLiteral("Faire un retrait");
inline const QString GoToDeposit = QStringLiteral("Faire un dépôt");
inline const QString GoToOpenCashRegister = QStringLiteral("Ouvrir la caisse");

// ---- messages: tickets, discounts and till actions ----
inline const QString TicketCancelling = QStringLiteral("Êtes-vous sûr de vouloir annuler ce ticket ?");
inline const QString TicketAlreadyCancelled = QStringLiteral("Ce ticket a déjà été annulé ou a fait l'objet d'un retour.\nÊtes-vous sûr de vouloir annuler ce ticket ?");
inline const QString TicketReturning = QStringLiteral("Êtes-vous sûr de vouloir créer un avoir/retour pour ce ticket ?");
inline const QString TicketRectifying = QStringLiteral("Êtes-vous sûr de vouloir corriger ce ticket ?");
inline const QString TicketAlreadyRectified = QStringLiteral("Ce ticket a déjà été annulé.\nÊtes-vous sûr de vouloir corriger ce ticket ?");
inline const QString PostZeroValueReceiptError = QStringLiteral("Le ticket ne peut pas être validé car le montant total ne doit pas être de 0 {0}.");
inline const QString InvDiscountPourcentExceeded = QStringLiteral("{0}% n'est pas un pourcentage de remise facture possible. \nLa remise facture doit être comprise entre 0 et 100%");
inline const QString InvDiscountAmountExceeded = QStringLiteral("{0} {2} n'est pas un montant de remise facture possible. \nLa remise facture doit être comprise entre 0 et {1} {2}");
// The line-discount forms: the invoice-discount texts without "facture ".
inline const QString DiscountPourcentExceeded = QString(InvDiscountPourcentExceeded).remove(QStringLiteral("facture "));
inline const QString DiscountAmountExceeded = QString(InvDiscountAmountExceeded).remove(QStringLiteral("facture "));
inline const QString LineInvDiscWarningThresholdMsg = QStringLiteral("La remise de {0}{1} excède la limite de {2}% paramétrée sur la caisse.\nVoulez-vous continuer ?");
inline const QString ItemDiscountNotAllowed = QStringLiteral("L'article {0} ne peut pas être remisé car la liste de prix {1} ne l'autorise pas.");
inline const QString SetVatBusinessPostingGroupError = QStringLiteral("{0} n'est pas un code valide pour le groupe compta. marché TVA.");
inline const QString SetCustomerDiscountGroupError = QStringLiteral("{0} n'est pas un code valide pour le groupe de remise client.");
inline const QString SetCustomerPriceGroupError = QStringLiteral("{0} n'est pas un code valide pour le groupe de prix client");

// ---- messages: customers, loyalty and invoices ----
inline const QString ContactDeleted = QStringLiteral("Le contact \"{0}\" a été supprimé de Business Central, vous ne pouvez plus accéder aux informations de ce contact ou créer de ticket à partir de celui-ci.");
inline const QString ContactEmailIncorrect = QStringLiteral("L'adresse e-mail du contact est incorrecte : {0}\n Veuillez vérifier les informations du contact.");
inline const QString NotEnoughLoyaltyMessage = QStringLiteral("Le solde de points de fidélité du client est insuffisant.\nMaximum : {0} {1}");
inline const QString NoItemAvailableLoyaltyMessage = QStringLiteral("Aucun article ne peut être payé avec des points de fidélité.");
inline const QString DownloadInvoiceError = QStringLiteral("Une erreur de téléchargement de la facture s'est produite");
inline const QString CannotSendInvoiceMsgName = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas de nom.");
inline const QString CannotSendInvoiceMsgRegistrationNumber = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas de n° de SIREN.");
inline const QString CannotSendInvoiceMsgVATRegsitrationNo = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas de n° de TVA intracommunautaire.");
inline const QString CannotSendInvoiceMsgAddress = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas d'adresse.");
inline const QString CannotSendInvoiceMsgPostCode = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas de code postal.");
inline const QString CannotSendInvoiceMsgCity = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas de ville.");
inline const QString CannotSendInvoiceMsgCountry = QStringLiteral("Impossible d'éditer la facture, le contact ne possède pas de pays.");

// ---- messages: Business Central exchanges ----
// "%1" is filled in with QString::arg.
inline const QString ServerReplyUnreadable = QStringLiteral("Réponse du serveur illisible.");
inline const QString NoServerReply = QStringLiteral("Aucune réponse du serveur.");
inline const QString InvalidRequestAddress = QStringLiteral("Adresse de requête invalide : ");
inline const QString UnsupportedRequestMethod = QStringLiteral("Méthode de requête non prise en charge : ");
inline const QString NextLinkRefused = QStringLiteral("Lien de page suivante refusé : ");
inline const QString TooManyPages = QStringLiteral("Le serveur annonce plus de %1 pages ; la lecture est abandonnée.");
inline const QString TooManyPageRounds = QStringLiteral("Le serveur annonce plus de %1 pages de suite ; la lecture est abandonnée.");
inline const QString ResponseMatchesNoRequest = QStringLiteral("La réponse %1 ne correspond à aucune requête de l'envoi.");
inline const QString UnsuccessfulStatus = QStringLiteral("Le code d'état de la réponse n'indique pas un succès : %1.");
inline const QString CompaniesAddressInvalid = QStringLiteral(
    "L'adresse des sociétés du service ne se termine pas par \"companies\" : ");
inline const QString RecordKeyNotGuid = QStringLiteral("La clé d'enregistrement n'est pas un GUID : ");
inline const QString CompanyIdNotGuid = QStringLiteral("L'identifiant de la société n'est pas un GUID : ");
inline const QString UnknownError = QStringLiteral("Erreur inconnue");
inline const QString ReplyStatus = QStringLiteral("Statut %1");
inline const QString ApiErrorCode = QStringLiteral("Erreur code : ");
inline const QString ApiErrorMessage = QStringLiteral("\nMessage : ");
inline const QString RequestAborted = QStringLiteral("Requête abandonnée.");
inline const QString NoSendPending = QStringLiteral("Aucun envoi en cours.");
inline const QString OperationCanceled = QStringLiteral("L'opération a été annulée.");
inline const QString RequestTimedOut = QStringLiteral("La requête a été annulée : le délai de %1 secondes est écoulé.");
inline const QString RequestTooLarge = QStringLiteral(
    "Le serveur a refusé la requête : sa taille (%1 octets) dépasse la limite qu'il accepte (code d'état 413).");
inline const QString CredentialsOnlyOverHttps = QStringLiteral(
    "Les identifiants ne sont envoyés qu'en https : l'adresse %1 n'est pas sécurisée.");
inline const QString ReplyNestedTooDeep = QStringLiteral("La réponse du serveur est imbriquée sur plus de %1 niveaux.");
inline const QString LogTextNestedTooDeep = QStringLiteral("[texte retiré : imbrication trop profonde]");
inline const QString LogTextHoldsSignInCodes = QStringLiteral("[texte retiré : il contient des codes d'identification]");
inline const QString EmptyServerReply = QStringLiteral(
    "Une erreur s'est produite lors de la lecture de la réponse du serveur. Le serveur a renvoyé une réponse vide.");
inline const QString ApiErrorWithStatus = QStringLiteral(
    "Une erreur s'est produite lors de l'appel d'API.\n\nType d'appel : Batch\nIdentifiant de l'erreur : %1\nStatut : %2.");
inline const QString ApiErrorWithException = QStringLiteral(
    "Une erreur s'est produite lors de l'appel d'API.\n\nType d'appel : Batch\nException : %1.");
// Sign-in.
inline const QString TokenRequestTimedOut = QStringLiteral("La demande de jeton a dépassé son délai.");
inline const QString TokenEndpointStatus = QStringLiteral("Le point de jeton a répondu avec le statut %1.");
inline const QString TokenReplyUnreadable = QStringLiteral("Réponse du point de jeton illisible : ");
inline const QString S2SClientMissing = QStringLiteral(
    "Le client service-à-service (S2SClientId, S2SClientSecret) manque dans les paramètres de déploiement "
    "ou leur fichier est lisible par d'autres que son propriétaire.");
inline const QString UserSignInRequired = QStringLiteral("Une connexion de l'utilisateur est nécessaire.");
inline const QString SilentRenewalFailed = QStringLiteral("Le renouvellement silencieux a échoué.");
inline const QString SignInRedirectUnavailable = QStringLiteral("Impossible d'ouvrir l'adresse de retour locale de la connexion.");
inline const QString SignInBrowserUnavailable = QStringLiteral("Le navigateur n'a pas pu être ouvert pour la connexion.");
inline const QString SignInAbandoned = QStringLiteral("La connexion a été abandonnée.");
// Synchronisation.
inline const QString DownloadingTitle = QStringLiteral("Téléchargement en cours");
inline const QString UpdatingPricesTitle = QStringLiteral("Mise à jour des prix de vente et remises ligne");
inline const QString NotesUpdateError = QStringLiteral("Erreur lors de la mise à jour des notes");
// The synchronisation log's newest record in the error dialog.
inline const QString LastSyncTitle = QStringLiteral("Dernière synchronisation : ");
inline const QString SyncApiErrorTitle = QStringLiteral(" - Erreur : API ");
inline const QString SyncApiErrorStatus = QStringLiteral(", status ");
inline const QString ErrorTitle = QStringLiteral("Erreur");
inline const QString SyncErrorMessageFollows = QStringLiteral(" avec le message suivant :\n\n");

// ---- messages: customers ----
// The name of the walk-in customer created when the register names none that exists.
inline const QString WalkInCustomerName = QStringLiteral("Client particulier");

// ---- messages: reason codes ----
inline const QString LineDiscountReasonTitle = QStringLiteral("Sélection motif remise ligne");
inline const QString LineUnitPriceReasonTitle = QStringLiteral("Sélection motif prix unitaire");

// ---- messages: receipt printer ----
inline const QString UnableToClaimPrinter = QStringLiteral("La demande d'utilisation de l'imprimante PoS a échoué.");
inline const QString CouldNotEnablePrinter = QStringLiteral("L'imprimante PoS n'a pas pu être activée. Vérifiez qu'elle est connectée à la machine et qu'elle est allumée.");
inline const QString CouldNotUsePrinter = QStringLiteral("Impossible d'imprimer le ticket sur l'imprimante sélectionnée, souhaitez-vous sélectionner une autre imprimante ?");

// clang-format on

// ---- process-wide state ----
// Background lock: keeps two synchronisations apart and the background one away from a ticket
// being rung up.
inline BinaryLock taskRunning;
// Keeps a second confirmation of a register opening or closing from being recorded twice.
inline BinaryLock semCrOpeningClosing;
// Both locks free, as the application object's constructor leaves them.
void CreateLocks();

// The device identifier, a lower-case GUID computed by GetUniqueDeviceId.
extern QString UniqueDeviceId;
// Derives the identifier from the machine id with HMAC-SHA256 (never the raw machine id) and
// stores it in UniqueDeviceId. `machineIdPath` empty reads /etc/machine-id.
void GetUniqueDeviceId(const QString& machineIdPath = {});

// The application version "major.minor.build.revision".
QString GetAppVersion();

// Debug switch: off at every start; the settings page turns it on and off.
extern std::atomic<bool> _Debug;

// The cached service-to-service token and the end of its validity (kept by the sign-in).
extern QString S2SToken;
extern QDateTime S2STokenValidity;

// ---- logs ----
// Writes the debug entry "{function} called at {time}.\n{data}\n{exception text}" to the day's
// "Debug_" file while the debug switch is on; with the switch off it does nothing.
QCoro::Task<void> LogDebug(QString function, QString data = {}, std::exception_ptr ex = nullptr);
// The text of an exception and of at most ten nested exceptions below it.
QString ReadDeepException(std::exception_ptr ex);
// The sections "\n\rInnerException.Message:..." of `first` and the exceptions nested in it,
// at most ten.
QString InnerExceptionSections(std::exception_ptr first);
// The message of an exception: what() of a std::exception, `other` for anything else thrown,
// empty for none. The one place a failure becomes its text.
QString MessageOf(std::exception_ptr ex, const QString& other = QString());

} // namespace Config
