#pragma once
// The home dashboard: without a signed-in salesperson a welcome; with one, the button that opens
// or closes the register, the cash the register holds, and two views of statistics, each for a
// salesperson holding its right: the salesperson's own (ViewMyStatistics) and the whole
// register's (ViewCashRegisterStatistics). Each view shows today's new customers, tickets, items
// sold and average ticket against yesterday, the month's best-selling items, the lines of the last
// ticket and six months of revenue. Every figure comes from the local statistics and tickets;
// nothing is asked of Business Central. The view model is made at each navigation to the page.

#include "BaseViewModel.h"
#include "HomeChart.h"
#include "RegisterSession.h"
#include "StoreServices.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ContentFrame;
class INavigation;
struct DailyStatistic;
struct SalesPerson;
namespace Store {
class Database;
}

// The figures of one view: today against yesterday.
struct DayFigures {
    int TotalNewCustomers = 0;
    int TotalNewOrders = 0;
    double TotalSoldItems = 0;
    QString TotalAmount; // today's average ticket, as money
    double TotalNewCustomersRate = 0;
    double TotalNewOrdersRate = 0;
    double TotalSoldItemsRate = 0;
    double TotalAmountRate = 0;
};

namespace HomeFigures {
// The three brushes of the rates: no change, a rise, a fall.
inline const QColor ArticlesFontColor = QColor(0x1A, 0x1A, 0x1A);
inline const QColor MainAccentColor = QColor(0x0F, 0xA8, 0x93);
inline const QColor SalesLineDiscountFontColor = QColor(0xC4, 0x2B, 0x1C);

// The change of a count in percent, in whole numbers: today x 100 / yesterday truncated toward
// zero, minus 100; 0 when yesterday's count is not above 0.
double CountRate(int yesterday, int today);
// The change of a quantity in percent; 0 when yesterday's is not above 0.
double QuantityRate(double yesterday, double today);
// The change of the average ticket in percent; 0 unless both days have a positive turnover and
// a positive number of tickets.
double AverageTicketRate(const DailyStatistic& yesterday, const DailyStatistic& today);
// Today's average ticket; 0 without a ticket today.
double AverageTicket(const DailyStatistic& today);
// "▲12,50 %", "▼-25,00 %", or the empty text for 0.
QString RateText(double rate);
QColor RateColor(double rate);
DayFigures Compute(const DailyStatistic& yesterday, const DailyStatistic& today);
} // namespace HomeFigures

class HomePageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigation to the home page")

    Q_PROPERTY(bool signedIn READ SignedIn CONSTANT)
    Q_PROPERTY(bool openingVisible READ OpeningVisible CONSTANT)
    Q_PROPERTY(bool closingVisible READ ClosingVisible CONSTANT)
    Q_PROPERTY(QString crTotalAmount READ CRTotalAmount CONSTANT)
    Q_PROPERTY(QString registerName READ RegisterName CONSTANT)
    Q_PROPERTY(QString salespersonName READ SalespersonName CONSTANT)

    // The own statistics.
    Q_PROPERTY(int totalNewCustomers READ TotalNewCustomers NOTIFY figuresChanged)
    Q_PROPERTY(int totalNewOrders READ TotalNewOrders NOTIFY figuresChanged)
    Q_PROPERTY(double totalSoldItems READ TotalSoldItems NOTIFY figuresChanged)
    Q_PROPERTY(QString totalSoldItemsText READ TotalSoldItemsText NOTIFY figuresChanged)
    Q_PROPERTY(QString totalAmount READ TotalAmount NOTIFY figuresChanged)
    Q_PROPERTY(double totalNewCustomersRate READ TotalNewCustomersRate NOTIFY figuresChanged)
    Q_PROPERTY(double totalNewOrdersRate READ TotalNewOrdersRate NOTIFY figuresChanged)
    Q_PROPERTY(double totalSoldItemsRate READ TotalSoldItemsRate NOTIFY figuresChanged)
    Q_PROPERTY(double totalAmountRate READ TotalAmountRate NOTIFY figuresChanged)
    Q_PROPERTY(QString totalNewCustomersRateStr READ TotalNewCustomersRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QString totalNewOrdersRateStr READ TotalNewOrdersRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QString totalSoldItemsRateStr READ TotalSoldItemsRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QString totalAmountRateStr READ TotalAmountRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalNewCustomersRateColor READ TotalNewCustomersRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalNewOrdersRateColor READ TotalNewOrdersRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalSoldItemsRateColor READ TotalSoldItemsRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalAmountRateColor READ TotalAmountRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QAbstractListModel* monthBestSellingList READ MonthBestSellingList NOTIFY figuresChanged)
    Q_PROPERTY(QAbstractListModel* lastSoldItems READ LastSoldItems NOTIFY figuresChanged)

    // The register's statistics.
    Q_PROPERTY(int totalNewCustomersCaisse READ TotalNewCustomersCaisse NOTIFY figuresChanged)
    Q_PROPERTY(int totalNewOrdersCaisse READ TotalNewOrdersCaisse NOTIFY figuresChanged)
    Q_PROPERTY(double totalSoldItemsCaisse READ TotalSoldItemsCaisse NOTIFY figuresChanged)
    Q_PROPERTY(QString totalSoldItemsCaisseText READ TotalSoldItemsCaisseText NOTIFY figuresChanged)
    Q_PROPERTY(QString totalAmountCaisse READ TotalAmountCaisse NOTIFY figuresChanged)
    Q_PROPERTY(double totalNewCustomersCaisseRate READ TotalNewCustomersCaisseRate NOTIFY figuresChanged)
    Q_PROPERTY(double totalNewOrdersCaisseRate READ TotalNewOrdersCaisseRate NOTIFY figuresChanged)
    Q_PROPERTY(double totalSoldItemsCaisseRate READ TotalSoldItemsCaisseRate NOTIFY figuresChanged)
    Q_PROPERTY(double totalAmountCaisseRate READ TotalAmountCaisseRate NOTIFY figuresChanged)
    Q_PROPERTY(QString totalNewCustomersCaisseRateStr READ TotalNewCustomersCaisseRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QString totalNewOrdersCaisseRateStr READ TotalNewOrdersCaisseRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QString totalSoldItemsCaisseRateStr READ TotalSoldItemsCaisseRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QString totalAmountCaisseRateStr READ TotalAmountCaisseRateStr NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalNewCustomersCaisseRateColor READ TotalNewCustomersCaisseRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalNewOrdersCaisseRateColor READ TotalNewOrdersCaisseRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalSoldItemsCaisseRateColor READ TotalSoldItemsCaisseRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QColor totalAmountCaisseRateColor READ TotalAmountCaisseRateColor NOTIFY figuresChanged)
    Q_PROPERTY(QAbstractListModel* monthBestSellingListCaisse READ MonthBestSellingListCaisse NOTIFY figuresChanged)
    Q_PROPERTY(QAbstractListModel* lastSoldItemsCaisse READ LastSoldItemsCaisse NOTIFY figuresChanged)

    // The views and the rights.
    Q_PROPERTY(bool myStatsVisibility READ MyStatsVisibility NOTIFY figuresChanged)
    Q_PROPERTY(bool allStatsVisibility READ AllStatsVisibility NOTIFY figuresChanged)
    Q_PROPERTY(bool statsVisibility READ StatsVisibility NOTIFY figuresChanged)
    Q_PROPERTY(bool myStatsNoPermissionVisibility READ MyStatsNoPermissionVisibility NOTIFY figuresChanged)
    Q_PROPERTY(QString myStatsNoPermissionText READ MyStatsNoPermissionText CONSTANT)
    Q_PROPERTY(bool allStatsLock READ AllStatsLock NOTIFY figuresChanged)
    // The pivot's items, those of the rights held: roles `key` ("my", "register"), `title` and
    // `name` (the header's objectName, "pviMyStats" or "pviCRStats").
    Q_PROPERTY(QAbstractListModel* pivotItems READ PivotItems CONSTANT)
    // The key of the pivot item shown; empty without any.
    Q_PROPERTY(QString currentPivot READ CurrentPivot NOTIFY currentPivotChanged)
    Q_PROPERTY(bool myStatsShown READ MyStatsShown NOTIFY currentPivotChanged)
    Q_PROPERTY(bool crStatsShown READ CRStatsShown NOTIFY currentPivotChanged)
    Q_PROPERTY(RevenueChart* chart READ Chart CONSTANT)
    Q_PROPERTY(RevenueChart* chartCaisse READ ChartCaisse CONSTANT)

