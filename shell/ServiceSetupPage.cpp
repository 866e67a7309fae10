#include "ServiceSetupPage.h"

#include "Async.h"
#include "BackgroundTasks.h"
#include "BatchEngine.h"
#include "BcErrors.h"
#include "BcJson.h"
#include "Cancellation.h"
#include "CashRegister.h"
#include "Clock.h"
#include "Company.h"
#include "Config.h"
#include "ContactSync.h"
#include "CredentialStore.h"
#include "DataProvider.h"
#include "HttpExchange.h"
#include "Item.h"
#include "ItemSync.h"
#include "Loyalty.h"
#include "LoyaltySync.h"
#include "Navigation.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "Preferences.h"
#include "RecordHandlers.h"
#include "RegisterDataSync.h"
#include "SalesPerson.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

const QString ServiceSetupPage::UrlNotSecure = QStringLiteral(
    "L'adresse du serveur doit commencer par https:// (http:// n'est accepté que pour un serveur de test sur cet "
    "ordinateur).");
const QString ServiceSetupPage::TenantIdNotGuid = QStringLiteral(
    "L'identifiant du locataire doit être un GUID, par exemple 01234567-89ab-cdef-0123-456789abcdef.");
const QString ServiceSetupPage::ConnectionFailed = QStringLiteral(
    "Impossible de se connecter à l'environnement sélectionné\nVérifiez les informations de connexion saisie.");

namespace {

const QString kCompaniesTitle = QStringLiteral("Téléchargement des sociétés en cours");
const QString kDependenciesTitle = QStringLiteral("Mise à jour des dépendances");

// Only the space character is trimmed: tabs and other white space stay.
QString TrimSpaces(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

// https, or plain http to this machine; a host, and nothing that does not belong in a base
// address (user information, query, fragment).
bool SecureAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) return true;
    return url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 && IsLoopbackHost(url.host());
}

struct CompanyCopy {
    QString Id, SystemVersion, Name, DisplayName, BusinessProfileId;
};

std::vector<CompanyCopy> CopyCompanies()
{
    std::vector<CompanyCopy> copies;
    for (const auto& c : ORCRealmConfig::MasterRealm()->All<Company>().ToList())
        copies.push_back({c->Id, c->SystemVersion, c->Name, c->DisplayName, c->BusinessProfileId});
    return copies;
}

// Puts the companies of the master file back as they were before a failed read.
void RestoreCompanies(const std::vector<CompanyCopy>& copies)
{
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] {
        master->RemoveAll<Company>();
        for (const auto& copy : copies) {
            auto c = std::make_shared<Company>();
            c->Id = copy.Id;
            c->SystemVersion = copy.SystemVersion;
            c->Name = copy.Name;
            c->DisplayName = copy.DisplayName;
            c->BusinessProfileId = copy.BusinessProfileId;
            master->Add(c);
        }
    });
}

// The page's question to the credential store when it opens; the page may be gone meanwhile.
QCoro::Task<void> CheckCredentialStore(QPointer<ServiceSetupPage> page)
{
    if (page) co_await page->CredentialStoreAvailable();
}

QString ExceptionMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

