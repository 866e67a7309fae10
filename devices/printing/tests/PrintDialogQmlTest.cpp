// The print and send options dialog on the offscreen platform, opened through the shell's
// dialog host and layer as the screens open it; its picture is saved for review.
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "PrintDialogVM.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "RecordSupport.h"
#include "ReferenceTables.h"
#include "StoreTestFixture.h"

#include <QDir>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Both QML modules are static plugins: unless they are imported here by name, the engine cannot
// find their types and files at run time.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)

namespace {

// Looks through the whole subtree by objectName, so a name has to be unique below `root`. A null
// root gives null as well, and either miss is reported with the name that was asked for.
QQuickItem* Part(QObject* root, const char* name)
{
    auto* part = root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// The directory is created first because saving an image does not create it; one that already
// exists is no error.
void SavePicture(QQuickWindow* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(PRINTING_PICTURE_DIR));
    EXPECT_TRUE(window->grabWindow().save(QStringLiteral(PRINTING_PICTURE_DIR "/") + name));
}

class PrintDialogQml : public StoreTest {};

// Follows one dialog from the store to its result: the view model reads the stored ticket, the
// host shows it in a real window, clicks change the boxes, and the primary button ends both the
// dialog and the task that the host returned.
TEST_F(PrintDialogQml, OpensWithoutWarningsAndConfirmsTheTappedBoxes)
{
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        auto reg = std::make_shared<CashRegister>();
        reg->Id = QStringLiteral("r1");
        reg->Code = QStringLiteral("C1");
        reg->IsSelect = true;
        reg->defaultContactNo = QStringLiteral("COMPTOIR");
        reg->printReceiptLayout = QStringLiteral(R"({"sections":[]})");
        reg->defaultPrintReceipt = true;
        // The customer below is a French company without RegistrationNumber, so this one
        // requirement is enough to have the invoice refused.
        reg->InvoiceMandatoryFieldCompanyRegistrationNumber = true;
        db->Add(reg);
        auto salutation = std::make_shared<Salutation>();
        salutation->Id = NewGuid();
        salutation->Code = QStringLiteral("STE");
        salutation->CustomerType = QStringLiteral("Company");
        db->Add(salutation);
        auto customer = std::make_shared<Contact>();
        customer->Id = NewGuid();
        customer->No = QStringLiteral("CT1");
        customer->SalutationCode = QStringLiteral("STE");
        customer->Name = QStringLiteral("Boulangerie Durand");
        customer->CountryRegionCode = QStringLiteral("FR");
        customer->EMail = QStringLiteral("achats@durand.fr");
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->No = QStringLiteral("T000042");
        ticket->Contact = db->Add(customer);
        db->Add(ticket);
    });

    auto host = std::make_shared<QmlDialogHost>(nullptr);
    // One host is provided under its own type and under the interface, so a dialog opened through
    // either is in the same OpenDialogs list.
    ctx->Provide<QmlDialogHost>(host);
    ctx->Provide<IDialogHost>(host);
    QmlTestHelper qml;
    qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    QObject* root = qml.Load(QUrl::fromLocalFile(PRINTING_TEST_QML_DIR "/PrintTestWindow.qml"));
    ASSERT_NE(root, nullptr) << qml.Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root);
    ASSERT_NE(window, nullptr);

    auto vm = std::make_shared<PrintDialogVM>(QStringLiteral("T000042"), PrintDialogVM::DocumentKind::Ticket, true);
    std::vector<PrintingOptions> chosen;
    QObject::connect(vm.get(), &PrintDialogVM::printDialogConfirmResult,
                     [&](const PrintDialogConfirmResultEventArgs& args) { chosen = args.printingOptions; });
    // The task is kept, not awaited: only the clicks below can answer the dialog, so waiting for
    // it here would never end. RunTask collects its result afterwards.
    auto shown = host->ShowContentDialog({PrintDialogVM::Source(), ContentDialogTypes::printing, vm});
    // The host's list and the popup on screen are separate, so both are waited for. A timeout is
    // not checked here; the assertions that follow report it with the QML warnings.
    WaitUntil([&] { return host->OpenDialogs().size() == 1u && FindOpenPopup(root, "printDialog"); });
    ASSERT_EQ(host->OpenDialogs().size(), 1u) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(host->OpenDialogs()[0]->Kind(), ContentDialogTypes::printing);
    QObject* dialog = root->findChild<QObject*>(QStringLiteral("printDialog"));
    ASSERT_NE(dialog, nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(dialog->property("title").toString(), "Imprimer le ticket");

    // The SIREN is missing: the invoice boxes are disabled and say why.
    EXPECT_FALSE(Part(dialog, "chbPrintInvoice")->isEnabled());
    EXPECT_TRUE(Part(dialog, "CannotSendInvoiceMsg")->isVisible());
    EXPECT_TRUE(Part(dialog, "chbPrintReceipt")->property("checked").toBool());
    EXPECT_TRUE(Part(dialog, "chbDoNotPrint")->isVisible());
    SavePicture(window, QStringLiteral("print-dialog.png"));

    // Tapping the e-mail box checks it; tapping the invoice box does nothing.
    Click(Part(dialog, "chbSendByMailReceipt"));
    // A disabled item takes no mouse input, so this click must leave the view model as it was.
    Click(Part(dialog, "chbPrintInvoice"));
    EXPECT_TRUE(vm->SendByMailReceipt()->Checked());
    EXPECT_FALSE(vm->PrintInvoice()->Checked());
    EXPECT_TRUE(Part(dialog, "chbSendByMailReceipt")->property("checked").toBool());
    SavePicture(window, QStringLiteral("print-dialog-email.png"));

    Click(Part(dialog, "primaryButton"));
    EXPECT_EQ(RunTask(std::move(shown)), ContentDialogResult::Primary);
    // The receipt comes from defaultPrintReceipt and the e-mail from the tap; the invoice was
    // never checked.
    EXPECT_EQ(chosen,
              (std::vector<PrintingOptions>{PrintingOptions::PrintTicket, PrintingOptions::SendByEmailReceipt}));
    EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(root); }));
    // Read last, so that warnings raised while opening, clicking and closing all count.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
