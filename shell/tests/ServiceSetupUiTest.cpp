// The service set-up page on the offscreen platform, driven through its objectNames against the
// stand-in server with the sample company: the address typed, the company picked in the company
// dialog, the first download watched, the settings page reached with the register data stored;
// then a wrong address: an error, and nothing changed. Pictures of the page and of the dialog
// are saved into the build folder for review.
#include "ServiceSetupTestSupport.h"

#include "CashRegister.h"
#include "Company.h"
#include "CredentialStore.h"
#include "DialogViewModels.h"
#include "MainPage.h"
#include "NotificationVM.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types `text` (ASCII) into the focused item of `window`.
void TypeText(QQuickWindow* window, const QString& text)
{
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

class ServiceSetupUiTest : public ::testing::Test {
protected:
    explicit ServiceSetupUiTest(std::shared_ptr<ICredentialStore> store = nullptr) : setup(sample, std::move(store))
    {
        setup.env.ctx->Provide<QmlDialogHost>(host);
        setup.env.ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        MainPage::NavigateTo(Pages::ServiceSetupPage);
        // The titles of the progress dialogs, as the layer lists them.
        QObject::connect(
            host->Dialogs(), &QAbstractItemModel::rowsInserted, host->Dialogs(),
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    const auto* dialog = host->Dialogs()->index(row).data(QmlDialogList::DialogRole).value<QObject*>();
                    const auto* shown = qobject_cast<const QmlDialog*>(dialog);
                    if (const auto* page = shown ? qobject_cast<ProgressDialogVM*>(shown->ViewModel()) : nullptr)
                        progressTitles.push_back(page->Title());
                }
            });
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/SetupTestWindow.qml"),
                     {{QStringLiteral("frame"), QVariant::fromValue(static_cast<QObject*>(setup.frame.get()))}}));
        if (window) window->resize(1366, 768);
    }
    ~ServiceSetupUiTest() override { setup.env.ctx->Provide<IDialogHost>(nullptr); }

    QQuickItem* Item(const QString& name)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = FindVisibleItem(window->contentItem(), name)) != nullptr; }, 3000);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Popups live in the window's overlay, under the window's root item too; they take longer.
    QQuickItem* PopupItem(const QString& name)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = FindVisibleItem(window->contentItem(), name)) != nullptr; }, 5000);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // A click, then a moment for what it starts.
    void Click(QQuickItem* item)
    {
        ::Click(item);
        qml.Settle(50);
    }
    void Type(const QString& box, const QString& text)
    {
        QQuickItem* field = Item(box);
        Click(field);
        ASSERT_TRUE(field->hasActiveFocus()) << box.toStdString();
        TypeText(window, text);
    }
    // Pictures of the window at the three screen sizes.
    void Picture(const char* name)
    {
        qml.SavePictures(window, QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR), QString::fromLatin1(name));
    }

    SampleServer sample;
    SetupEnvironment setup;
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
    std::vector<QString> progressTitles;
};

