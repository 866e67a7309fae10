/*
 * Turns monthly revenue into positioned lines, labels and bars and exposes them as list models.
 * LayOut computes the geometry from its arguments alone and keeps no state. RevenueChart holds
 * those inputs, and a new set of items or a changed border size runs the whole layout again,
 * refills its three RowsModels and then signals the page.
 */
#include "HomeChart.h"

#include "Formatting.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLeft = 37.5;      // the grid's left end, the labels' right edge
constexpr double kRightMargin = 25; // the grid's right end is W - 25
constexpr double kGap = 25;         // between two bars, and before the first
constexpr double kTopLimit = -15;   // grid lines go up while y stays at or below this
constexpr int kMaxGridLines = 64;   // a bound, whatever the sizes
const QColor kLabelColor = QColor(0, 0, 0);
const QColor kBaseLineColor = QColor(0, 0, 0);
const QColor kGridLineColor = QColor(0, 0, 0, 0x32);

double TextWidth(const QString& text)
{
    return HomeChart::CharWidth * double(text.size());
}

} // namespace

QString HomeChart::GridLabel(qint64 value)
{
    return Fmt::Number(value, u"### ### ##0");
}

QString HomeChart::ValueLabel(double value, const QString& currencySymbol)
{
    return Fmt::Number(value, u"### ### ##0.00") + QStringLiteral(" ") + currencySymbol;
}

// For a border of 650 x 256.25 the canvas is 600 x 200. Six months with a maximum of 1000 give
// grid lines at y = 200, 150, 100, 50 and 0, bars 62.5 wide starting at x = 62.5, 150 and so on,
// and a month of 500 gets a bar 100 high.
ChartGeometry HomeChart::LayOut(const std::vector<GraphItem>& items, double borderWidth, double borderHeight,
                                const QString& currencySymbol)
{
    ChartGeometry chart;
    const double W = borderWidth - 50;
    const double H = borderHeight - 56.25;
    // A border smaller than its margins (not laid out yet, or squeezed): nothing to draw.
    if (!std::isfinite(W) || !std::isfinite(H) || W <= 0 || H <= 0) return chart;
    chart.width = W;
    chart.height = H;

    // Starting from 0 keeps the maximum at 0 when the months are all negative; infinite and NaN
    // values are left out so that they cannot spoil the scale.
    double M = 0;
    for (const auto& item : items)
        if (std::isfinite(item.Value)) M = std::max(M, item.Value);
    // Rounding keeps the labels whole, so the grid need not meet the maximum: 10 gives a step of 3
    // and labels 0, 3, 6, 9. A maximum of 1 gives a step of 0.
    const double S = std::round(M / 4); // halves away from zero

    // The grid, from the base line up.
    double y = H;
    qint64 label = 0;
    for (int line = 0; line < kMaxGridLines && y >= kTopLimit; ++line) {
        chart.lines.push_back({kLeft, W - kRightMargin, y, line == 0});
        const QString text = GridLabel(label);
        chart.labels.push_back({text, kLeft - TextWidth(text), y - 12.5, false});
        // Tested after the base line and its label are stored, so these remain; going on would
        // divide by a zero maximum or repeat the same line.
        if (S <= 0 || M <= 0) break;
        y -= S * H / M;
        label += qint64(S);
    }

    if (items.empty()) return chart;
    const double B = (W - 75) / double(items.size()) - kGap;
    // Too narrow for bars: the grid alone.
    if (!(B > 0)) return chart;
    double x = kLeft + kGap;
    for (const auto& item : items) {
        const double value = std::isfinite(item.Value) ? item.Value : 0;
        // A month without a positive total has no bar (the maximum may be 0).
        const double height = M > 0 && value > 0 ? value * H / M : 0;
        // Only the bar depends on the height. The labels are still added and x still advances, so
        // a month without a bar keeps its column.
        if (height > 0) chart.bars.push_back({x, H - height, B, height});
        chart.labels.push_back({item.Header, x + B / 2 - TextWidth(item.Header) / 2, H + 5, false});
        const QString text = ValueLabel(value, currencySymbol);
        // Right-aligned with the bar and 15 above its top; without a bar it sits 15 above the base
        // line.
        chart.labels.push_back({text, x + B - TextWidth(text), H - height - 15, true});
        x += B + kGap;
    }
    return chart;
}

// ---- RowsModel ----

RowsModel::RowsModel(QList<QByteArray> roles, QObject* parent) : QAbstractListModel(parent), roles_(std::move(roles)) {}

void RowsModel::SetRows(std::vector<QVariantList> rows)
{
    // Compared before the move replaces the old rows; the signal waits until the reset has ended,
    // so listeners read the new count.
    const bool countChanges = rows.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
}

QVariant RowsModel::Value(int row, const QByteArray& role) const
{
    const int column = int(roles_.indexOf(role));
    if (row < 0 || row >= Count() || column < 0) return {};
    const auto& values = rows_[std::size_t(row)];
    // A row shorter than the role list gives an invalid QVariant for its missing values.
    return column < values.size() ? values[column] : QVariant();
}

int RowsModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has to report 0 in a flat list.
    return parent.isValid() ? 0 : Count();
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // Must mirror the numbering in roleNames: the third role is UserRole + 3 and reads column 2.
    const int column = role - (Qt::UserRole + 1);
    if (column < 0 || column >= roles_.size()) return {};
    return Value(index.row(), roles_[column]);
}

QHash<int, QByteArray> RowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_[i]);
    return names;
}

// ---- RevenueChart ----

RevenueChart::RevenueChart(QObject* parent)
    : QObject(parent),
      lines_({"x1", "x2", "lineY", "strokeColor", "dashed"}),
      labels_({"caption", "labelX", "labelY", "bold", "textColor"}),
      bars_({"barX", "barY", "barWidth", "barHeight"})
{
}

void RevenueChart::SetItems(std::vector<GraphItem> items, QString currencySymbol)
{
    items_ = std::move(items);
    currencySymbol_ = std::move(currencySymbol);
    Relayout();
}

void RevenueChart::SetBorderWidth(double width)
{
    // An unchanged size stops here, which spares a model reset and keeps a binding that writes the
    // same value back from looping through geometryChanged.
    if (width == borderWidth_) return;
    borderWidth_ = width;
    Relayout();
}

void RevenueChart::SetBorderHeight(double height)
{
    if (height == borderHeight_) return;
    borderHeight_ = height;
    Relayout();
}

void RevenueChart::Relayout()
{
    geometry_ = HomeChart::LayOut(items_, borderWidth_, borderHeight_, currencySymbol_);
    // Values are matched to roles by position, so each row below must follow the order of the role
    // lists in the constructor.
    std::vector<QVariantList> lines, labels, bars;
    for (const auto& l : geometry_.lines)
        lines.push_back({l.x1, l.x2, l.y, l.baseLine ? kBaseLineColor : kGridLineColor, !l.baseLine});
    for (const auto& l : geometry_.labels)
        labels.push_back({l.text, l.x, l.y, l.value, l.value ? HomeChart::BarColor : kLabelColor});
    for (const auto& b : geometry_.bars) bars.push_back({b.x, b.y, b.width, b.height});
    // The models are filled before geometryChanged, so its listeners find rows and canvas size
    // from the same layout.
    lines_.SetRows(std::move(lines));
    labels_.SetRows(std::move(labels));
    bars_.SetRows(std::move(bars));
    Q_EMIT geometryChanged();
}