public:
    static inline const QString MyStatsTitle = QStringLiteral("Mes statistiques");
    static inline const QString RegisterStatsTitle = QStringLiteral("Statistiques de la caisse");
    static inline const QString MyPivot = QStringLiteral("my");
    static inline const QString RegisterPivot = QStringLiteral("register");

    // Reads everything once: the figures (RefreshData), the rights, and each chart whose view
    // the salesperson may see (LoadStatsCA).
    HomePageVM(INavigation& navigation, std::shared_ptr<Store::Database> db, std::shared_ptr<IRegisterSession> session,
               QObject* parent = nullptr);
    ~HomePageVM() override;

    // Reads the day's and yesterday's statistics, the month's best sellers and the last tickets
    // again, and the rights.
    void RefreshData();
    // The six months of revenue of the register (displayCRStats) or of the signed-in salesperson.
    std::vector<GraphItem> LoadStatsCA(bool displayCRStats) const;

    // The buttons: the opening or closing page for a salesperson who holds the right, else
    // "Action non autorisée".
    Q_INVOKABLE void btnOpening_Click();
    Q_INVOKABLE void btnClosing_Click();
    Q_INVOKABLE void selectPivot(const QString& key);

    bool SignedIn() const { return person_ != nullptr; }
    bool OpeningVisible() const { return SignedIn() && !opened_; }
    bool ClosingVisible() const { return SignedIn() && opened_; }
    QString CRTotalAmount() const { return crTotalAmount_; }
    QString RegisterName() const { return registerName_; }
    QString SalespersonName() const;

    int TotalNewCustomers() const { return own_.TotalNewCustomers; }
    int TotalNewOrders() const { return own_.TotalNewOrders; }
    double TotalSoldItems() const { return own_.TotalSoldItems; }
    QString TotalSoldItemsText() const;
    QString TotalAmount() const { return own_.TotalAmount; }
    double TotalNewCustomersRate() const { return own_.TotalNewCustomersRate; }
    double TotalNewOrdersRate() const { return own_.TotalNewOrdersRate; }
    double TotalSoldItemsRate() const { return own_.TotalSoldItemsRate; }
    double TotalAmountRate() const { return own_.TotalAmountRate; }
    QString TotalNewCustomersRateStr() const { return HomeFigures::RateText(own_.TotalNewCustomersRate); }
    QString TotalNewOrdersRateStr() const { return HomeFigures::RateText(own_.TotalNewOrdersRate); }
    QString TotalSoldItemsRateStr() const { return HomeFigures::RateText(own_.TotalSoldItemsRate); }
    QString TotalAmountRateStr() const { return HomeFigures::RateText(own_.TotalAmountRate); }
    QColor TotalNewCustomersRateColor() const { return HomeFigures::RateColor(own_.TotalNewCustomersRate); }
    QColor TotalNewOrdersRateColor() const { return HomeFigures::RateColor(own_.TotalNewOrdersRate); }
    QColor TotalSoldItemsRateColor() const { return HomeFigures::RateColor(own_.TotalSoldItemsRate); }
    QColor TotalAmountRateColor() const { return HomeFigures::RateColor(own_.TotalAmountRate); }
    RowsModel* MonthBestSellingList() { return &bestSellers_; }
    RowsModel* LastSoldItems() { return &lastLines_; }

    int TotalNewCustomersCaisse() const { return register_.TotalNewCustomers; }
    int TotalNewOrdersCaisse() const { return register_.TotalNewOrders; }
    double TotalSoldItemsCaisse() const { return register_.TotalSoldItems; }
    QString TotalSoldItemsCaisseText() const;
    QString TotalAmountCaisse() const { return register_.TotalAmount; }
    double TotalNewCustomersCaisseRate() const { return register_.TotalNewCustomersRate; }
    double TotalNewOrdersCaisseRate() const { return register_.TotalNewOrdersRate; }
    double TotalSoldItemsCaisseRate() const { return register_.TotalSoldItemsRate; }
    double TotalAmountCaisseRate() const { return register_.TotalAmountRate; }
    QString TotalNewCustomersCaisseRateStr() const { return HomeFigures::RateText(register_.TotalNewCustomersRate); }
    QString TotalNewOrdersCaisseRateStr() const { return HomeFigures::RateText(register_.TotalNewOrdersRate); }
    QString TotalSoldItemsCaisseRateStr() const { return HomeFigures::RateText(register_.TotalSoldItemsRate); }
    QString TotalAmountCaisseRateStr() const { return HomeFigures::RateText(register_.TotalAmountRate); }
    QColor TotalNewCustomersCaisseRateColor() const { return HomeFigures::RateColor(register_.TotalNewCustomersRate); }
    QColor TotalNewOrdersCaisseRateColor() const { return HomeFigures::RateColor(register_.TotalNewOrdersRate); }
    QColor TotalSoldItemsCaisseRateColor() const { return HomeFigures::RateColor(register_.TotalSoldItemsRate); }
    QColor TotalAmountCaisseRateColor() const { return HomeFigures::RateColor(register_.TotalAmountRate); }
    RowsModel* MonthBestSellingListCaisse() { return &bestSellersCaisse_; }
    RowsModel* LastSoldItemsCaisse() { return &lastLinesCaisse_; }

    bool MyStatsVisibility() const { return myStatsPermission; }
    bool AllStatsVisibility() const { return crStatsPermission; }
    bool StatsVisibility() const { return myStatsPermission || crStatsPermission; }
    bool MyStatsNoPermissionVisibility() const { return !myStatsPermission; }
    QString MyStatsNoPermissionText() const;
    bool AllStatsLock() const { return !crStatsPermission; }
    RowsModel* PivotItems() { return &pivot_; }
    QString CurrentPivot() const { return currentPivot_; }
    bool MyStatsShown() const { return currentPivot_ == MyPivot; }
    bool CRStatsShown() const { return currentPivot_ == RegisterPivot; }
    RevenueChart* Chart() { return &chart_; }
    RevenueChart* ChartCaisse() { return &chartCaisse_; }

    const DayFigures& OwnFigures() const { return own_; }
    const DayFigures& RegisterFigures() const { return register_; }

Q_SIGNALS:
    void figuresChanged();
    void currentPivotChanged();

private:
    // The session page for a salesperson holding `right`, else the refusal.
    template <class Show>
    void OpenSession(int right, Show&& show);
    void ReadRights();
    void ReadLastTicket();

    INavigation& navigation_;
    std::shared_ptr<Store::Database> db_;
    std::shared_ptr<IRegisterSession> session_;
    std::shared_ptr<SalesPerson> person_;
    bool opened_ = false;
    QString crTotalAmount_;
    QString registerName_;

    bool myStatsPermission = false;
    bool crStatsPermission = false;
    DayFigures own_, register_;
    RowsModel bestSellers_, bestSellersCaisse_, lastLines_, lastLinesCaisse_, pivot_;
    QString currentPivot_;
    RevenueChart chart_, chartCaisse_;
};

// Registers the home page (Pages::HomePage) in the content frame: each navigation makes a new
// view model with `navigation`, the shared store handle of that moment and `session`.
void RegisterHomePage(ContentFrame& frame, INavigation& navigation, std::shared_ptr<StoreHandle> store,
                      std::shared_ptr<IRegisterSession> session);
