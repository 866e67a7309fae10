// The item browser and the quote list through the real main window and the composition root,
// against the stand-in Business Central server with its sample company, as a salesperson goes:
// from the navigation bar the items browsed, searched and one's card opened (the launcher only
// records), then a quote made with a line, found in the quote list, opened again, and made a
// ticket; another quote sent from the list's waiting strip, printed through Business Central and
// deleted there and here, and a quote made in Business Central fetched. Pictures of the steps go
// into the build folder.
#include "CashRegisterReceiptHeader.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "DocumentSets.h"
#include "DraftListPageVM.h"
#include "DraftReceipt.h"
#include "ItemSets.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "PriceSets.h"
#include "RegisterSets.h"
#include "Services.h"
#include "TillDriver.h"

#include <QQuickItem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr const char* kItemCard =
    "https://businesscentral.dynamics.com/demo/Production?company=CRONUS&page=30&filter='No.' IS __ITEM_NO__";

class ItemsQuotesEndToEnd : public TillDriver {
protected:
    ItemsQuotesEndToEnd()
    {
        pictures = QStringLiteral("itemsquotes");
        nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture);
        fakebc::AddSampleItems(fixture);
        fakebc::AddSamplePrices(fixture);
        fakebc::AddSampleDocuments(fixture);
        // The registers know the web client's item card.
        for (auto& groups : fixture["entitySets"])
            for (auto& reg : groups["ziduvazodadezi"]["cashRegisters"]["value"]) reg["itemCardUrl"] = kItemCard;
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        Launch();
    }

    DraftListPageVM* QuoteList() const { return Services::Get<ContentFrame>().CurrentPage<DraftListPageVM>(); }
    // The grid's row of the quote of key `id` on the quote list; -1 when it is not listed.
    int RowOf(const QString& id) const
    {
        const auto* list = QuoteList();
        if (!list) return -1;
        const auto& rows = list->Rows().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->Id == id) return int(i);
        return -1;
    }
    bool SelectQuote(const QString& id)
    {
        if (!WaitUntil([&] { return RowOf(id) >= 0; })) return false;
        QQuickItem* cell = WaitFor(QStringLiteral("cell_%1_0").arg(RowOf(id)));
        if (!Click(cell)) return false;
        return WaitUntil([&] { return QuoteList() && !QuoteList()->SelectedTicketNo().isEmpty(); });
    }

    std::size_t ServerQuotes() const { return server.EntitySet(CompanyId(), "draftReceipts").size(); }
    // A new quote from the quote list with one line from the catalogue key, back on the list.
    QString MakeAQuote()
    {
        if (!Click(QStringLiteral("btnQuote"))) return {};
        if (!WaitUntil([this] { return Page() == Pages::DraftListPage; })) return {};
        if (!Click(QStringLiteral("btnNewQuote"))) return {};
        if (!WaitUntil([this] { return Page() == Pages::OrderPage && DraftReceipt::CurrentTicket(); })) return {};
        const auto quote = DraftReceipt::CurrentTicket();
        if (!Click(Key(QStringLiteral("Catalogue")))) return {};
        if (!WaitFor(QStringLiteral("tile0"))) return {};
        qml.Settle(500);
        if (!Click(QStringLiteral("tile0"))) return {};
        if (!WaitUntil([&] { return quote->SalesLines().size() == 1; })) return {};
        if (!Click(QStringLiteral("btnQuote"))) return {};
        if (!WaitUntil([this] { return Page() == Pages::DraftListPage; })) return {};
        return quote->Id;
    }

    // The register opened (OpenTheRegister), its quotes offered on the navigation bar.
    void OpenTheRegisterForQuotes()
    {
        OpenTheRegister();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Quotes); })) << State();
    }
};

} // namespace

