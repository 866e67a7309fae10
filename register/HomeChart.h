#pragma once
// The home dashboard's bar chart of six months of revenue: the geometry of its grid, labels and
// bars for the size of the border it sits in, and the view model that gives it to the page.
//
// Sizes are in device-independent pixels. For a border of bw x bh the canvas is W = bw - 50 by
// H = bh - 56.25; the base line is at y = H from x = 37.5 to W - 25; the bars start at 62.5, each
// B = (W - 75) / n - 25 wide with 25 between them, their height Value x H / M for the largest
// value M. The grid lines go up from the base line by a step of M / 4 (rounded, halves away
// from zero) while they stay above y = -15. Labels are placed by their text length, a character
// being estimated at 12 / 1.9 pixels.
//
// Nothing here divides by zero: no months, a maximum of 0 or a step of 0 give the base line and
// its label 0 only; a negative month draws no bar (its labels stay); a canvas too narrow for bars
// draws none; a border smaller than the margins draws nothing.

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

// One bar: the month as "MM/yy" and its revenue.
struct GraphItem {
    QString Header;
    double Value = 0;
};

struct ChartLine {
    double x1 = 0, x2 = 0, y = 0;
    bool baseLine = false; // opaque and solid; the others are faint and dashed (6, 1)
};

struct ChartLabel {
    QString text;
    double x = 0, y = 0;
    bool value = false; // a bar's value: bold, in the bars' colour
};

struct ChartBar {
    double x = 0, y = 0, width = 0, height = 0;
};

struct ChartGeometry {
    double width = 0, height = 0; // the canvas
    std::vector<ChartLine> lines;
    std::vector<ChartLabel> labels;
    std::vector<ChartBar> bars;
};

namespace HomeChart {
inline constexpr double FontSize = 12;
inline constexpr double CharWidth = FontSize / 1.9;
// The bars' colour.
inline const QColor BarColor = QColor(0x0F, 0xA8, 0x93);

// The grid labels' values: "### ### ##0" (the two spaces always written).
QString GridLabel(qint64 value);
// A bar's value label: "### ### ##0.00", then " " and `currencySymbol`.
QString ValueLabel(double value, const QString& currencySymbol);

// The chart of `items` (oldest first) in a border of `borderWidth` x `borderHeight`.
ChartGeometry LayOut(const std::vector<GraphItem>& items, double borderWidth, double borderHeight,
                     const QString& currencySymbol);
} // namespace HomeChart

// Rows of a few named roles, for the small lists of the dashboard (its chart's parts, its best
// sellers, the lines of the last ticket, its pivot items).
class RowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ Count NOTIFY countChanged)
public:
    explicit RowsModel(QList<QByteArray> roles, QObject* parent = nullptr);
    // Replaces the rows; each holds one value per role, in the roles' order.
    void SetRows(std::vector<QVariantList> rows);
    int Count() const { return int(rows_.size()); }
    // The value of `role` in row `row` (an invalid QVariant out of range).
    QVariant Value(int row, const QByteArray& role) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<QByteArray> roles_;
    std::vector<QVariantList> rows_;
};

// One revenue chart of the page. The page binds the border's size; the chart lays itself out
// again at each change. Lines: roles x1, x2, lineY, strokeColor, dashed; labels: caption, labelX,
// labelY, bold, textColor; bars: barX, barY, barWidth, barHeight.
class RevenueChart : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home page's view model")
    Q_PROPERTY(double borderWidth READ BorderWidth WRITE SetBorderWidth NOTIFY geometryChanged)
    Q_PROPERTY(double borderHeight READ BorderHeight WRITE SetBorderHeight NOTIFY geometryChanged)
    Q_PROPERTY(double canvasWidth READ CanvasWidth NOTIFY geometryChanged)
    Q_PROPERTY(double canvasHeight READ CanvasHeight NOTIFY geometryChanged)
    Q_PROPERTY(QAbstractListModel* lines READ Lines CONSTANT)
    Q_PROPERTY(QAbstractListModel* labels READ Labels CONSTANT)
    Q_PROPERTY(QAbstractListModel* bars READ Bars CONSTANT)
    Q_PROPERTY(QColor barColor READ BarColor CONSTANT)
public:
    explicit RevenueChart(QObject* parent = nullptr);

    // The months to draw (oldest first) and the symbol after their values.
    void SetItems(std::vector<GraphItem> items, QString currencySymbol);

    const std::vector<GraphItem>& Items() const { return items_; }
    double BorderWidth() const { return borderWidth_; }
    double BorderHeight() const { return borderHeight_; }
    void SetBorderWidth(double width);
    void SetBorderHeight(double height);
    double CanvasWidth() const { return geometry_.width; }
    double CanvasHeight() const { return geometry_.height; }
    const ChartGeometry& Geometry() const { return geometry_; }
    RowsModel* Lines() { return &lines_; }
    RowsModel* Labels() { return &labels_; }
    RowsModel* Bars() { return &bars_; }
    QColor BarColor() const { return HomeChart::BarColor; }

Q_SIGNALS:
    void geometryChanged();

private:
    void Relayout();

    std::vector<GraphItem> items_;
    QString currencySymbol_;
    double borderWidth_ = 0, borderHeight_ = 0;
    ChartGeometry geometry_;
    RowsModel lines_, labels_, bars_;
};