TEST_F(ServiceSetupUiTest, ANewcomerBindsTheTillAndAWrongAddressChangesNothing)
{
    ASSERT_NE(window, nullptr);
    Picture("service-setup-cloud");

    // The on-premises server of the sample, with the sample's user.
    Click(Item(QStringLiteral("lnkOnPremises")));
    Type(QStringLiteral("tbUrlBasic"), sample.OnPremBase() + "/");
    Click(Item(QStringLiteral("chkMultitenant")));
    Type(QStringLiteral("tbTenant"), QStringLiteral("default"));
    Type(QStringLiteral("tbUsername"), QStringLiteral("DEMO"));
    Type(QStringLiteral("tbPassword"), sample.Password());
    Picture("service-setup-filled");

    Click(Item(QStringLiteral("btnValidate")));
    QQuickItem* row = PopupItem(QStringLiteral("lvCompaniesRow0"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(setup.frame->PageName(), Pages::HomePage); // everybody signed out behind the dialog
    Picture("company-dialog");
    Click(row);

    // The first download under its progress dialog, then the settings page.
    ASSERT_TRUE(WaitUntil([this] { return setup.frame->PageName() == Pages::SettingsPage; }, 30000));
    EXPECT_EQ(progressTitles,
              (std::vector<QString>{QStringLiteral("Téléchargement des sociétés en cours"),
                                    QStringLiteral("Synchronisation en cours..."),
                                    QStringLiteral("Mise à jour des dépendances")}));
    const auto stored = ServiceSettings::GetServiceSettings();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->BaseUrl, sample.OnPremBase());
    EXPECT_EQ(stored->Tenant, "default");
    EXPECT_EQ(stored->Username, "DEMO");
    EXPECT_EQ(stored->Companyid, sample.CompanyId());
    EXPECT_EQ(setup.env.credentials->secrets.at(stored->Id), sample.Password());
    auto db = ORCRealmConfig::realm();
    EXPECT_EQ(db->All<CashRegister>().Count(), 2u);
    EXPECT_GT(db->All<SalesPerson>().Count(), 0u);
    EXPECT_GT(db->All<PaymentMethod>().Count(), 0u);
    EXPECT_EQ(setup.tasks->tasks.size(), 2u);
    EXPECT_TRUE(WaitUntil([this] { return host->OpenDialogs().empty(); }));
    Picture("settings-page");

    // A register in use, somebody signed in; then the set-up again with a wrong address.
    CashRegister::Select(db->All<CashRegister>().First());
    const auto person = db->All<SalesPerson>().First();
    SalesPerson::SetSelected(person->Id);
    const int unregistered = setup.tasks->unregistered;
    const std::size_t secrets = setup.env.credentials->secrets.size();
    MainPage::NavigateTo(Pages::ServiceSetupPage);
    Click(Item(QStringLiteral("lnkOnPremises")));
    QQuickItem* address = Item(QStringLiteral("tbUrlBasic"));
    Click(address);
    QTest::keySequence(window, QKeySequence::SelectAll);
    TypeText(window, QStringLiteral("http://127.0.0.1:1/BC"));
    Click(Item(QStringLiteral("chkMultitenant")));
    Type(QStringLiteral("tbTenant"), QStringLiteral("default"));
    Type(QStringLiteral("tbUsername"), QStringLiteral("DEMO"));
    Type(QStringLiteral("tbPassword"), sample.Password());
    Click(Item(QStringLiteral("btnValidate")));

    ASSERT_TRUE(WaitUntil(
        [this] {
            return host->MainNotification()
                && host->MainNotification()->Content() == ServiceSetupPage::ConnectionFailed;
        },
        20000))
        << (host->MainNotification() ? host->MainNotification()->Content().toStdString() : "no notification");
    Picture("service-setup-error");
    EXPECT_EQ(setup.frame->PageName(), Pages::ServiceSetupPage);
    auto master = ORCRealmConfig::MasterRealm();
    EXPECT_EQ(master->All<ServiceSettings>().Count(), 1u);
    EXPECT_EQ(ServiceSettings::GetServiceSettings(master)->Id, stored->Id);
    EXPECT_EQ(master->All<Company>().Count(), 1u);
    EXPECT_TRUE(CashRegister::IsSelected());
    ASSERT_NE(SalesPerson::GetConnectedSalesPerson(), nullptr);
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Id, person->Id);
    EXPECT_EQ(setup.tasks->tasks.size(), 2u);
    EXPECT_EQ(setup.tasks->unregistered, unregistered);
    EXPECT_EQ(setup.env.credentials->secrets.size(), secrets); // the stored service's password only

    for (const QString& warning : qml.Warnings()) ADD_FAILURE() << warning.toStdString();
}

// Started outside a desktop session: the page tells, above its boxes, that no credential store
// answers and what to install.
class ServiceSetupWithoutStoreUiTest : public ServiceSetupUiTest {
protected:
    ServiceSetupWithoutStoreUiTest() : ServiceSetupUiTest(std::make_shared<UnavailableCredentialStore>()) {}
};

TEST_F(ServiceSetupWithoutStoreUiTest, ThePageSaysThatNoCredentialStoreAnswers)
{
    ASSERT_NE(window, nullptr);
    QQuickItem* message = Item(QStringLiteral("txtStoreMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("text").toString(), Credentials::StoreMissingMessage);
    Picture("service-setup-no-store");
    EXPECT_TRUE(host->OpenDialogs().empty());
    for (const QString& warning : qml.Warnings()) ADD_FAILURE() << warning.toStdString();
}

} // namespace
