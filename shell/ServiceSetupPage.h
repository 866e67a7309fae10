#pragma once
// The service set-up page: binds the till to one Business Central service (a cloud environment
// or an on-premises server) and one company of it. The validation proves the connection data by
// reading the service's companies, the company dialog picks one, SaveCompany stores the service
// settings in the master file, switches the per-service file to that service and runs the first
// download (registers, reference tables, loyalty data, reason codes); the settings page follows,
// where a register is chosen.
//
// What the page turns into addresses is checked before anything is sent: https only (plain http
// only to this machine, for test servers), the directory id a GUID; the environment and tenant
// names go percent-encoded into the address. An attempt whose companies cannot be read changes
// nothing: the salespeople stay signed in, the register selected, the background tasks
// registered and the stored companies as they were.
//
// The page's view model is made by the content frame (Pages::ServiceSetupPage); it keeps itself
// alive while its validation and the company dialog run, even though the frame shows the home
// page meanwhile.

#include "BaseViewModel.h"
#include "ContentFrame.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

struct Company;
struct ServiceSettings;
class INavigation;
class ServiceSetupPage;

// What an installation may hand to the set-up page to pre-fill its boxes (the demo start does:
// the stand-in server's address and user), and the receipt printer the first set-up proposes
// as preference. Optional service of the context; the values are only typed into the boxes (or
// the empty preference) and go through the same checks as anything typed.
struct ServiceSetupPrefill {
    QString BaseUrl; // on-premises server base address
    QString Tenant;
    QString Username;
    QString Password;
    QString EnvironmentName;
    QString PrinterUri; // device URI of a receipt printer, such as "tcp://127.0.0.1:9100"
};

// The company selection dialog's view model (kind `company`): every company of the master file,
// read again each time the list is asked for; a click hands the company to the set-up page.
class CompanySelectDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the service set-up page")
    // One entry per company: {name, id}.
    Q_PROPERTY(QVariantList companiesList READ CompaniesListVariant NOTIFY companiesListChanged)
public:
    explicit CompanySelectDialogVM(std::shared_ptr<ServiceSetupPage> page, QObject* parent = nullptr);
    ~CompanySelectDialogVM() override;

    // Every Company of the master file, in store order.
    std::vector<std::shared_ptr<Company>> CompaniesList();
    QVariantList CompaniesListVariant();

    // A click on the entry `index` of the list last read: the company goes to the set-up page's
    // SaveCompany, started once the click's handler has returned (the dialog closes first).
    Q_INVOKABLE void pick(int index);
    // Whether a company was picked.
    bool Picked() const { return picked_; }

Q_SIGNALS:
    void companiesListChanged();

private:
    std::shared_ptr<ServiceSetupPage> page_;
    std::vector<std::shared_ptr<Company>> shown_;
    bool picked_ = false;
};

class ServiceSetupPage : public BaseViewModel, public std::enable_shared_from_this<ServiceSetupPage> {
    Q_OBJECT
    QML_NAMED_ELEMENT(ServiceSetupPageViewModel)
    QML_UNCREATABLE("Made by the content frame")
    // The cloud panel (stkOAuth) is shown; otherwise the on-premises panel (stkBasic).
    Q_PROPERTY(bool cloudMode READ CloudMode NOTIFY modeChanged)
    Q_PROPERTY(bool multitenant READ Multitenant WRITE SetMultitenant NOTIFY modeChanged)
    Q_PROPERTY(QString tenantId READ TenantId WRITE SetTenantId NOTIFY boxesChanged)
    Q_PROPERTY(QString envName READ EnvName WRITE SetEnvName NOTIFY boxesChanged)
    Q_PROPERTY(QString urlBasic READ UrlBasic WRITE SetUrlBasic NOTIFY boxesChanged)
    Q_PROPERTY(QString tenant READ Tenant WRITE SetTenant NOTIFY boxesChanged)
    Q_PROPERTY(QString username READ Username WRITE SetUsername NOTIFY boxesChanged)
    Q_PROPERTY(QString password READ Password WRITE SetPassword NOTIFY boxesChanged)
    Q_PROPERTY(QString microsoftAzureID READ MicrosoftAzureID WRITE SetMicrosoftAzureID NOTIFY boxesChanged)
    // A validation or a first download is under way (the button is disabled meanwhile).
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
    // Empty, or why nothing can be set up: no credential store answers (with what to install).
    Q_PROPERTY(QString storeMessage READ StoreMessage NOTIFY storeMessageChanged)
public:
    // Reads the current service settings into the boxes (cloud: the directory id; on premises:
    // the base address and the directory id; both: the environment name); tenant, user name and
    // password stay empty. Without settings, the boxes take the context's ServiceSetupPrefill.
    // Then asks the credential store (CredentialStoreAvailable), without waiting for it.
    // The page keeps the navigation weakly: the navigation holds the content frame that holds
    // the page, and a flow resumed after the navigation went stops there.
    explicit ServiceSetupPage(const std::shared_ptr<INavigation>& navigation, QObject* parent = nullptr);
    ~ServiceSetupPage() override;

