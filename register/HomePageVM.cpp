/*
 * Builds the dashboard's figures in two parallel sets, one for the signed-in salesperson and one
 * for the whole register. The constructor takes the person and the register from the session and
 * the store, then calls RefreshData, which reads the statistics, the rights and the last tickets.
 * HomeFigures turns two days of raw statistics into display values and rates, with 0 as the common
 * answer for "nothing to compare". The pivot and the charts are built last, because they depend on
 * the rights RefreshData has just read. RegisterHomePage ties the view model to its page.
 */
#include "HomePageVM.h"

#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "ContentFrame.h"
#include "Formatting.h"
#include "Navigation.h"
#include "SalesPerson.h"
#include "SalesStatistics.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QUrl>

#include <cmath>

namespace {

using Store::Field;

// The rows given to the four lists carry their cells in this order, so a change here must be
// matched in RefreshData and ReadLastTicket.
const QList<QByteArray> kListRoles = {"title", "detail", "amount"};

// A quantity as the lists show it: "3", "2,5".
QString Quantity(double quantity)
{
    return Fmt::Number(quantity);
}

// A NaN or an infinity becomes 0, which RateText and RateColor then treat as no change.
double Finite(double value)
{
    return std::isfinite(value) ? value : 0;
}

} // namespace

// ---- the figures ----

double HomeFigures::CountRate(int yesterday, int today)
{
    // Guards the integer division below. There the widening to qint64 comes before the
    // multiplication, so today * 100 cannot overflow an int. The quotient is truncated before 100
    // is taken off, so a fall comes out slightly larger than it is: 3 -> 2 gives 66 - 100 = -34.
    if (yesterday <= 0) return 0;
    // In whole numbers, as counts are: 400 / 3 is 133, so 3 -> 4 is a rise of 33.
    return double(qint64(today) * 100 / qint64(yesterday) - 100);
}

double HomeFigures::QuantityRate(double yesterday, double today)
{
    // Written as a negation so that a NaN is turned away too, not only zero and negative
    // quantities.
    if (!(yesterday > 0)) return 0;
    // Unlike the counts, quantities keep their decimals: 2 -> 2.5 gives 250 / 2 - 100 = 25.
    return Finite(today * 100 / yesterday - 100);
}

double HomeFigures::AverageTicket(const DailyStatistic& today)
{
    // The count can be negative as well as zero, since a copy counts as -1 order.
    if (today.TotalNewOrders <= 0) return 0;
    return Finite(today.TotalAmount / today.TotalNewOrders);
}

double HomeFigures::AverageTicketRate(const DailyStatistic& yesterday, const DailyStatistic& today)
{
    // Both averages need a ticket: a day of copies only (-1 order each) has an amount and no
    // ticket to divide it by.
    if (!(yesterday.TotalAmount > 0) || !(today.TotalAmount > 0)) return 0;
    // Checked apart from the amounts, because a positive amount does not imply a positive count.
    // It also keeps both divisors below above zero.
    if (yesterday.TotalNewOrders <= 0 || today.TotalNewOrders <= 0) return 0;
    // With 200 over 4 tickets yesterday and 180 over 3 today, the averages are 50 and 60, and the
    // rate is 6000 / 50 - 100 = 20: the average ticket rises although the turnover falls.
    const double before = yesterday.TotalAmount / yesterday.TotalNewOrders;
    const double now = today.TotalAmount / today.TotalNewOrders;
    return Finite(now * 100 / before - 100);
}

QString HomeFigures::RateText(double rate)
{
    // Only an exact 0 gives the empty text; a rate too small for two decimals still gets its
    // arrow.
    if (rate == 0) return QString();
    return Fmt::Format(
        u"{0}{1}{2}",
        {rate > 0 ? QStringLiteral("▲") : QStringLiteral("▼"), Fmt::Number(rate, u"0.00"), QStringLiteral(" %")});
}

QColor HomeFigures::RateColor(double rate)
{
    // Splits the rates at the same points as RateText, so arrow and colour agree.
    if (rate == 0) return ArticlesFontColor;
    return rate > 0 ? MainAccentColor : SalesLineDiscountFontColor;
}

