/*
 * Describes the three loyalty records to the store and answers the till's questions about paying
 * with points. The presence of a set-up record is the switch: UpdateItemsPayableInPoints tests it
 * before it copies flags from the downloaded loyalty items to the items. The LoyaltyLimits methods
 * read no store; they calculate only from amounts already filled in and the arguments given.
 */
#include "Loyalty.h"

#include "CashRegisterEntries.h"
#include "Config.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "Telemetry.h"

#include <algorithm>
#include <functional>
#include <vector>

using Store::Field;

// The description is built on the first call and the same static object is returned afterwards.
// The key is the customer number, which GetLoyaltyCustomer searches by.
const Store::ClassInfo& LoyaltyCustomer::Class()
{
    using C = LoyaltyCustomer;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("LoyaltyCustomer")
        .Key(&C::no, "no", "no")
        .Field(&C::loyaltyPoints, "loyaltyPoints", "loyaltyPoints")
        .Field(&C::loyaltyMaxPayableAmount, "loyaltyMaxPayableAmount", "loyaltyMaxPayableAmount")
        .Field(&C::membershipDate, "membershipDate", "membershipDate")
        .Field(&C::membershipExpirationDate, "membershipExpirationDate", "membershipExpirationDate")
        .Field(&C::membershipLevelCode, "membershipLevelCode", "membershipLevelCode")
        .Field(&C::membershipProgramCode, "membershipProgramCode", "membershipProgramCode")
        .Field(&C::membershipSalespersonCode, "membershipSalespersonCode", "membershipSalespersonCode")
        .Local(&C::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

// The key is the id that UpdateItemsPayableInPoints compares with Item::Id, not with the item's
// No.
const Store::ClassInfo& LoyaltyItem::Class()
{
    using C = LoyaltyItem;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("LoyaltyItem")
        .Key(&C::id, "id", "id")
        .Field(&C::calculatePoints, "calculatePoints", "calculatePoints")
        .Field(&C::payableInPoints, "payableInPoints", "payableInPoints")
        .Local(&C::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& LoyaltySetup::Class()
{
    using C = LoyaltySetup;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("LoyaltySetup")
        .Key(&C::id, "id", "id")
        .Field(&C::loyaltyPaymentMethodCode, "loyaltyPaymentMethodCode", "loyaltyPaymentMethodCode")
        .Local(&C::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<LoyaltyCustomer> LoyaltyCustomer::GetLoyaltyCustomer(const QString& customerNo)
{
    // Without this test, an account stored under an empty number would be found for a customer
    // without a number.
    if (customerNo.isEmpty()) return nullptr;
    return ORCRealmConfig::realm()->All<LoyaltyCustomer>().Where(Field(&LoyaltyCustomer::no) == customerNo).First();
}

QCoro::Task<std::optional<BaseResult>> LoyaltyItem::UpdateItemsPayableInPoints()
{
    // Tested before any write begins. The empty optional lets a caller tell "not enabled" from a
    // failed copy, which returns a result with false and a message.
    if (!LoyaltySetup::IsLoyaltyEnabled()) co_return std::nullopt;
    std::exception_ptr failure;
    try {
        auto db = ORCRealmConfig::realm();
        // The body works only through the handle passed to it, since it runs on the worker thread.
        // The named local lives in the coroutine frame until the awaited write has ended.
        const std::function<void(Store::Database&)> body = [](Store::Database& worker) {
            // A loyalty item whose id matches no item changes nothing.
            for (const auto& loyaltyItem : worker.All<LoyaltyItem>().ToList())
                for (const auto& item : worker.All<Item>().Where(Field(&Item::Id) == loyaltyItem->id).ToList())
                    item->PayableInPoints = loyaltyItem->payableInPoints;
        };
        co_await db->WriteOnWorker(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return BaseResult{true, QString()};
    // The short message goes to both the event and the result; the deep text goes to the event
    // only.
    const QString message = Config::MessageOf(failure);
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, Config::ReadDeepException(failure), std::nullopt, message,
                                    QStringLiteral("LoyaltyItem"), QStringLiteral("UpdateItemsPayableInPoints"));
    co_return BaseResult{false, message};
}

QCoro::Task<void> LoyaltySetup::DeleteAll()
{
    co_await DeleteAllRecords<LoyaltySetup>(ORCRealmConfig::realm());
}

bool LoyaltySetup::IsLoyaltyEnabled()
{
    return ORCRealmConfig::realm()->All<LoyaltySetup>().Count() > 0;
}

std::optional<QString> LoyaltySetup::GetPaymentMethodCodePoints()
{
    const auto setup = ORCRealmConfig::realm()->All<LoyaltySetup>().First();
    if (!setup) return std::nullopt;
    // A set-up record without a code still gives a value, so the text has to be tested as well as
    // the optional.
    return setup->loyaltyPaymentMethodCode;
}

double LoyaltyLimits::MaxAmount() const
{
    // With 30 payable and 12.5 left to the customer the answer is 12.5. Both amounts already have
    // the points paid taken off, so pointsPaid must not be subtracted again.
    return std::min(payableAmountInclVAT, customerMaxAmount);
}

bool LoyaltyLimits::MayPayInPoints(double totalAmountInclVAT) const
{
    // All four conditions must hold; a ticket whose total is zero or negative is not offered the
    // method.
    return !pointsMethodCode.isEmpty() && customerMaxAmount > 0 && totalAmountInclVAT > 0 && payableAmountInclVAT > 0;
}

LoyaltyLimits::Payment LoyaltyLimits::PointsPayment(double typed) const
{
    // customerMaxAmount is the customer's payable maximum less what the ticket paid in points.
    if (customerMaxAmount <= 0) return {Refusal::InsufficientPoints, 0};
    // Tested after the customer's amount, so when both are used up the refusal is
    // InsufficientPoints.
    if (payableAmountInclVAT <= 0) return {Refusal::NothingPayable, 0};
    // A customer amount of 12.5, a typed 20 and a payable 30 give a payment of 12.5: too high an
    // entry is reduced, not refused.
    return {Refusal::None, std::min({customerMaxAmount, typed, payableAmountInclVAT})};
}
