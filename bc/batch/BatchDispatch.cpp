#include "BatchDispatch.h"

namespace {

// What the handler of each set receives after the method and the body.
struct Shape {
    bool handled = false;
    bool stamp = false;
    bool localKey = false;
    bool interactive = false;
    bool quoteId = false;
};

constexpr Shape Stamp{true, true};
constexpr Shape None{true};
constexpr Shape Ignored{};

Shape ShapeOf(OrvaneAPIs api)
{
    switch (api) {
    case OrvaneAPIs::cashRegisters: return Stamp;
    case OrvaneAPIs::items: return {true, true, false, true};
    case OrvaneAPIs::itemReferences: return Stamp;
    case OrvaneAPIs::receipts: return Stamp;
    case OrvaneAPIs::receiptInvoices: return Stamp;
    case OrvaneAPIs::cashRegisterEntries: return {true, true, true};
    case OrvaneAPIs::countries: return Stamp;
    case OrvaneAPIs::postCodes: return Stamp;
    case OrvaneAPIs::salutationsv2: return Stamp;
    case OrvaneAPIs::priceListLines: return Stamp;
    case OrvaneAPIs::vatPostingSetup: return Stamp;
    case OrvaneAPIs::contacts: return {true, true, true, true};
    case OrvaneAPIs::cashRegisterPostingGroups: return Stamp;
    case OrvaneAPIs::customerDiscountGroups: return Stamp;
    case OrvaneAPIs::customerPriceGroups: return Stamp;
    case OrvaneAPIs::closingReceipts: return None;
    case OrvaneAPIs::contactNotes: return {true, false, true};
    case OrvaneAPIs::genPostingSetup: return Stamp;
    case OrvaneAPIs::reasonCodes: return Stamp;
    case OrvaneAPIs::questionnaires: return None;
    case OrvaneAPIs::draftReceipts: return {true, true, true, false, true};
    case OrvaneAPIs::draftReceiptLines: return None;
    case OrvaneAPIs::draftReceiptPrint: return Stamp;
    case OrvaneAPIs::cashRegisterSalespeople:
    case OrvaneAPIs::cashRegisterPaymentMethods:
    case OrvaneAPIs::receiptLines:
    case OrvaneAPIs::cashRegisterComments:
    case OrvaneAPIs::companies:
    case OrvaneAPIs::invoices:
    case OrvaneAPIs::questionnaireLines:
    case OrvaneAPIs::contactProfileAnswers:
    case OrvaneAPIs::customAction: return Ignored;
    }
    return Ignored;
}

int Index(OrvaneAPIs api)
{
    const int i = static_cast<int>(api);
    if (i < 0 || i >= OrvaneAPIsCount) throw std::invalid_argument("unknown entity set " + std::to_string(i));
    return i;
}

} // namespace

void BatchHandlers::Register(const QString& entitySet, TreatResponseHandler handler, PurgeHandler purge)
{
    const auto api = ParseEnumName<OrvaneAPIs>(entitySet);
    if (!api) throw std::invalid_argument("unknown entity set " + entitySet.toStdString());
    Register(*api, std::move(handler), std::move(purge));
}

void BatchHandlers::Register(OrvaneAPIs api, TreatResponseHandler handler, PurgeHandler purge)
{
    const int i = Index(api);
    const std::string name = GetEnumName(api).toStdString();
    if (!ShapeOf(api).handled) throw std::invalid_argument("the answers of " + name + " are not handled");
    if (purge && !HasPurge(api)) throw std::invalid_argument("no purge is defined for " + name);
    table_[i] = Registration{std::move(handler), std::move(purge), {}};
}

bool BatchHandlers::HasPurge(OrvaneAPIs api)
{
    return api == OrvaneAPIs::salutationsv2 || api == OrvaneAPIs::priceListLines || api == OrvaneAPIs::draftReceipts;
}

bool BatchHandlers::HasReplyHandler(OrvaneAPIs api)
{
    return ShapeOf(api).handled;
}

bool BatchHandlers::IsRegistered(OrvaneAPIs api) const
{
    return static_cast<bool>(table_[Index(api)].handler);
}

void BatchHandlers::SetDecoder(OrvaneAPIs api, PageDecoder decoder)
{
    Registration& registration = table_[Index(api)];
    if (!registration.handler)
        throw std::invalid_argument("no reply handler is registered for " + GetEnumName(api).toStdString());
    registration.decoder = std::move(decoder);
}

PageDecoder BatchHandlers::Decoder(OrvaneAPIs api) const
{
    return table_[Index(api)].decoder;
}

void BatchHandlers::Dispatch(OrvaneAPIs api, const QString& method, const nlohmann::json& body, const QString& stamp,
                             const QString& localKey, bool throwexception, DecodedPage* decoded) const
{
    const Shape shape = ShapeOf(api);
    const QString name = GetEnumName(api);
    if (!shape.handled) {
        if (throwexception)
            throw BatchDispatchError(
                QStringLiteral("ParseBatchResponse: error: Unhandled type %1").arg(name).toStdString());
        return;
    }
    const TreatResponseHandler& handler = table_[Index(api)].handler;
    if (!handler)
        throw BatchDispatchError(
            QStringLiteral("ParseBatchResponse: error: no reply handler registered for %1").arg(name).toStdString());
    QString newQuoteId;
    TreatArgs args;
    if (shape.stamp) args.stamp = stamp;
    if (shape.localKey) args.localKey = localKey;
    if (shape.interactive) args.throwexception = throwexception;
    if (shape.quoteId) args.newQuoteId = &newQuoteId;
    args.decoded = decoded;
    handler(method, body, args);
}

void BatchHandlers::Purge(OrvaneAPIs api, const QString& lastsync) const
{
    if (const PurgeHandler& purge = table_[Index(api)].purge) purge(lastsync);
}