bool IsCancellation(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- the company dialog ----

CompanySelectDialogVM::CompanySelectDialogVM(std::shared_ptr<ServiceSetupPage> page, QObject* parent)
    : BaseViewModel(parent), page_(std::move(page))
{
}

CompanySelectDialogVM::~CompanySelectDialogVM() = default;

std::vector<std::shared_ptr<Company>> CompanySelectDialogVM::CompaniesList()
{
    return ORCRealmConfig::MasterRealm()->All<Company>().ToList();
}

QVariantList CompanySelectDialogVM::CompaniesListVariant()
{
    shown_ = CompaniesList();
    QVariantList rows;
    for (const auto& company : shown_)
        rows.push_back(
            QVariantMap{{QStringLiteral("name"), company->CompanyName()}, {QStringLiteral("id"), company->Id}});
    return rows;
}

void CompanySelectDialogVM::pick(int index)
{
    if (picked_ || index < 0 || index >= int(shown_.size()) || !page_) return;
    picked_ = true;
    auto page = page_;
    auto company = shown_[std::size_t(index)];
    // Not awaited, and not inside the click: the dialog closes before the page shows its busy
    // dialog.
    QTimer::singleShot(0, page.get(), [page, company] { Async::Start(page->SaveCompany(company)); });
}

// ---- the page ----

ServiceSetupPage::ServiceSetupPage(const std::shared_ptr<INavigation>& navigation, QObject* parent)
    : BaseViewModel(parent), navigation_(navigation)
{
    if (!navigation) throw MissingServiceError("The set-up page needs the navigation");
    if (const auto settings = ServiceSettings::GetServiceSettings()) {
        if (settings->OAuth) {
            tbTenantId_ = settings->MicrosoftAzureID;
        } else {
            tbUrlBasic_ = settings->BaseUrl;
            tbMicrosoftAzureID_ = settings->MicrosoftAzureID;
        }
        tbEnvName_ = settings->EnvironmentName;
        // The background tasks stay registered until a new connection is proved (validation).
    } else if (const auto prefill = Services::Find<ServiceSetupPrefill>()) {
        if (!prefill->BaseUrl.isEmpty()) {
            cloudMode_ = false;
            tbUrlBasic_ = prefill->BaseUrl;
            multitenant_ = !prefill->Tenant.isEmpty();
            tbTenant_ = prefill->Tenant;
            tbUsername_ = prefill->Username;
            tbPassword_ = prefill->Password;
        }
        tbEnvName_ = prefill->EnvironmentName;
    }
    Async::Start(CheckCredentialStore(QPointer<ServiceSetupPage>(this)));
}

ServiceSetupPage::~ServiceSetupPage() = default;

QCoro::Task<bool> ServiceSetupPage::CredentialStoreAvailable()
{
    QPointer<ServiceSetupPage> self(this);
    bool missing = false;
    try {
        co_await SalesPerson::LoadSignInSecret();
    } catch (...) {
        missing = Credentials::IsStoreMissing(std::current_exception());
    }
    if (self) self->SetStoreMessage(missing ? Credentials::StoreMissingMessage : QString());
    co_return !missing;
}

void ServiceSetupPage::SetStoreMessage(const QString& message)
{
    if (storeMessage_ == message) return;
    storeMessage_ = message;
    Q_EMIT storeMessageChanged();
}

void ServiceSetupPage::StoreMissing()
{
    _serviceSettings.reset();
    typedPassword_.clear();
    SetStoreMessage(Credentials::StoreMissingMessage);
    SetBusy(false);
    Tools::SimpleError(Credentials::StoreMissingMessage);
}

void ServiceSetupPage::SetBox(QString& box, const QString& value)
{
    if (box == value) return;
    box = value;
    Q_EMIT boxesChanged();
}

void ServiceSetupPage::SetBusy(bool busy)
{
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void ServiceSetupPage::HyperlinkButton_Click()
{
    if (cloudMode_) {
        cloudMode_ = false;
        tbTenant_.clear();
        tbUsername_.clear();
        tbPassword_.clear();
        Q_EMIT boxesChanged();
    } else {
        cloudMode_ = true;
    }
    Q_EMIT modeChanged();
}

void ServiceSetupPage::SetMultitenant(bool ticked)
{
    if (multitenant_ == ticked) return;
    multitenant_ = ticked;
    DisplayMultitenantSettings();
    Q_EMIT modeChanged();
}

void ServiceSetupPage::DisplayMultitenantSettings()
{
    if (multitenant_) return; // stkMultitenant shown, stkMicrosoftAzureID collapsed (QML binds)
    tbTenant_.clear();
    tbUsername_.clear();
    tbPassword_.clear();
    Q_EMIT boxesChanged();
}

void ServiceSetupPage::btnCheckEnv_Click()
{
    const QString tenantId = TrimSpaces(tbTenantId_);
    if (!OData::IsGuid(tenantId)) {
        Tools::SimpleError(TenantIdNotGuid);
        return;
    }
    QString address = Config::environmentsListUrl();
    address.replace(QStringLiteral("TENANTID"), QString::fromLatin1(QUrl::toPercentEncoding(tenantId)));
    const QUrl url(address, QUrl::StrictMode);
    const bool https = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (!url.isValid() || url.host().isEmpty()
        || !(https || (url.scheme() == QStringLiteral("http") && IsLoopbackHost(url.host()))))
        return;
    // The launch's outcome is not looked at.
    static_cast<void>(Platform::Launcher().OpenUrl(url));
}

void ServiceSetupPage::validate()
{
    if (busy_) return;
    Async::Start(Validation_Click());
}

std::optional<QString> ServiceSetupPage::CheckBoxes(const ServiceSettings& pending) const
{
    if (pending.OAuth) {
        if (!OData::IsGuid(pending.MicrosoftAzureID)) return TenantIdNotGuid;
    } else {
        if (!SecureAddress(pending.BaseUrl)) return UrlNotSecure;
        // Without a tenant the requests use a service-to-service token of that directory.
        if (pending.Tenant.isEmpty() && !OData::IsGuid(pending.MicrosoftAzureID)) return TenantIdNotGuid;
    }
    // The companies address as it will be requested (the cloud endpoint is a deployment setting).
    const QUrl companies(pending.CompanyUrl, QUrl::StrictMode);
    const bool https = companies.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (!companies.isValid() || companies.host().isEmpty()
        || !(https || (companies.scheme() == QStringLiteral("http") && IsLoopbackHost(companies.host()))))
        return UrlNotSecure;
    return std::nullopt;
}

QCoro::Task<void> ServiceSetupPage::DropPending()
{
    const auto pending = std::move(_serviceSettings);
    _serviceSettings.reset();
    if (pending && !pending->OAuth && !pending->Tenant.isEmpty()) {
        const QString id = pending->Id;
        co_await Credentials::Store().Remove(id);
    }
}

QCoro::Task<void> ServiceSetupPage::Validation_Click()
{
    if (busy_) co_return;
    // The page stays alive while the frame shows another page (the sign-out shows the home page).
    const auto self = shared_from_this();
    SetBusy(true);
    // Without a credential store nothing can be set up: neither the password nor the sign-in
    // secret that the first download hashes the salespeople's codes with could be kept.
    if (!co_await CredentialStoreAvailable()) {
        StoreMissing();
        co_return;
    }

    // 1. The cached service-to-service token belongs to the settings of before.
    Config::S2SToken.clear();
    Config::S2STokenValidity = QDateTime();

    // 2.-3. The pending settings, built from the boxes.
    auto pending = std::make_shared<ServiceSettings>();
    pending->OAuth = cloudMode_;
    pending->EnvironmentName = TrimSpaces(tbEnvName_);
    pending->Tenant = TrimSpaces(tbTenant_);
    if (cloudMode_) {
        pending->BaseUrl = DataProvider::saasBaseUrl();
        pending->MicrosoftAzureID = TrimSpaces(tbTenantId_);
    } else {
        QString base = TrimSpaces(tbUrlBasic_);
        if (base.endsWith(QLatin1Char('/'))) base.chop(1);
        pending->BaseUrl = base;
        pending->MicrosoftAzureID = TrimSpaces(tbMicrosoftAzureID_);
        pending->Username = tbUsername_;
    }
    pending->LastModification = Time::Clock().Now();
    const ServiceConnection connection = ToConnection(*pending);
    pending->CompanyUrl = DataProvider::BuildAddress(GetEnumName(OrvaneAPIs::companies), false, APIVersions::V1,
                                                     BCApplications::ziduvazodadezi, connection, QString());
    if (const auto refused = CheckBoxes(*pending)) {
        // Nothing was sent and nothing changed: the boxes stay as typed, to be corrected.
        SetBusy(false);
        Tools::SimpleError(*refused);
        co_return;
    }
    _serviceSettings = pending;
    if (!pending->OAuth && !pending->Tenant.isEmpty()) {
        // The sign-in of the companies read finds the password under the pending Id.
        const QString id = pending->Id;
        typedPassword_ = tbPassword_;
        const QString password = typedPassword_;
        std::exception_ptr failure;
        try {
            co_await Credentials::Store().Write(id, password);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && Credentials::IsStoreMissing(failure)) {
            StoreMissing();
            co_return;
        }
        if (failure) {
            _serviceSettings.reset();
            SetBusy(false);
            std::rethrow_exception(failure);
        }
    }

    // 5.-7. The companies of the new service, read into the master file; those stored before
    // come back when the read fails.
    Tools::DisplaySync(kCompaniesTitle, QString());
    const std::vector<CompanyCopy> before = CopyCompanies();
    Company::DeleteAll();
    auto cts = std::make_shared<CancellationSource>();
    std::vector<LabelledTask> read;
    read.push_back({QStringLiteral("Company.Read"),
                    ExtensionMethods::CancelOnFaulted(CompanySync::Read(nullptr, *pending, cts), cts)});
    const bool ok = co_await HandleTasks(std::move(read));

    if (!ok) {
        // 9. Nothing changed: the companies of before, nobody signed out, the register and the
        // background tasks as they were.
        RestoreCompanies(before);
        co_await DropPending();
        Tools::SimpleError(ConnectionFailed);
        SetBusy(false);
        Navigation().NavigateTo(Pages::ServiceSetupPage);
        co_return;
    }

    // 4. The connection is proved: everybody signed out, the register unselected, the
    // navigation bar collapsed and no background run until the new service is stored.
    Navigation().Disconect();
    CashRegister::Unselect();
    Navigation().HideNavigation();
    Config::UnregisterAllTasks();
    SetBusy(false);

    // 8. The company dialog, not awaited.
    Tools::HideSync();
    Async::Start(ShowCompanyDialog());
}

QCoro::Task<void> ServiceSetupPage::ShowCompanyDialog()
{
    const auto self = shared_from_this();
    const auto host = Tools::DialogHost();
    auto vm = std::make_shared<CompanySelectDialogVM>(self);
    ContentDialogRequest request{QUrl(QStringLiteral("qrc:/Till/Shell/CompanySelectDialog.qml")),
                                 ContentDialogTypes::company, vm};
    if (host) co_await host->ShowContentDialog(std::move(request));
    // The close button (or a dialog that could not be shown): back to a fresh set-up page.
    if (!vm->Picked()) GoBackToSetup();
}

INavigation& ServiceSetupPage::Navigation() const
{
    const auto navigation = navigation_.lock();
    if (!navigation) throw MissingServiceError("The navigation of the set-up page is gone");
    return *navigation;
}

void ServiceSetupPage::GoBackToSetup()
{
    Async::Start(DropPending());
    Navigation().NavigateTo(Pages::ServiceSetupPage);
    Navigation().HideNavigation();
}

QCoro::Task<void> ServiceSetupPage::SaveCompany(std::shared_ptr<Company> company)
{
    const auto self = shared_from_this();
    const auto pending = _serviceSettings;
    if (!company || !pending) co_return;
    SetBusy(true);

    // 1. The company dialog goes.
    if (const auto host = Tools::DialogHost())
        for (const auto& dialog : host->OpenDialogs())
            if (dialog->Kind() == ContentDialogTypes::company) dialog->Hide();

    // 2. The service stored: a service set up before with the same directory, companies address
    // and company becomes the current one again (its Id, and so its local data, stay);
    // otherwise the pending record is added.
    auto master = ORCRealmConfig::MasterRealm();
    std::shared_ptr<ServiceSettings> reused;
    master->Write([&] {
        using Store::Field;
        reused = master->All<ServiceSettings>()
                     .Where(Field(&ServiceSettings::MicrosoftAzureID) == pending->MicrosoftAzureID
                            && Field(&ServiceSettings::CompanyUrl) == pending->CompanyUrl
                            && Field(&ServiceSettings::Companyid) == company->Id)
                     .First();
        if (reused) {
            reused->LastModification = Time::Clock().Now();
            // The credentials just proved replace those of before.
            if (!pending->OAuth && !pending->Tenant.isEmpty()) reused->Username = pending->Username;
        } else {
            pending->Companyid = company->Id;
            master->Add(pending);
        }
    });
    _serviceSettings.reset();
    if (reused && !pending->OAuth && !pending->Tenant.isEmpty()) {
        const QString id = reused->Id;
        const QString password = typedPassword_;
        co_await Credentials::Store().Write(id, password);
        const QString pendingId = pending->Id;
        co_await Credentials::Store().Remove(pendingId);
    }

    // 3. The per-service file of the current service.
    ORCRealmConfig::ReopenRealm();

    // 4.-7. The first download.
    Tools::DisplaySync(Tools::Syncing, QString());
    bool downloaded = false;
    try {
        downloaded = co_await DownloadDatas();
    } catch (...) {
        // Shown by the application's error handler; the set-up can be run again.
        Async::ReportFailure(std::current_exception());
    }
    SetBusy(false);
    if (downloaded) {
        Config::RegisterAllUnregisteredTasks();
        // The installation's proposed receipt printer, when the preferences have none yet.
        if (const auto prefill = Services::Find<ServiceSetupPrefill>(); prefill && !prefill->PrinterUri.isEmpty()) {
            const auto preferences = OtherSettings::GetOtherSettings();
            if (preferences->POSTicketPrinterId.isEmpty()) {
                auto db = ORCRealmConfig::realm();
                db->Write([&] {
                    preferences->POSTicketPrinterId = prefill->PrinterUri;
                    preferences->PrintOnPOS = GetEnumName(PrinterTypes::ThermalPrinter);
                });
            }
        }
        Tools::HideSync();
        Navigation().DisplaySettingsPage();
    } else {
        // The service stays stored and current; the set-up can be run again.
        Tools::HideSync();
        Navigation().NavigateTo(Pages::ServiceSetupPage);
    }
}

QCoro::Task<bool> ServiceSetupPage::DownloadDatas()
{
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) throw MissingServiceSettingsException();
    const ServiceSettings service = *settings;
    const QString companyid = service.Companyid;

    // 1.-2. One $batch of the register data and the reference tables.
    BatchRequests batch;
    const auto get = [&](OrvaneAPIs api, const QString& options) {
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), api, options, companyid));
    };
    get(OrvaneAPIs::cashRegisters,
        QStringLiteral("?$expand=cashRegisterComments,cashRegisterPaymentMethods,"
                       "cashRegisterSalespeople,cashRegisterSalespersonPermissions"));
    get(OrvaneAPIs::countries, QString());
    get(OrvaneAPIs::salutationsv2, QString());
    get(OrvaneAPIs::itemReferences, QString());
    get(OrvaneAPIs::vatPostingSetup, QString());
    get(OrvaneAPIs::customerDiscountGroups, QString());
    get(OrvaneAPIs::customerPriceGroups, QString());
    get(OrvaneAPIs::cashRegisterPostingGroups, QString());
    get(OrvaneAPIs::postCodes, QString());
    get(OrvaneAPIs::genPostingSetup, QString());
    get(OrvaneAPIs::questionnaires, QStringLiteral("?$expand=questionnaireLines"));
    BatchHandlers handlers = RecordHandlers();
    if (!handlers.IsRegistered(OrvaneAPIs::questionnaires))
        handlers.Register(OrvaneAPIs::questionnaires, [](const QString&, const nlohmann::json&, const TreatArgs&) {});
    const std::shared_ptr<IProgressPopup> noPopup;
    const SubRequestObserver noObserver;
    if (!co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600, noObserver))
        co_return false;

    // 3. The stamp of the reads.
    const QString stamp = Time::Clock().Now().toString(QStringLiteral("yyyyMMddHHss"));

    // 4.-6. The loyalty data. Each read stores its pages with the stamp and, once complete,
    // removes what it did not bring again: a failed read leaves the records as they were.
    {
        std::vector<LabelledTask> loyalty;
        loyalty.push_back({QStringLiteral("LoyaltySetup.Read"), LoyaltySetupSync::Read(service, stamp)});
        loyalty.push_back({QStringLiteral("LoyaltyCustomer.Read"), LoyaltyCustomerSync::Read(service, stamp)});
        loyalty.push_back({QStringLiteral("LoyaltyItem.Read"),
                           LoyaltyItemSync::Read(service, stamp, QStringLiteral("$filter=payableInPoints eq true"))});
        co_await HandleTasks(std::move(loyalty));
        co_await LoyaltyItem::UpdateItemsPayableInPoints();
    }

    // 7.-8. The reason codes, the same way.
    {
        std::vector<LabelledTask> reasons;
        reasons.push_back({QStringLiteral("ReasonCode.Read"), ReasonCodeSync::Read(service, stamp)});
        co_await HandleTasks(std::move(reasons));
    }

    // 9.-10. The relations of items and prices.
    Tools::DisplaySync(kDependenciesTitle, QString());
    std::vector<LabelledTask> relations;
    relations.push_back({QStringLiteral("Item.UpdateSalesPriceSalesDiscountLineRelShp"),
                         Item::UpdateSalesPriceSalesDiscountLineRelShp()});
    co_return co_await HandleTasks(std::move(relations));
}

