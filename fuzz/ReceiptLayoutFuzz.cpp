// A print layout of any content applied to a stored ticket with an item line, a comment, a
// sub-total, a document discount and a payment: either printable lines or a layout error.
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Context.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "RcptLayoutTransform.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The harness's own context: a temporary data folder holding the store file of the ticket.
struct Fixture {
    // Members are built in this order and destroyed in reverse, so the folder is removed only
    // after the ticket, the installation and the context have gone.
    QTemporaryDir folder;
    std::shared_ptr<Context> context = std::make_shared<Context>();
    Services::Installation installation{context};
    std::shared_ptr<CashRegisterReceiptHeader> ticket;

    Fixture()
    {
        if (!folder.isValid()) std::abort();
        // The data location is provided before the store is asked for below, so that the store
        // file goes into the temporary folder.
        context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
        auto db = ORCRealmConfig::realm();
        db->Write([&] {
            auto item = std::make_shared<Item>();
            item->Id = QStringLiteral("i1");
            item->No = QStringLiteral("1000");
            item->Description = QStringLiteral("Confiture abricots 370 g.");
            item->CustomFieldsPayload = QStringLiteral(R"([{"name":"origine","caption":"Origine","value":"Drôme"}])");
            // Add returns the object to use from here on: the receipt line below refers to that
            // one, and the ticket is replaced in the same way.
            item = db->Add(item);
            ticket = std::make_shared<CashRegisterReceiptHeader>();
            ticket->No = QStringLiteral("T000042");
            ticket->DiscountType = 1;
            ticket->DiscountValue = 10;
            ticket = db->Add(ticket);
            const char* types[] = {"Item", "Comment", "Sub-total"};
            int number = 0;
            for (const char* type : types) {
                auto line = std::dynamic_pointer_cast<CashRegisterReceiptLine>(ticket->CreateLine());
                // The lines are numbered 10000, 20000 and 30000.
                line->LineNo = ++number * 10000;
                line->Type = QString::fromUtf8(type);
                line->Description = QStringLiteral("Un commentaire assez long pour tenir sur plusieurs lignes");
                // Only the first line, of type "Item", gets an article, a price and a discount.
                // The comment and the sub-total keep their default amounts.
                if (number == 1) {
                    line->Item = item;
                    line->Quantity = 2;
                    line->UnitPrice = 3.5;
                    line->VATPourcentage = 5.5;
                    line->DiscountType = 1;
                    line->DiscountValue = 5;
                }
                ticket->AddReceiptLine(line);
            }
            auto entry = std::make_shared<CashRegisterEntries>();
            entry->Id = QStringLiteral("e1");
            // The payment is tied to the ticket by its number alone, so both must carry the same
            // text.
            entry->receiptNo = ticket->No;
            entry->Amount = 6.65;
            entry->EntryType = QStringLiteral("Payment");
            entry->Payment_Method_Code = QStringLiteral("ESP");
            db->Add(entry);
        });
        // The amounts are computed last, once the lines, the discounts and the payment are stored.
        ticket->UpdateAmounts();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the whole process: later inputs reuse the same ticket
    // instead of opening a store each time.
    static Fixture fixture;
    const QString layout = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The layout may be refused when it is read or when it is applied, so both steps are inside
    // the try. An exception of another type leaves the function and ends the run as a failure.
    try {
        const RcptLayoutTransform transform(layout, QStringLiteral("C1"));
        (void)transform.Transform(*fixture.ticket);
    } catch (const RcptLayoutError&) {
    }
    return 0;
}
