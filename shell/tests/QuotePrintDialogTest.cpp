// The quote print flow's options dialog: the print and send options in quote mode shown through
// the dialog layer; the boxes confirmed come back in the dialog's order, a cancel or a close
// gives none.
#include "QuotePrintDialog.h"

#include "CashRegister.h"
#include "DraftReceipt.h"
#include "FakeDialogHost.h"
#include "PrintDialogVM.h"
#include "RecordSupport.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"

namespace {

// Shows the quote print options dialog through a fake dialog host and compares the options its
// task returns with the boxes ticked. SetUp puts the host into the fixture's context and stores a
// register, a contact and a quote linked to that contact. Run shows the dialog for that quote,
// hands its view model to the test's callback, closes the dialog with the result the callback
// gives, then collects the task's options. One test may call Run several times, as the host keeps
// a list of what it was shown.
class QuotePrintDialogTest : public StoreTest {
protected:
    void SetUp() override
    {
        ctx->Provide<IDialogHost>(host);
        auto db = ORCRealmConfig::realm();
        db->Write([&] {
            auto reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->IsSelect = true;
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            db->Add(reg);
            auto contact = std::make_shared<Contact>();
            contact->Id = NewGuid();
            contact->No = QStringLiteral("CT1");
            contact->Name = QStringLiteral("Boulangerie Durand");
            contact->EMail = QStringLiteral("achats@durand.fr");
            contact = db->Add(contact);
            auto quote = std::make_shared<DraftReceipt>();
            quote->No = QStringLiteral("DEV-C01-000001");
            quote->Contact = contact;
            db->Add(quote);
        });
    }

    // Shows the dialog for the quote, lets `answer` act on its view model and close it.
    std::vector<QuotePrintOption> Run(const std::function<ContentDialogResult(PrintDialogVM&)>& answer)
    {
        QuotePrintDialog dialog;
        const std::size_t before = host->shown.size();
        // Held without waiting for it: the dialog has no answer yet, so RunTask comes only after
        // Close. The count is compared with the one taken before, since earlier calls in the same
        // test have already added to the list.
        auto shown = dialog.Show(QStringLiteral("DEV-C01-000001"));
        EXPECT_EQ(host->shown.size(), before + 1);
        const auto open = host->shown.back();
        EXPECT_EQ(open->Kind(), ContentDialogTypes::printing);
        EXPECT_EQ(open->request.source, PrintDialogVM::Source());
        auto* vm = qobject_cast<PrintDialogVM*>(open->request.viewModel.get());
        EXPECT_NE(vm, nullptr);
        EXPECT_EQ(vm->Title(), "Imprimer / envoyer le devis");
        open->Close(answer(*vm));
        return RunTask(std::move(shown));
    }

    std::shared_ptr<FakeDialogHost> host = std::make_shared<FakeDialogHost>();
};

TEST_F(QuotePrintDialogTest, TheOptionsConfirmedComeBackInTheDialogsOrder)
{
    using Q = QuotePrintOption;
    struct Case {
        bool print, mail;
        std::vector<Q> expected;
    };
    // All four combinations of the two boxes. With {true, true} the e-mail box is set first and
    // the print box second, yet PrintInvoice is expected first.
    for (const Case& c : std::vector<Case>{{true, true, {Q::PrintInvoice, Q::SendByEmailInvoice}},
                                           {false, true, {Q::SendByEmailInvoice}},
                                           {true, false, {Q::PrintInvoice}},
                                           {false, false, {}}}) {
        const auto options = Run([&](PrintDialogVM& vm) {
            // The e-mail first: the order is the dialog's, not the taps'.
            vm.SetChecked(vm.SendByMailInvoice(), c.mail);
            vm.SetChecked(vm.PrintInvoice(), c.print);
            vm.confirm();
            return ContentDialogResult::Primary;
        });
        EXPECT_EQ(options, c.expected);
    }
}

TEST_F(QuotePrintDialogTest, ACancelOrACloseGivesNoOption)
{
    for (const auto result : {ContentDialogResult::Secondary, ContentDialogResult::None}) {
        const auto options = Run([&](PrintDialogVM& vm) {
            // A box is ticked before leaving, so an empty list shows that the ticks were dropped,
            // not that there were none.
            vm.SetChecked(vm.PrintInvoice(), true);
            // Secondary goes through the view model's cancel as well; None is a plain close with
            // no call on the view model.
            if (result == ContentDialogResult::Secondary) vm.cancel();
            return result;
        });
        EXPECT_TRUE(options.empty());
    }
}

} // namespace