QCoro::Task<bool> ServiceSetupPage::HandleTasks(std::vector<LabelledTask> tasks)
{
    QString error;
    struct Outcome {
        std::optional<BaseResult> result;
        std::exception_ptr failure;
    };
    std::vector<Outcome> outcomes(tasks.size());
    // Every task runs already; each is awaited, so that all have ended before any is looked at.
    std::exception_ptr first;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        try {
            outcomes[i].result = co_await std::move(tasks[i].task);
        } catch (...) {
            outcomes[i].failure = std::current_exception();
            if (!first) first = outcomes[i].failure;
        }
    }
    if (first) {
        const QString message = ExceptionMessage(first);
        try {
            AppInsightsHelper::AITrackEvent(AIEvents::Exception, QString(), std::nullopt, message,
                                            QStringLiteral("ServiceSetupPage"), QStringLiteral("HandleTasks"));
        } catch (...) {
        }
        error = message + QStringLiteral("\n\n");
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& outcome = outcomes[i];
        if (outcome.failure && IsCancellation(outcome.failure)) {
            error += tasks[i].label + QStringLiteral(": Cancelled \n\n");
        } else if (outcome.failure) {
            error += tasks[i].label + QStringLiteral(":") + ExceptionMessage(outcome.failure) + QStringLiteral("\n\n");
        } else if (outcome.result && !outcome.result->success) {
            // A read that reports its failure in its result instead of throwing it.
            error += tasks[i].label + QStringLiteral(":") + outcome.result->error + QStringLiteral("\n\n");
        }
    }
    if (!error.trimmed().isEmpty()) {
        Tools::DetailedError(QStringLiteral("Une erreur est survenue"), error, QStringLiteral("Erreur"));
        co_return false;
    }
    co_return true;
}

void RegisterServiceSetupPage(ContentFrame& frame)
{
    frame.RegisterPage(Pages::ServiceSetupPage, QUrl(QStringLiteral("qrc:/Till/Shell/ServiceSetupPage.qml")),
                       [navigation = std::weak_ptr<INavigation>(Services::Current().Shared<INavigation>())](
                           const std::any&) -> std::shared_ptr<QObject> {
                           return std::make_shared<ServiceSetupPage>(navigation.lock());
                       });
}
