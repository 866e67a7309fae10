// The order screen on the offscreen platform with the window's dialog layer: an item key, a
// scan (characters then Enter), a search and a tile, a comment, through objectNames; pictures of
// the grid, the tiles and the dialogs at the three screen sizes go into the build folder.
#include "OrderTestFixture.h"

#include "BarCodeDialogVM.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "ReceiptPageVM.h"
#include "ShowArticles.h"
#include "ToolsFormat.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

// Types `text` (ASCII) into the window, key by key, as a keyboard or a scanner does.
void TypeKeys(QWindow* window, const char* text)
{
    for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}

QString SmallPicture()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor("#FFD54F"));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 32, 32);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class OrderPageQmlTest : public OrderTest {
protected:
    OrderPageQmlTest()
    {
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        db->Write([&] {
            const QString layout = QString::fromUtf8(kLayout).replace(
                R"({"type": "addComment", "description": "Commentaire", "left": 1, "top": 0})",
                QStringLiteral(R"({"type": "addComment", "description": "Commentaire", "left": 1, "top": 0,
                    "backgroundColor": "#1565C0", "fontColor": "#FFFFFF", "fontSize": 18, "image": "%1"})")
                    .arg(SmallPicture()));
            reg->receiptKeyLayout = layout;
            for (int i = 0; i < 14; ++i)
                AddItem(qPrintable(QStringLiteral("k%1").arg(i)),
                        qPrintable(QStringLiteral("8%1").arg(i, 3, 10, QChar('0'))),
                        qPrintable(QStringLiteral("Coca-Cola édition %1").arg(i + 1)), 2 + i * 0.1);
        });
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    // The order screen in its window, with the stand-in pane or the till's receipt pane.
    void Show(bool realPane = false)
    {
        if (realPane) ProvideReceiptPanes(*ctx);
        NavigationParams params;
        params.Document = ticket;
        params.TicketId = params.Document->Id();
        page = realPane ? std::make_shared<OrderPageVM>(params, *navigation)
                        : std::make_shared<OrderPageVM>(params, *navigation,
                                                        QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/FakePane.qml"));
        window = qobject_cast<QQuickWindow*>(qml.Load(QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/TestWindow.qml"),
                                                      {{"orderViewModel", QVariant::fromValue<QObject*>(page.get())}}));
        qml.Settle(100);
    }
    QString RowText(int row, const char* label)
    {
        auto* rowItem = Part(qPrintable(QStringLiteral("line%1").arg(row)));
        auto* item = rowItem ? FindVisibleItem(rowItem, QString::fromLatin1(label)) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // The rows shown match the ticket's stored lines (the shared handle's, committed) and the
    // total shown the ticket as another handle reads it from the file.
    void ExpectShownAsStored()
    {
        const auto file = Store::Database::Open(ORCRealmConfig::GetConfig());
        const auto stored = file->Find<CashRegisterReceiptHeader>(ticket->Id);
        ASSERT_NE(stored, nullptr);
        const auto lines = ticket->SalesLines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // An item line without a description of its own shows its item's.
            EXPECT_EQ(RowText(int(i), "description"), lines[i]->Item()->Description) << i;
            EXPECT_EQ(RowText(int(i), "amount"), Tools::FormatToMonetary(lines[i]->AmountInclVAT())) << i;
        }
        EXPECT_EQ(FindVisibleItem(window->contentItem(), QStringLiteral("line%1").arg(lines.size())), nullptr);
        EXPECT_EQ(Part("Price")->property("text").toString(), Tools::FormatToMonetary(stored->TotalAmountInclVAT));
    }
    ~OrderPageQmlTest() override
    {
        delete window;
        ctx->Provide<IDialogHost>(nullptr);
    }

    QQuickItem* Part(const char* name)
    {
        // The dialogs of the overlay too.
        QQuickItem* found = WaitForItem(window, QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A click, then a moment for what it starts.
    void Click(QQuickItem* item)
    {
        ::Click(item);
        qml.Settle(50);
    }
    QStringList PaneLines() { return Part("fakePane") ? Pane().LineTexts() : QStringList(); }
    QString ShownLine(int index)
    {
        auto* line = Part(qPrintable(QStringLiteral("paneLine%1").arg(index)));
        return line ? line->property("text").toString() : QString();
    }
    // Pictures at the three screen sizes.
    void Save(const QString& name)
    {
        qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QStringLiteral("order-") + name);
    }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    std::shared_ptr<OrderPageVM> page;
    QQuickWindow* window = nullptr;
};

TEST_F(OrderPageQmlTest, AKeyAScanASearchAndACommentRingUpTheTicket)
{
    Show();
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    auto* wide = Part("key3");
    auto* grid = Part("OrderButtons");
    ASSERT_NE(wide, nullptr);
    // The 4 × 3 grid: the key at column 2, row 1 fills the last two columns of the second row.
    EXPECT_NEAR(wide->x(), grid->width() / 2 + 5, 1);
    EXPECT_NEAR(wide->y(), grid->height() / 3 + 5, 1);
    EXPECT_NEAR(wide->width(), grid->width() / 2 - 10, 1);
    EXPECT_GE(Part("key0")->height(), 48);
    Save("grid");

    // An item key.
    Click(Part("key0"));
    EXPECT_EQ(PaneLines(), QStringList({"Café serré × 1"}));
    EXPECT_EQ(ShownLine(0), "Café serré × 1");

    // A scan: fast characters, then Enter; no dialog.
    TypeKeys(window, "3760001");
    QTest::keyClick(window, Qt::Key_Return);
    qml.Settle(50);
    EXPECT_TRUE(host->OpenDialogs().empty());
    EXPECT_EQ(PaneLines(), QStringList({"Café serré × 1", "Coca-Cola 33 cl × 1"}));

    // The search: the box takes the typed text, not the barcode capture.
    Click(Part("SearchButton"));
    auto* input = Part("SearchInput");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->hasActiveFocus());
    TypeKeys(window, "coca");
    EXPECT_EQ(page->SearchText(), "coca");
    EXPECT_EQ(page->CurrentFrame(), OrderPageVM::Frame::KeyGrid);
    timers->Advance(350);
    qml.Settle(200);
    ASSERT_EQ(page->CurrentFrame(), OrderPageVM::Frame::ItemTiles);
    ASSERT_NE(page->BarCodePopup(), nullptr); // the scan's, which the search box's text never reached
    EXPECT_EQ(page->BarCodePopup()->BarCodeValue(), "");
    EXPECT_TRUE(WaitUntil([&] { return Part("tile0") != nullptr; }));
    const int perPage = page->Articles()->MaxPerPage();
    EXPECT_GE(perPage, 12); // the tiles fill the frame
    // The page form once the tiles per page follow the frame's size.
    EXPECT_EQ(Part("summary")->property("text").toString(),
              QStringLiteral("Affichage des articles 1 à %1 sur 16.").arg(std::min(perPage, 16)));
    Save("tiles");
    Click(Part("tile1"));
    EXPECT_EQ(PaneLines().size(), 3);
    EXPECT_EQ(PaneLines().back(), "Coca-Cola Zéro 50 cl × 1");

    // Back to the keys, then a comment picked in its dialog.
    Click(Part("RootButton"));
    ASSERT_EQ(page->CurrentFrame(), OrderPageVM::Frame::KeyGrid);
    Click(Part("key1"));
    auto* comment = Part("txtComment");
    ASSERT_NE(comment, nullptr);
    Save("comment");
    TypeKeys(window, "Sans sucre");
    EXPECT_EQ(page->BarCodePopup()->BarCodeValue(), ""); // typing in the dialog is no scan
    Click(Part("btnConfirm"));
    qml.Settle(300);
    EXPECT_TRUE(host->OpenDialogs().empty());
    ASSERT_EQ(PaneLines().size(), 4);
    // After the line selected (the scanned one).
    EXPECT_TRUE(PaneLines().at(2).startsWith("Sans sucre")) << PaneLines().join(" | ").toStdString();

    // A code typed by hand opens the barcode dialog after 350 ms.
    TypeKeys(window, "5449000000996");
    timers->Advance(350);
    qml.Settle(300);
    ASSERT_NE(Part("txtBarCode"), nullptr);
    EXPECT_EQ(Part("txtBarCode")->property("text").toString(), "5449000000996");
    EXPECT_NE(Part("match0"), nullptr);
    Save("barcode");
    QTest::keyClick(window, Qt::Key_Escape);
    qml.Settle(300);
    EXPECT_TRUE(host->OpenDialogs().empty());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(OrderPageQmlTest, WithTheReceiptPaneAKeyAndAScanShowTheLinesAsStored)
{
    Show(true);
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    Click(Part("key0"));
    qml.Settle(100);
    ExpectShownAsStored();
    EXPECT_EQ(ticket->SalesLines().size(), 1u);
    TypeKeys(window, "3760001");
    QTest::keyClick(window, Qt::Key_Return);
    qml.Settle(100);
    ASSERT_EQ(ticket->SalesLines().size(), 2u);
    ExpectShownAsStored();
    Save("pane");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
