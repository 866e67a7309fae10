#pragma once
// Usage and failure events sent to the telemetry service. AppInsightsHelper is the only place
// that talks to the telemetry client; the client queues events in a local SQLite file and
// delivers them to the endpoint of the deployment settings.

#include "Context.h"
#include "EnumDescription.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

enum class AIEvents {
    Exception = 0,
    ApplicationOpened = 1,
    ApplicationLaunched = 2,
    ApplicationSuspended = 3,
    ApplicationClosed = 4,
    SynchronizationStarted = 5,
    SynchronizationFinished = 6,
    BackgroundSynchronizationStarted = 7,
    BackgroundSynchronizationFinished = 8,
    CompanySynchronizationStarted = 9,
    CompanySynchronizationFinished = 10,
    FeatureUsage = 11,
};

enum class AIFeatureUsages {
    None = 0,
    ContactViewNotes = 1,
    ContactAddNote = 2,
    ContactViewInvoices = 3,
    ContactViewQuestionnary = 4,
    ContactPrintInvoice = 5,
    ContactGoToBcInvoice = 6,
    ContactViewHistory = 7,
    ContactGoToBcSalesInvoices = 8,
    ContactGoToBcContact = 9,
    ContactGoToBcCustomer = 10,
    PaymentModuleApCaisseRs232 = 11,
    PaymentModuleApCaisseTcpIp = 12,
    ReceiptCancel = 13,
    ReceiptCreateReturn = 14,
    ReceiptCorrect = 15,
    CashRegisterPrintX = 16,
    CashRegisterPrintZ = 17,
};

TILL_ENUM_MEMBERS(AIEvents,
    {AIEvents::Exception, "Exception"},
    {AIEvents::ApplicationOpened, "ApplicationOpened"},
    {AIEvents::ApplicationLaunched, "ApplicationLaunched"},
    {AIEvents::ApplicationSuspended, "ApplicationSuspended"},
    {AIEvents::ApplicationClosed, "ApplicationClosed"},
    {AIEvents::SynchronizationStarted, "SynchronizationStarted"},
    {AIEvents::SynchronizationFinished, "SynchronizationFinished"},
    {AIEvents::BackgroundSynchronizationStarted, "BackgroundSynchronizationStarted"},
    {AIEvents::BackgroundSynchronizationFinished, "BackgroundSynchronizationFinished"},
    {AIEvents::CompanySynchronizationStarted, "CompanySynchronizationStarted"},
    {AIEvents::CompanySynchronizationFinished, "CompanySynchronizationFinished"},
    {AIEvents::FeatureUsage, "FeatureUsage"});

TILL_ENUM_MEMBERS(AIFeatureUsages,
    {AIFeatureUsages::None, "None", ""},
    {AIFeatureUsages::ContactViewNotes, "ContactViewNotes", "Contact.ViewNotes"},
    {AIFeatureUsages::ContactAddNote, "ContactAddNote", "Contact.AddNote"},
    {AIFeatureUsages::ContactViewInvoices, "ContactViewInvoices", "Contact.ViewInvoices"},
    {AIFeatureUsages::ContactViewQuestionnary, "ContactViewQuestionnary", "Contact.ViewQuestionnary"},
    {AIFeatureUsages::ContactPrintInvoice, "ContactPrintInvoice", "Contact.PrintInvoice"},
    {AIFeatureUsages::ContactGoToBcInvoice, "ContactGoToBcInvoice", "Contact.GoToBcInvoice"},
    {AIFeatureUsages::ContactViewHistory, "ContactViewHistory", "Contact.ViewHistory"},
    {AIFeatureUsages::ContactGoToBcSalesInvoices, "ContactGoToBcSalesInvoices", "Contact.GoToBcSalesInvoices"},
    {AIFeatureUsages::ContactGoToBcContact, "ContactGoToBcContact", "Contact.GoToBcContact"},
    {AIFeatureUsages::ContactGoToBcCustomer, "ContactGoToBcCustomer", "Contact.GoToBcCustomer"},
    {AIFeatureUsages::PaymentModuleApCaisseRs232, "PaymentModuleApCaisseRs232", "PaymentModule.ApCaisseRs232"},
    {AIFeatureUsages::PaymentModuleApCaisseTcpIp, "PaymentModuleApCaisseTcpIp", "PaymentModule.ApCaisseTcpIp"},
    {AIFeatureUsages::ReceiptCancel, "ReceiptCancel", "Receipt.Cancel"},
    {AIFeatureUsages::ReceiptCreateReturn, "ReceiptCreateReturn", "Receipt.CreateReturn"},
    {AIFeatureUsages::ReceiptCorrect, "ReceiptCorrect", "Receipt.Correct"},
    {AIFeatureUsages::CashRegisterPrintX, "CashRegisterPrintX", "CashRegister.PrintX"},
    {AIFeatureUsages::CashRegisterPrintZ, "CashRegisterPrintZ", "CashRegister.PrintZ"});

// One event: its name and its properties in the order they were added.
struct TelemetryEvent {
    QString name;
    std::vector<std::pair<QString, QString>> properties;
    QString Property(const QString& key) const;
};

// The identity of the Business Central company that every event carries, read from the
// effective service settings; nullopt when no service is set up.
struct TelemetryServiceIds {
    QString MicrosoftAzureID;
    QString EnvironmentName;
    QString Companyid;
};

class TelemetryUsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The telemetry client: events are appended to a bounded SQLite queue at once (from any thread)
// and sent in the background to the endpoint when an endpoint and a secret are configured.
class TelemetryClient {
public:
    virtual ~TelemetryClient() = default;
    virtual void TrackEvent(const TelemetryEvent& event) = 0;
};

namespace AppInsightsHelper {

// The client that events go to is the context's TelemetryClient (none: events are dropped).

// The company identity of the events, as a service of the context (the service settings).
using TelemetryIdentity = ServiceFunction<struct TelemetryIdentityTag, std::optional<TelemetryServiceIds>()>;

// Makes the queued telemetry client with the application secret of the deployment settings
// (usage events and crash reports) and starts its delivery; the composition root provides it
// to the context once at launch, before any event.
std::shared_ptr<TelemetryClient> AIStart();

// Sends one event with the five common properties and those of its kind. FeatureUsage with
// None fails with "FeatureUsage must be used with enum AIFeatureUsages != None".
void AITrackEvent(AIEvents aIEvents, const std::optional<QString>& stackTrace = std::nullopt,
                  const std::optional<QString>& previousState = std::nullopt,
                  const std::optional<QString>& message = std::nullopt,
                  const std::optional<QString>& className = std::nullopt,
                  const std::optional<QString>& functionName = std::nullopt,
                  AIFeatureUsages aIFeatureUsages = AIFeatureUsages::None);

} // namespace AppInsightsHelper