DayFigures HomeFigures::Compute(const DailyStatistic& yesterday, const DailyStatistic& today)
{
    DayFigures f;
    f.TotalNewCustomers = today.TotalNewCustomers;
    f.TotalNewOrders = today.TotalNewOrders;
    f.TotalSoldItems = today.TotalSoldItems;
    // The statistic's TotalAmount is the day's turnover, while the field of the same name in the
    // result holds the average ticket. TotalAmountRate below follows the average too.
    f.TotalAmount = Tools::FormatToMonetary(AverageTicket(today));
    f.TotalNewCustomersRate = CountRate(yesterday.TotalNewCustomers, today.TotalNewCustomers);
    f.TotalNewOrdersRate = CountRate(yesterday.TotalNewOrders, today.TotalNewOrders);
    f.TotalSoldItemsRate = QuantityRate(yesterday.TotalSoldItems, today.TotalSoldItems);
    f.TotalAmountRate = AverageTicketRate(yesterday, today);
    return f;
}

// ---- the view model ----

HomePageVM::HomePageVM(INavigation& navigation, std::shared_ptr<Store::Database> db,
                       std::shared_ptr<IRegisterSession> session, QObject* parent)
    : BaseViewModel(parent),
      navigation_(navigation),
      db_(std::move(db)),
      session_(std::move(session)),
      bestSellers_(kListRoles),
      bestSellersCaisse_(kListRoles),
      lastLines_(kListRoles),
      lastLinesCaisse_(kListRoles),
      pivot_({"key", "title", "name"})
{
    if (!db_) throw std::invalid_argument("HomePageVM needs the store");
    if (!session_) throw std::invalid_argument("HomePageVM needs the register session");
    // Read once and kept: the signed-in state, the name and the opening state are constant
    // properties, so a change of salesperson shows only in a new view model.
    person_ = session_->ConnectedPerson();
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db_);
    if (cashRegister) registerName_ = cashRegister->Name;
    // Without a salesperson the register counts as not opened and its cash stays an empty text;
    // with one but no register selected, the cash is zero formatted as money.
    if (person_) {
        opened_ = session_->IsOpened();
        crTotalAmount_ = Tools::FormatToMonetary(
            cashRegister ? CashRegisterEntries::TotalAmountOfCashRegister(*cashRegister) : 0.0);
    }
    // Must come after person_ is set, since ReadRights and ReadLastTicket use it, and before the
    // pivot, which needs the rights.
    RefreshData();

    std::vector<QVariantList> pivot;
    if (myStatsPermission) pivot.push_back({MyPivot, MyStatsTitle, QStringLiteral("pviMyStats")});
    if (crStatsPermission) pivot.push_back({RegisterPivot, RegisterStatsTitle, QStringLiteral("pviCRStats")});
    pivot_.SetRows(std::move(pivot));
    // The salesperson's own view has precedence when both rights are held; the key stays empty
    // when neither is.
    currentPivot_ = myStatsPermission ? MyPivot : crStatsPermission ? RegisterPivot : QString();

    // The charts of the views shown only.
    const QString symbol = cashRegister ? cashRegister->currencySymbol() : QString();
    // Skipping a view without its right also spares the reading of its monthly revenue.
    if (myStatsPermission) chart_.SetItems(LoadStatsCA(false), symbol);
    if (crStatsPermission) chartCaisse_.SetItems(LoadStatsCA(true), symbol);
}

HomePageVM::~HomePageVM() = default;