TEST_F(ItemsQuotesEndToEnd, ItemsBrowsedThenAQuoteMadeFoundOpenedAndMadeATicket)
{
    OpenTheRegisterForQuotes();
    if (HasFatalFailure()) return;

    // The item browser from the navigation bar: the tiles, a search, a card.
    ASSERT_TRUE(Click(QStringLiteral("btnArticle"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ArticleStockPage; })) << State();
    ASSERT_NE(WaitFor(QStringLiteral("tile0")), nullptr) << State();
    Picture("01-items");
    const QString everything = Find(QStringLiteral("txtInformation"))->property("text").toString();
    Type(QStringLiteral("caf")); // the search box has the focus
    ASSERT_TRUE(WaitUntil([&] {
        QQuickItem* tile = Find(QStringLiteral("tile0"));
        QQuickItem* description = tile ? FindVisibleItem(tile, QStringLiteral("tileDescription")) : nullptr;
        return description && description->property("text").toString().startsWith(QStringLiteral("Café"))
            && Find(QStringLiteral("txtInformation"))->property("text").toString() != everything;
    })) << State();
    Picture("02-search");
    QQuickItem* number = FindVisibleItem(Find(QStringLiteral("tile0")), QStringLiteral("tileNo"));
    ASSERT_NE(number, nullptr);
    const QString itemNo = number->property("text").toString();
    ASSERT_TRUE(Click(QStringLiteral("tile0"))) << State();
    WaitUntil([&] { return !ctx.launcher->urls.empty(); });
    ASSERT_EQ(ctx.launcher->urls.size(), 1u) << State();
    const QUrl card = ctx.launcher->urls[0];
    EXPECT_EQ(card.scheme(), "https");
    EXPECT_EQ(card.host(), "businesscentral.dynamics.com");
    EXPECT_TRUE(card.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("IS%20%27%27") + itemNo + "%27%27"))
        << card.toString(QUrl::FullyEncoded).toStdString();

    // A new quote from the quote list, with a line from the catalogue key.
    ASSERT_TRUE(Click(QStringLiteral("btnQuote"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::DraftListPage; })) << State();
    Picture("03-quotes");
    ASSERT_TRUE(Click(QStringLiteral("btnNewQuote"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
    const auto quote = DraftReceipt::CurrentTicket();
    ASSERT_NE(quote, nullptr) << State();
    const QString quoteId = quote->Id;
    ASSERT_TRUE(Click(Key(QStringLiteral("Catalogue")))) << State();
    // Past the search's debounce, the tiles of every item.
    ASSERT_NE(WaitFor(QStringLiteral("tile0")), nullptr) << State();
    qml.Settle(500);
    ASSERT_TRUE(Click(QStringLiteral("tile0"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return quote->SalesLines().size() == 1; })) << State();
    Picture("04-quote-line");
    const QString lineItem = quote->SalesLines()[0]->Item()->No;

    // Found in the quote list, waiting to be sent, and opened again.
    ASSERT_TRUE(Click(QStringLiteral("btnQuote"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::DraftListPage; })) << State();
    ASSERT_TRUE(SelectQuote(quoteId)) << State();
    EXPECT_NE(Find(QStringLiteral("stkSync")), nullptr);
    Picture("05-quote-listed");
    ASSERT_TRUE(Click(QStringLiteral("OpenTicketButton"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
    ASSERT_NE(DraftReceipt::CurrentTicket(), nullptr);
    EXPECT_EQ(DraftReceipt::CurrentTicket()->Id, quoteId);

    // Made a ticket from the list: the ticket on the order screen with the quote's line.
    ASSERT_TRUE(Click(QStringLiteral("btnQuote"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::DraftListPage; })) << State();
    ASSERT_TRUE(SelectQuote(quoteId)) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnMakeReceipt"))) << State();
    ASSERT_TRUE(
        WaitUntil([this] { return Page() == Pages::OrderPage && CashRegisterReceiptHeader::CurrentTicket(); }, 20000))
        << State();
    const auto ticket = CashRegisterReceiptHeader::CurrentTicket();
    ASSERT_EQ(ticket->SalesLines().size(), 1u);
    EXPECT_EQ(ticket->SalesLines()[0]->Item()->No, lineItem);
    EXPECT_FALSE(ticket->Validated);
    EXPECT_EQ(DraftReceipt::CurrentTicket(), nullptr);
    EXPECT_FALSE(ORCRealmConfig::realm()->Find<DraftReceipt>(quoteId));
    Picture("06-ticket");
    EXPECT_TRUE(failures.empty()) << State();
}

TEST_F(ItemsQuotesEndToEnd, AQuoteSentPrintedAndDeletedFromTheList)
{
    OpenTheRegisterForQuotes();
    if (HasFatalFailure()) return;
    const std::size_t before = ServerQuotes();
    const QString localId = MakeAQuote();
    ASSERT_FALSE(localId.isEmpty()) << State();

    // Sent at once from the waiting strip: Business Central numbers it.
    ASSERT_TRUE(Click(QStringLiteral("btnSyncNow"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return ServerQuotes() == before + 1; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([&] { return !Find(QStringLiteral("stkSync")); }, 20000)) << State();
    const auto
        sent = ORCRealmConfig::realm()->All<DraftReceipt>().OrderByDescending(&DraftReceipt::DocumentDateTime).First();
    ASSERT_NE(sent, nullptr);
    EXPECT_FALSE(sent->toPost);
    EXPECT_NE(sent->No, sent->Id);
    const QString quoteId = sent->Id;
    Picture("07-sent");

    // Printed through Business Central: the options dialog, then its PDF opened.
    ASSERT_TRUE(SelectQuote(quoteId)) << State();
    ASSERT_TRUE(Click(QStringLiteral("PrintTicketButton"))) << State();
    QQuickItem* options = Popup(QStringLiteral("printDialog"));
    ASSERT_NE(options, nullptr) << State();
    Picture("08-print-options");
    ASSERT_TRUE(Click(FindVisibleItem(options, QStringLiteral("chbPrintInvoice")))) << State();
    ASSERT_TRUE(Click(FindVisibleItem(options, QStringLiteral("primaryButton")))) << State();
    ASSERT_TRUE(WaitUntil([&] { return ctx.launcher->files.size() == 1; }, 20000)) << State();
    EXPECT_TRUE(ctx.launcher->files[0].endsWith(QStringLiteral(".pdf")));
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::DraftListPage && NoDialogOpen(); }, 20000)) << State();

    // Deleted after "Oui": in Business Central first, then here.
    ASSERT_TRUE(SelectQuote(quoteId)) << State();
    ASSERT_TRUE(Click(QStringLiteral("DeleteTicketButton"))) << State();
    QQuickItem* question = Popup(QStringLiteral("confirmationDialog"));
    ASSERT_NE(question, nullptr) << State();
    EXPECT_EQ(FindVisibleItem(question, QStringLiteral("content"))->property("text").toString(),
              QStringLiteral("Êtes-vous sûr de vouloir supprimer ce devis ?"));
    Picture("09-delete");
    ASSERT_TRUE(Click(FindVisibleItem(question, QStringLiteral("primaryButton")))) << State();
    ASSERT_TRUE(WaitUntil([&] { return ServerQuotes() == before; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([&] { return RowOf(quoteId) < 0 && !ORCRealmConfig::realm()->Find<DraftReceipt>(quoteId); }))
        << State();
    EXPECT_FALSE(server.Find(CompanyId(), "draftReceipts", quoteId.toStdString()));

    // A quote made in Business Central meanwhile, fetched with "Actualiser".
    nlohmann::json made = server.EntitySet(CompanyId(), "draftReceipts").at(0);
    const std::string madeId = "5a5a5a5a-0000-4000-8000-000000000099";
    made["id"] = madeId;
    made["no"] = "DEV-C01-000099";
    server.Put(CompanyId(), "draftReceipts", made);
    ASSERT_TRUE(Click(QStringLiteral("UpdateList"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return RowOf(QString::fromStdString(madeId)) >= 0; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << State();
    Picture("10-fetched");
    EXPECT_TRUE(failures.empty()) << State();
}
