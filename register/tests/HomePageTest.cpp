// The home dashboard: the rates of the day against yesterday and their texts, the geometry of the
// revenue chart, and the view model's figures, lists, rights and buttons on a real store file
// with a few tickets.
#include "HomeTestSupport.h"

#include "Config.h"
#include "DetailedErrorDialogVM.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

DailyStatistic Day(int customers, int orders, double items, double amount)
{
    DailyStatistic d;
    d.TotalNewCustomers = customers;
    d.TotalNewOrders = orders;
    d.TotalSoldItems = items;
    d.TotalAmount = amount;
    return d;
}

} // namespace

TEST(HomeFigures, TheRatesOfTheDayAgainstYesterdayAndTheirTexts)
{
    struct Case {
        const char* name;
        int yesterday, today;
        double rate;
        QString text;
        QColor color;
    };
    using namespace HomeFigures;
    for (const auto& c : {
             // 400 / 3 is 133 in whole numbers: 33, not 33.33.
             Case{"3 to 4", 3, 4, 33, "▲33,00 %", MainAccentColor},
             Case{"4 to 3", 4, 3, -25, "▼-25,00 %", SalesLineDiscountFontColor},
             Case{"nothing yesterday", 0, 5, 0, "", ArticlesFontColor},
             Case{"a count below zero yesterday", -1, 2, 0, "", ArticlesFontColor},
             Case{"the same", 7, 7, 0, "", ArticlesFontColor},
             Case{"all gone", 2, 0, -100, "▼-100,00 %", SalesLineDiscountFontColor},
         }) {
        SCOPED_TRACE(c.name);
        const double rate = CountRate(c.yesterday, c.today);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(RateText(rate), c.text);
        EXPECT_EQ(RateColor(rate), c.color);
    }
    EXPECT_DOUBLE_EQ(QuantityRate(8, 9), 12.5);
    EXPECT_EQ(RateText(QuantityRate(8, 7)), "▼-12,50 %");
    EXPECT_EQ(QuantityRate(0, 9), 0);
}