void HomePageVM::RefreshData()
{
    // Yesterday is the previous day of the local calendar, not the moment 24 hours ago, so the
    // hour of the refresh does not matter.
    const QString yesterday = Time::Clock().Now().toLocalTime().date().addDays(-1).toString(
        QStringLiteral("yyyy-MM-dd"));
    // The last argument chooses the set: false for the salesperson's own statistics, true for the
    // register's. Each set needs both days for the rates and the month for the best sellers.
    const auto previousDailyStatistic = DailyStatistic::GetCurrentStats(yesterday, false);
    const auto dailyStatistic = DailyStatistic::GetCurrentStats(QString(), false);
    const auto monthlyStatistics = MonthlyStatistic::GetCurrentStats(false);
    const auto previousDailyStatisticCaisse = DailyStatistic::GetCurrentStats(yesterday, true);
    const auto dailyStatisticCaisse = DailyStatistic::GetCurrentStats(QString(), true);
    const auto monthlyStatisticsCaisse = MonthlyStatistic::GetCurrentStats(true);
    ReadRights();

    own_ = HomeFigures::Compute(*previousDailyStatistic, *dailyStatistic);
    register_ = HomeFigures::Compute(*previousDailyStatisticCaisse, *dailyStatisticCaisse);
    const auto rows = [](const std::vector<std::shared_ptr<MonthlyStatistic>>& stats) {
        std::vector<QVariantList> out;
        out.reserve(stats.size());
        for (const auto& s : stats) out.push_back({s->ItemDescription, Quantity(s->ItemQty), s->TotalAmountStr()});
        return out;
    };
    bestSellers_.SetRows(rows(monthlyStatistics));
    bestSellersCaisse_.SetRows(rows(monthlyStatisticsCaisse));
    ReadLastTicket();

    // Announced only after figures, rights and lists have been replaced, so whoever reads back on
    // a notification finds one consistent state. A new figure of a view needs its name here.
    for (const char* name : {"MonthBestSellingList",
                             "LastSoldItems",
                             "TotalNewCustomers",
                             "TotalNewCustomersRateStr",
                             "TotalNewCustomersRateColor",
                             "TotalAmount",
                             "TotalAmountRateStr",
                             "TotalAmountRateColor",
                             "TotalNewOrders",
                             "TotalNewOrdersRateStr",
                             "TotalNewOrdersRateColor",
                             "TotalSoldItems",
                             "TotalSoldItemsRateStr",
                             "TotalSoldItemsRateColor",
                             "MonthBestSellingListCaisse",
                             "LastSoldItemsCaisse",
                             "TotalNewCustomersCaisse",
                             "TotalNewCustomersCaisseRateStr",
                             "TotalNewCustomersCaisseRateColor",
                             "TotalAmountCaisse",
                             "TotalAmountCaisseRateStr",
                             "TotalAmountCaisseRateColor",
                             "TotalNewOrdersCaisse",
                             "TotalNewOrdersCaisseRateStr",
                             "TotalNewOrdersCaisseRateColor",
                             "TotalSoldItemsCaisse",
                             "TotalSoldItemsCaisseRateStr",
                             "TotalSoldItemsCaisseRateColor",
                             "MyStatsVisibility",
                             "AllStatsVisibility",
                             "StatsVisibility"})
        OnPropertyChanged(QString::fromLatin1(name));
}

void HomePageVM::ReadRights()
{
    // Cleared first, so that a refresh without a salesperson or a selected register leaves no
    // right from an earlier reading.
    myStatsPermission = false;
    crStatsPermission = false;
    if (!person_ || !CashRegister::IsSelected(db_)) return;
    crStatsPermission = person_->HasPermission(PermissionTypes::ViewCashRegisterStatistics);
    myStatsPermission = person_->HasPermission(PermissionTypes::ViewMyStatistics);
}