    bool CloudMode() const { return cloudMode_; }
    bool Multitenant() const { return multitenant_; }
    QString TenantId() const { return tbTenantId_; }
    QString EnvName() const { return tbEnvName_; }
    QString UrlBasic() const { return tbUrlBasic_; }
    QString Tenant() const { return tbTenant_; }
    QString Username() const { return tbUsername_; }
    QString Password() const { return tbPassword_; }
    QString MicrosoftAzureID() const { return tbMicrosoftAzureID_; }
    bool Busy() const { return busy_; }
    QString StoreMessage() const { return storeMessage_; }
    void SetTenantId(const QString& v) { SetBox(tbTenantId_, v); }
    void SetEnvName(const QString& v) { SetBox(tbEnvName_, v); }
    void SetUrlBasic(const QString& v) { SetBox(tbUrlBasic_, v); }
    void SetTenant(const QString& v) { SetBox(tbTenant_, v); }
    void SetUsername(const QString& v) { SetBox(tbUsername_, v); }
    void SetPassword(const QString& v) { SetBox(tbPassword_, v); }
    void SetMicrosoftAzureID(const QString& v) { SetBox(tbMicrosoftAzureID_, v); }
    // chkMultitenant ticked or not: DisplayMultitenantSettings.
    void SetMultitenant(bool ticked);

    // The link buttons: cloud panel to on-premises (tenant, user name and password emptied), or
    // back (the boxes keep their texts).
    Q_INVOKABLE void HyperlinkButton_Click();
    // Opens the tenant's administration centre in the browser.
    Q_INVOKABLE void btnCheckEnv_Click();
    // The validation button, started without being awaited.
    Q_INVOKABLE void validate();

    // Whether the credential store answers: the installation's sign-in secret is read (or made),
    // as the first download needs it. Without a store the page's message says so (and is emptied
    // once the store answers); another failure is left to the operations that meet it.
    QCoro::Task<bool> CredentialStoreAvailable();
    // The validation: without a credential store, the message and nothing else; otherwise the
    // checks, the companies read, then the company dialog.
    QCoro::Task<void> Validation_Click();
    // The company picked in the dialog: stores the settings and runs the first download.
    QCoro::Task<void> SaveCompany(std::shared_ptr<Company> company);
    // The company dialog closed without a pick: a fresh set-up page, nothing stored.
    void GoBackToSetup();
    // The first download of the current service.
    QCoro::Task<bool> DownloadDatas();

    // One operation of a group that HandleTasks waits for, with the label that names it in the
    // error details.
    struct LabelledTask {
        QString label;
        QCoro::Task<BaseResult> task;
    };
    // Waits for every task of the group, then shows the detailed error "Une erreur est survenue"
    // with what failed and answers false, or answers true when nothing failed.
    static QCoro::Task<bool> HandleTasks(std::vector<LabelledTask> tasks);

    // The settings the last validation built (none before, or once they were stored or dropped).
    const std::shared_ptr<ServiceSettings>& PendingSettings() const { return _serviceSettings; }

    // The messages of the address checks.
    static const QString UrlNotSecure;
    static const QString TenantIdNotGuid;
    static const QString ConnectionFailed;

Q_SIGNALS:
    void modeChanged();
    void boxesChanged();
    void busyChanged();
    void storeMessageChanged();

private:
    INavigation& Navigation() const;
    void SetBox(QString& box, const QString& value);
    void DisplayMultitenantSettings();
    void SetBusy(bool busy);
    void SetStoreMessage(const QString& message);
    // The validation's end without a credential store: nothing pending, the message shown.
    void StoreMissing();
    // The address checks of what the boxes hold; the message of the first one that fails.
    std::optional<QString> CheckBoxes(const ServiceSettings& pending) const;
    // Drops the pending settings and their entry in the credential store.
    QCoro::Task<void> DropPending();
    QCoro::Task<void> ShowCompanyDialog();

    bool cloudMode_ = true;
    bool multitenant_ = false;
    QString tbTenantId_, tbEnvName_, tbUrlBasic_, tbTenant_, tbUsername_, tbPassword_, tbMicrosoftAzureID_;
    bool busy_ = false;
    QString storeMessage_;
    std::weak_ptr<INavigation> navigation_;
    std::shared_ptr<ServiceSettings> _serviceSettings;
    QString typedPassword_; // filed under the pending Id while its companies are read
};

// Registers the set-up page in the content frame, with the installed context's navigation (provided
// before).
void RegisterServiceSetupPage(ContentFrame& frame);