TEST(HomeFigures, TheAverageTicketNeverDividesByZero)
{
    struct Case {
        const char* name;
        DailyStatistic yesterday, today;
        double rate, average;
    };
    using namespace HomeFigures;
    for (const auto& c : {
             Case{"40 to 50 a ticket", Day(0, 2, 0, 80), Day(0, 3, 0, 150), 25, 50},
             Case{"no turnover today", Day(0, 2, 0, 80), Day(0, 0, 0, 0), 0, 0},
             Case{"no turnover yesterday", Day(0, 0, 0, 0), Day(0, 1, 0, 10), 0, 10},
             // Copies of tickets count -1 order each: an amount without a ticket to divide it by.
             Case{"no ticket today", Day(0, 2, 0, 80), Day(0, 0, 0, 30), 0, 0},
             Case{"no ticket yesterday", Day(0, 0, 0, 80), Day(0, 1, 0, 30), 0, 30},
             Case{"fewer tickets than none", Day(0, -1, 0, 80), Day(0, -2, 0, 30), 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(AverageTicketRate(c.yesterday, c.today), c.rate);
        EXPECT_DOUBLE_EQ(AverageTicket(c.today), c.average);
    }
}

TEST(HomeChart, TheGridOfAMaximumOf10GoesBy3AndStopsAboveTheTop)
{
    // Border 600 x 356.25: W = 550, H = 300; S = round(2.5) = 3, lines every 90 px.
    const auto chart = HomeChart::LayOut({{"11/26", 4}, {"12/26", 10}}, 600, 356.25, "€");
    EXPECT_DOUBLE_EQ(chart.width, 550);
    EXPECT_DOUBLE_EQ(chart.height, 300);
    ASSERT_EQ(chart.lines.size(), 4u);
    QStringList grid;
    for (std::size_t i = 0; i < chart.lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(chart.lines[i].y, 300 - 90 * double(i));
        EXPECT_EQ(chart.lines[i].baseLine, i == 0);
        EXPECT_DOUBLE_EQ(chart.lines[i].x1, 37.5);
        EXPECT_DOUBLE_EQ(chart.lines[i].x2, 525);
        grid << chart.labels[i].text;
    }
    // The pattern's two spaces are always written, and count in the label's length.
    EXPECT_EQ(grid, (QStringList{"  0", "  3", "  6", "  9"}));
    EXPECT_DOUBLE_EQ(chart.labels[0].x, 37.5 - 3 * 12 / 1.9);
    EXPECT_DOUBLE_EQ(chart.labels[0].y, 300 - 12.5);

    // Two bars of B = (550 - 75) / 2 - 25 = 212.5, the second at 62.5 + 237.5.
    ASSERT_EQ(chart.bars.size(), 2u);
    EXPECT_DOUBLE_EQ(chart.bars[0].x, 62.5);
    EXPECT_DOUBLE_EQ(chart.bars[0].width, 212.5);
    EXPECT_DOUBLE_EQ(chart.bars[0].height, 120);
    EXPECT_DOUBLE_EQ(chart.bars[0].y, 180);
    EXPECT_DOUBLE_EQ(chart.bars[1].x, 300);
    EXPECT_DOUBLE_EQ(chart.bars[1].height, 300);
    // Each bar's month under it and its value above it, in the bars' colour.
    const auto& month = chart.labels[4];
    EXPECT_EQ(month.text, "11/26");
    EXPECT_DOUBLE_EQ(month.x, 62.5 + 212.5 / 2 - 5 * 12 / 1.9 / 2);
    EXPECT_DOUBLE_EQ(month.y, 305);
    const auto& value = chart.labels[5];
    EXPECT_EQ(value.text, "  4,00 €");
    EXPECT_TRUE(value.value);
    EXPECT_DOUBLE_EQ(value.y, 300 - 120 - 15);
}

TEST(HomeChart, LabelsFillThePatternFromTheRight)
{
    EXPECT_EQ(HomeChart::GridLabel(0), "  0");
    EXPECT_EQ(HomeChart::GridLabel(1234), " 1 234");
    EXPECT_EQ(HomeChart::GridLabel(1234567), "1 234 567");
    EXPECT_EQ(HomeChart::ValueLabel(1234.5, "€"), " 1 234,50 €");
    EXPECT_EQ(HomeChart::ValueLabel(0, QString()), "  0,00 ");
}

TEST(HomeChart, WithoutAPositiveMonthOrRoomOnlyTheBaseLineOrNothingIsDrawn)
{
    struct Case {
        const char* name;
        std::vector<GraphItem> items;
        double width, height;
        std::size_t lines, bars;
    };
    for (const auto& c : {
             Case{"every month 0", {{"11/26", 0}, {"12/26", 0}}, 600, 400, 1, 0},
             Case{"no month", {}, 600, 400, 1, 0},
             Case{"a fall only", {{"12/26", -40}}, 600, 400, 1, 0},
             // A maximum of 1 rounds to a step of 0.
             Case{"a maximum of 1", {{"12/26", 1}}, 600, 400, 1, 1},
             Case{"too narrow for seven bars", std::vector<GraphItem>(7, {"12/26", 50}), 300, 400, 5, 0},
             Case{"narrower than its margins", {{"12/26", 50}}, 40, 400, 0, 0},
             Case{"lower than its margins", {{"12/26", 50}}, 600, 50, 0, 0},
             Case{"not laid out yet", {{"12/26", 50}}, 0, 0, 0, 0},
             // One pixel high: a step of a fraction of a pixel, still a bounded grid.
             Case{"a pixel high", {{"12/26", 1000}}, 600, 57.25, 64, 1},
         }) {
        SCOPED_TRACE(c.name);
        const auto chart = HomeChart::LayOut(c.items, c.width, c.height, "€");
        EXPECT_EQ(chart.lines.size(), c.lines);
        EXPECT_EQ(chart.bars.size(), c.bars);
        if (c.lines == 1) {
            EXPECT_TRUE(chart.lines[0].baseLine);
            EXPECT_EQ(chart.labels[0].text, "  0");
        }
        for (const auto& bar : chart.bars) EXPECT_TRUE(std::isfinite(bar.height) && bar.height > 0);
        for (const auto& label : chart.labels) EXPECT_TRUE(std::isfinite(label.x) && std::isfinite(label.y));
    }
}

TEST_F(HomeTest, TheDayAgainstYesterdayTheBestSellersTheLastTicketAndTheRevenueComeFromTheStore)
{
    FillRegister();
    Grant("V1", {"View My Statistics", "View Cash Register Statistics"});
    SignIn("V1");
    const QDateTime yesterday = kNow.addDays(-1);
    // Yesterday: 3 tickets of V1 at 20 € each; today 4 of V1 and 1 of V2.
    for (int i = 0; i < 3; ++i) Sell("V1", yesterday.addSecs(60 * i), {{"CAFE", 1, 20}});
    Sell("V1", kNow.addSecs(-5000), {{"CAFE", 2, 20}});
    Sell("V1", kNow.addSecs(-4000), {{"TASSE", 3, 5}});
    Sell("V1", kNow.addSecs(-3000), {{"TASSE", 1, 5}});
    Sell("V1", kNow.addSecs(-2000), {{"CAFE", 1, 20}, {"TASSE", 2, 5}});
    Sell("V2", kNow.addSecs(-1000), {{"TASSE", 4, 5}});
    // An open ticket of V1 made at the same moment as V2's validated one comes first.
    Sell("V1", kNow.addSecs(-1000), {{"CAFE", 5, 20}}, false);
    Revenue("V1", 2026, 5, 999); // seven months back: not shown
    Revenue("V1", 2026, 7, 300);
    Revenue("V2", 2026, 7, 200);
    Revenue("V2", 2026, 11, 50);

    const auto home = Home();
    // V1: 3 -> 4 tickets, 3 -> 9 items, 20 -> 22.50 a ticket.
    EXPECT_EQ(home->TotalNewOrders(), 4);
    EXPECT_EQ(home->TotalNewOrdersRateStr(), "▲33,00 %");
    EXPECT_EQ(home->TotalNewOrdersRateColor(), HomeFigures::MainAccentColor);
    EXPECT_EQ(home->TotalSoldItemsText(), "9");
    EXPECT_EQ(home->TotalSoldItemsRateStr(), "▲200,00 %");
    EXPECT_EQ(home->TotalAmount(), "22,50 €");
    EXPECT_EQ(home->TotalAmountRateStr(), "▲12,50 %");
    EXPECT_EQ(home->TotalNewCustomersRateStr(), "");
    // The register: 3 -> 5 tickets (66, in whole numbers), 110 € over 5.
    EXPECT_EQ(home->TotalNewOrdersCaisse(), 5);
    EXPECT_EQ(home->TotalNewOrdersCaisseRateStr(), "▲66,00 %");
    EXPECT_EQ(home->TotalAmountCaisse(), "22,00 €");
    EXPECT_EQ(home->TotalSoldItemsCaisseText(), "13");

    // The month's best sellers, the most sold first: own and the register's.
    EXPECT_EQ(Column(home->MonthBestSellingList(), "title"), (QStringList{"Café en grains 1 kg", "Tasse en grès"}));
    EXPECT_EQ(Column(home->MonthBestSellingList(), "detail"), (QStringList{"6", "6"}));
    EXPECT_EQ(Column(home->MonthBestSellingListCaisse(), "detail"), (QStringList{"10", "6"}));
    EXPECT_EQ(Column(home->MonthBestSellingListCaisse(), "amount"), (QStringList{"50,00 €", "120,00 €"}));
    // The last ticket: V1's open one for both (made at V2's moment, open before validated).
    EXPECT_EQ(Column(home->LastSoldItems(), "title"), QStringList{"Café en grains 1 kg"});
    EXPECT_EQ(Column(home->LastSoldItems(), "amount"), QStringList{"100,00 €"});
    EXPECT_EQ(Column(home->LastSoldItemsCaisse(), "detail"), QStringList{"5"});

    // From June, six months before December, oldest first; V1's own, the register's.
    const auto months = [](const RevenueChart& chart) {
        QStringList out;
        for (const auto& item : chart.Items()) out << item.Header + "=" + QString::number(item.Value);
        return out;
    };
    EXPECT_EQ(months(*home->Chart()), (QStringList{"07/26=300", "12/26=150"}));
    EXPECT_EQ(months(*home->ChartCaisse()), (QStringList{"07/26=500", "11/26=50", "12/26=170"}));
}

TEST_F(HomeTest, TheLastTicketOfTheSalespersonIsTheirOwn)
{
    FillRegister();
    Grant("V2", {"View My Statistics", "View Cash Register Statistics"});
    SignIn("V2");
    Sell("V2", kNow.addSecs(-600), {{"TASSE", 2, 5}});
    const auto last = Sell("V1", kNow.addSecs(-60), {{"CAFE", 1, 20}});
    db->Write([&] { last->Lines.front()->IsDeleted = true; }); // a deleted line is not shown
    const auto home = Home();
    EXPECT_EQ(Column(home->LastSoldItems(), "title"), QStringList{"Tasse en grès"});
    EXPECT_TRUE(Column(home->LastSoldItemsCaisse(), "title").isEmpty());
}

TEST_F(HomeTest, TheRightsGiveTheViewsAndTheButtonsAskForTheirs)
{
    FillRegister();
    struct Case {
        const char* name;
        std::initializer_list<const char*> rights;
        QStringList pivot;
        QString current;
        QStringList calls; // after a click on each button
    };
    int n = 0;
    for (const auto& c : {
             Case{"none", {}, {}, "", {}},
             Case{"own statistics", {"View My Statistics"}, {"my"}, "my", {}},
             Case{"register statistics", {"View Cash Register Statistics"}, {"register"}, "register", {}},
             Case{"both, may open and close",
                  {"View My Statistics", "View Cash Register Statistics", "Open Cash Register", "Close Cash Register"},
                  {"my", "register"},
                  "my",
                  {"ShowOpening", "ShowClose"}},
         }) {
        SCOPED_TRACE(c.name);
        // A salesperson of their own for each case.
        auto person = std::make_shared<SalesPerson>(*people.at("V1"));
        person->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        person->Code = QStringLiteral("P%1").arg(++n);
        db->Write([&] { person = db->Add(person); });
        people[person->Code] = person;
        Grant(person->Code, c.rights);
        SignIn(person->Code);
        navigation.calls.clear();
        fake->shown.clear();

        const auto home = Home();
        EXPECT_EQ(Column(home->PivotItems(), "key"), c.pivot);
        EXPECT_EQ(home->CurrentPivot(), c.current);
        EXPECT_EQ(home->StatsVisibility(), !c.pivot.isEmpty());
        EXPECT_EQ(home->AllStatsLock(), !c.pivot.contains("register"));
        // A view without its right cannot be chosen.
        home->selectPivot(HomePageVM::RegisterPivot);
        EXPECT_EQ(home->CurrentPivot(), c.pivot.contains("register") ? "register" : c.current);

        home->btnOpening_Click();
        home->btnClosing_Click();
        EXPECT_EQ(navigation.calls, c.calls);
        const std::size_t refusals = 2 - std::size_t(c.calls.size());
        ASSERT_EQ(fake->shown.size(), std::min<std::size_t>(refusals, 1)) << "one error dialog at a time";
        if (refusals) {
            ASSERT_NE(fake->shown[0]->error, nullptr);
            EXPECT_EQ(fake->shown[0]->error->SimpleMessage(), Config::noPermissionAction);
            EXPECT_EQ(fake->shown[0]->error->Title(), "Action non autorisée");
            fake->shown[0]->Close(ContentDialogResult::None);
        }
    }
}

TEST_F(HomeTest, TheOpeningOrTheClosingButtonFollowsTheRegister)
{
    FillRegister();
    const auto home = [this] { return Home(); };
    EXPECT_FALSE(home()->OpeningVisible()) << "nobody signed in";
    EXPECT_FALSE(home()->ClosingVisible());
    SignIn("V1");
    session->opened = false;
    EXPECT_TRUE(home()->OpeningVisible());
    EXPECT_FALSE(home()->ClosingVisible());
    session->opened = true;
    EXPECT_FALSE(home()->OpeningVisible());
    EXPECT_TRUE(home()->ClosingVisible());
    // The cash the journal says the register holds.
    auto entry = std::make_shared<CashRegisterEntries>();
    entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry->Cash_Register_Code = "C1";
    entry->Payment_Method_Code = "ESPECES";
    entry->EntryType = "Opening";
    entry->Amount = 150.5;
    db->Write([&] { db->Add(entry); });
    EXPECT_EQ(home()->CRTotalAmount(), "150,50 €");
}

TEST_F(HomeTest, ANewTillShowsZerosAndEmptyLists)
{
    // No register, no salesperson, no ticket: the first start.
    auto home = Home();
    EXPECT_FALSE(home->SignedIn());
    EXPECT_EQ(home->TotalNewOrders(), 0);
    EXPECT_EQ(home->TotalAmount(), "0,00 ");
    EXPECT_EQ(home->TotalAmountRateStr(), "");
    EXPECT_EQ(home->MonthBestSellingList()->rowCount(), 0);
    EXPECT_EQ(home->LastSoldItemsCaisse()->rowCount(), 0);
    EXPECT_FALSE(home->StatsVisibility());

    // Its first day: a register and somebody with every view, nothing sold yet.
    FillRegister();
    Grant("V1", {"View My Statistics", "View Cash Register Statistics"});
    SignIn("V1");
    home = Home();
    EXPECT_EQ(home->TotalAmountCaisse(), "0,00 €");
    EXPECT_EQ(home->TotalSoldItemsText(), "0");
    home->ChartCaisse()->SetBorderWidth(700);
    home->ChartCaisse()->SetBorderHeight(400);
    ASSERT_EQ(home->ChartCaisse()->Geometry().lines.size(), 1u);
    EXPECT_TRUE(home->ChartCaisse()->Geometry().bars.empty());
    EXPECT_EQ(home->ChartCaisse()->Labels()->rowCount(), 1);
}