void HomePageVM::ReadLastTicket()
{
    using H = CashRegisterReceiptHeader;
    const auto cashRegister = CashRegister::GetCashRegisterSelectedNoRefresh(*db_);
    // Run once for each view; `own` narrows the search to the salesperson's tickets. Without a
    // register or a matching ticket it returns no rows, which empties the list.
    const auto lines = [&](bool own) {
        std::vector<QVariantList> out;
        if (!cashRegister) return out;
        auto query = db_->All<H>().Where(Field(&H::CashRegisterCode) == cashRegister->Code);
        if (own && person_) query.Where(Field(&H::SalespersonCode) == person_->Code);
        // The newest by creation, an open ticket before a validated one of the same moment. The
        // newest moment first, then the tickets of that moment: both go through the index of the
        // creation moment, where one query ordered by it and by the validation would sort every
        // ticket of the register.
        const auto newest = query.Max(&H::CreationDateTime);
        // Max is taken with the register and salesperson conditions already in place, so the
        // moment belongs to a ticket of this view. The same query is then narrowed to it.
        if (newest) query.Where(Field(&H::CreationDateTime) == *newest);
        // Ascending order puts false before true, hence the open ticket first.
        const auto last = query.OrderBy(&H::Validated).First();
        if (!last) return out;
        // Deleted lines are left out, so a ticket with nothing else gives an empty list.
        for (const auto& line : last->GetNonDeletedLines())
            out.push_back({line->LineItemDesc(), Quantity(line->Quantity), line->AmountInclVATString()});
        return out;
    };
    lastLines_.SetRows(lines(true));
    lastLinesCaisse_.SetRows(lines(false));
}

std::vector<GraphItem> HomePageVM::LoadStatsCA(bool displayCRStats) const
{
    std::vector<GraphItem> items;
    // One point for each month returned, in the order received, labelled with the month and a
    // two-digit year.
    for (const auto& month : MonthlyCAStatistic::GetCurrentStats(displayCRStats))
        items.push_back({month->Date.toString(QStringLiteral("MM/yy")), month->TotalAmount});
    return items;
}

template <class Show>
void HomePageVM::OpenSession(int right, Show&& show)
{
    try {
        // The person is asked of the session again instead of taken from person_, so the right
        // checked is that of whoever is connected at the click.
        const auto person = session_->ConnectedPerson();
        if (!person || !person->HasPermission(PermissionTypes(right))) {
            Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
            return;
        }
        show();
    } catch (...) {
        // Failures end here, including those of show(), because an exception must not escape into
        // Qt's event handling.
        Async::ReportFailure(std::current_exception());
    }
}

void HomePageVM::btnOpening_Click()
{
    OpenSession(int(PermissionTypes::OpenCashRegister), [this] { navigation_.ShowOpening(); });
}

void HomePageVM::btnClosing_Click()
{
    OpenSession(int(PermissionTypes::CloseCashRegister), [this] { navigation_.ShowClose(); });
}

void HomePageVM::selectPivot(const QString& key)
{
    if (key == currentPivot_) return;
    // An unknown key, or one whose right is missing, is ignored without a signal, so currentPivot_
    // cannot be moved to a view the salesperson may not see.
    if ((key == MyPivot && myStatsPermission) || (key == RegisterPivot && crStatsPermission)) {
        currentPivot_ = key;
        Q_EMIT currentPivotChanged();
    }
}

QString HomePageVM::SalespersonName() const
{
    return person_ ? person_->Name : QString();
}

QString HomePageVM::TotalSoldItemsText() const
{
    return Quantity(own_.TotalSoldItems);
}

QString HomePageVM::TotalSoldItemsCaisseText() const
{
    return Quantity(register_.TotalSoldItems);
}

QString HomePageVM::MyStatsNoPermissionText() const
{
    return Config::noPermissionAction;
}

// ---- the page ----

void RegisterHomePage(ContentFrame& frame, INavigation& navigation, std::shared_ptr<StoreHandle> store,
                      std::shared_ptr<IRegisterSession> session)
{
    // Fails at registration, not at the first visit to the page.
    if (!store || !session) throw std::invalid_argument("The home page needs the store and the register session");
    frame.RegisterPage(Pages::HomePage, QUrl(QStringLiteral("qrc:/Till/Register/HomePage.qml")),
                       [&navigation, store, session](const std::any&) -> std::shared_ptr<QObject> {
                           // The store handle is called at each navigation, not once at
                           // registration. `navigation` is captured by reference and must outlive
                           // the registered page, whereas the store handle and the session are
                           // kept alive by the closure.
                           return std::make_shared<HomePageVM>(navigation, (*store)(), session);
                       });
}
