#pragma once
// Typed access to the members of a record, one implementation per member type. Included by
// Record.h; record code does not use it directly. The SQLite calls that bind and read a column
// are in ColumnAccess.cpp: no code outside the engine sees <sqlite3.h>.

#include "Record.h"

#include <cmath>
#include <cstring>

namespace Store {

// What the engine and the typed accessors may touch inside objects and links.
struct Internals {
    static void SetStoredLink(LinkBase& l, std::int64_t row, const std::shared_ptr<Database>& db)
    {
        l.ptr_.reset();
        l.rowid_ = row;
        l.db_ = db;
    }
    static void SetLink(LinkBase& l, std::shared_ptr<Object> p)
    {
        l.ptr_ = std::move(p);
        l.rowid_ = 0;
        l.db_.reset();
    }
    static Object* Loaded(const LinkBase& l) { return l.ptr_.get(); }
    static const std::shared_ptr<Object>& LoadedShared(const LinkBase& l) { return l.ptr_; }
    static std::int64_t Row(const LinkBase& l) { return l.TargetRow(); }
    // Whether the link's target is a record of `db` (loaded or not).
    static bool Of(const LinkBase& l, const Database* db)
    {
        if (l.ptr_) return l.ptr_->db_ == db;
        return l.rowid_ == 0 || l.db_.lock().get() == db;
    }
    static std::int64_t Row(const Object& o) { return o.removed_ ? 0 : o.rowid_; }
    // A list of a live record left in the store until first used, and what loads it.
    static void SetListPending(const ListBase& l, Object* owner, int field)
    {
        l.owner_ = owner;
        l.field_ = field;
    }
    static bool ListPending(const ListBase& l) { return l.owner_ != nullptr; }
    static bool IsSnapshotOf(const Object& snapshot, const Object& o) { return o.snapshot_.get() == &snapshot; }
    // Reads the stored links of the list `field` of `owner` (ListLoading.cpp).
    static void LoadList(Object& owner, int field);
};

// Text of a date-time in JSON: ISO 8601 with its offset, milliseconds only when there are some.
QString JsonDateTimeText(const QDateTime& dt, bool dateOnly);
QDateTime ParseJsonDateTime(const QString& text);
QString JsonTypeError(const nlohmann::json& j, const char* expected);

// The column calls of links and lists (ColumnAccess.cpp).
namespace Column {
void BindNull(sqlite3_stmt* st, int index);
// A link's target row; 0 (no target) is bound as null.
void BindRow(sqlite3_stmt* st, int index, std::int64_t row);
// False for a null column; else `row` is the column's value.
bool ReadRow(sqlite3_stmt* st, int column, std::int64_t& row);
} // namespace Column

// Per member type: comparison, stored value, JSON; Bind and Read are in ColumnAccess.cpp.
template <class M>
struct Scalar;

template <>
struct Scalar<QString> {
    static bool Eq(const QString& a, const QString& b)
    {
        if (a.isNull() != b.isNull()) return false;
        // A copy shares its text until either side changes: the same text, nothing to compare.
        if (a.constData() == b.constData() && a.size() == b.size()) return true;
        return a == b;
    }
    static Value Get(const QString& v) { return v.isNull() ? Value() : Value(v); }
    static void Bind(sqlite3_stmt* st, int i, const QString& v);
    static void Read(sqlite3_stmt* st, int c, QString& v);
    static bool IsDefault(const QString& v) { return v.isNull(); }
    static bool IsNull(const QString& v) { return v.isNull(); }
    static void ToJson(const QString& v, nlohmann::ordered_json& out, unsigned) { out = v.toStdString(); }
    static void FromJson(const nlohmann::json& j, QString& v, unsigned)
    {
        if (j.is_null()) v = QString();
        else if (j.is_string()) {
            const auto& s = j.get_ref<const std::string&>();
            v = s.empty() ? QStringLiteral("") : QString::fromStdString(s);
        } else if (j.is_number() || j.is_boolean()) v = QString::fromStdString(j.dump());
        else throw StoreError(JsonTypeError(j, "a text"));
    }
};

template <>
struct Scalar<int> {
    static bool Eq(int a, int b) { return a == b; }
    static Value Get(int v) { return Value(std::int64_t(v)); }
    static void Bind(sqlite3_stmt* st, int i, int v);
    static void Read(sqlite3_stmt* st, int c, int& v);
    static bool IsDefault(int v) { return v == 0; }
    static bool IsNull(int) { return false; }
    static void ToJson(int v, nlohmann::ordered_json& out, unsigned) { out = v; }
    static void FromJson(const nlohmann::json& j, int& v, unsigned)
    {
        if (j.is_null()) {
            v = 0;
            return;
        }
        if (j.is_number_integer()) {
            auto x = j.get<std::int64_t>();
            if (x < INT32_MIN || x > INT32_MAX) throw StoreError(JsonTypeError(j, "a 32-bit integer"));
            v = int(x);
            return;
        }
        if (j.is_number_float()) {
            double d = j.get<double>();
            if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
                throw StoreError(JsonTypeError(j, "a 32-bit integer"));
            v = int(d);
            return;
        }
        throw StoreError(JsonTypeError(j, "an integer"));
    }
};

template <>
struct Scalar<double> {
    static bool Eq(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
    static Value Get(double v) { return Value(v); }
    static void Bind(sqlite3_stmt* st, int i, double v);
    static void Read(sqlite3_stmt* st, int c, double& v);
    static bool IsDefault(double v) { return v == 0; }
    static bool IsNull(double) { return false; }
    static void ToJson(double v, nlohmann::ordered_json& out, unsigned) { out = v; }
    static void FromJson(const nlohmann::json& j, double& v, unsigned)
    {
        if (j.is_null()) v = 0;
        else if (j.is_number()) v = j.get<double>();
        else throw StoreError(JsonTypeError(j, "a number"));
    }
};

template <>
struct Scalar<bool> {
    static bool Eq(bool a, bool b) { return a == b; }
    static Value Get(bool v) { return Value(std::int64_t(v ? 1 : 0)); }
    static void Bind(sqlite3_stmt* st, int i, bool v);
    static void Read(sqlite3_stmt* st, int c, bool& v);
    static bool IsDefault(bool v) { return !v; }
    static bool IsNull(bool) { return false; }
    static void ToJson(bool v, nlohmann::ordered_json& out, unsigned) { out = v; }
    static void FromJson(const nlohmann::json& j, bool& v, unsigned)
    {
        if (j.is_null()) v = false;
        else if (j.is_boolean()) v = j.get<bool>();
        else throw StoreError(JsonTypeError(j, "a boolean"));
    }
};

// The offset from UTC stored beside a date-time's instant, in seconds (a local time keeps the
// offset it has at that instant); none for offset 0, read back as UTC, and for no value.
inline Value DateTimeOffset(const QDateTime& v)
{
    if (!v.isValid() || v.offsetFromUtc() == 0) return Value();
    return Value(std::int64_t(v.offsetFromUtc()));
}

template <>
struct Scalar<QDateTime> {
    // Equal when both are none, or name the same instant with the same stored offset.
    static bool Eq(const QDateTime& a, const QDateTime& b)
    {
        // A copy holds the same bits (its short value or its shared data) until either side changes.
        if (std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(QDateTime)) == 0) return true;
        if (a.isValid() != b.isValid()) return false;
        return !a.isValid()
            || (a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && DateTimeOffset(a) == DateTimeOffset(b));
    }
    // The instant (UTC ms): what queries compare and order by.
    static Value Get(const QDateTime& v) { return v.isValid() ? Value(std::int64_t(v.toMSecsSinceEpoch())) : Value(); }
    static void Bind(sqlite3_stmt* st, int i, const QDateTime& v);
    // The instant in UTC; ReadOffset then gives it its stored offset.
    static void Read(sqlite3_stmt* st, int c, QDateTime& v);
    static void ReadOffset(sqlite3_stmt* st, int c, QDateTime& v);
    static bool IsDefault(const QDateTime& v)
    {
        return !v.isValid() || v.toUTC() == QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    }
    static bool IsNull(const QDateTime& v) { return !v.isValid(); }
    static void ToJson(const QDateTime& v, nlohmann::ordered_json& out, unsigned flags)
    {
        out = JsonDateTimeText(v, flags & JsonDate).toStdString();
    }
    static void FromJson(const nlohmann::json& j, QDateTime& v, unsigned)
    {
        if (j.is_null()) {
            v = QDateTime();
            return;
        }
        if (!j.is_string()) throw StoreError(JsonTypeError(j, "a date-time text"));
        v = ParseJsonDateTime(QString::fromStdString(j.get<std::string>()));
    }
};

template <class T, class M>
class ScalarAccess final : public FieldAccess {
public:
    explicit ScalarAccess(M T::*m) : m_(m) {}
    const M& Of(const Object& o) const { return static_cast<const T&>(o).*m_; }
    M& Of(Object& o) const { return static_cast<T&>(o).*m_; }
    bool Equal(const Object& a, const Object& b) const override { return Scalar<M>::Eq(Of(a), Of(b)); }
    void Copy(const Object& from, Object& to) const override { Of(to) = Of(from); }
    Value Get(const Object& o) const override { return Scalar<M>::Get(Of(o)); }
    void Bind(sqlite3_stmt* st, int i, const Object& o) const override { Scalar<M>::Bind(st, i, Of(o)); }
    void Read(sqlite3_stmt* st, int c, Object& o, const std::shared_ptr<Database>&) const override
    {
        Scalar<M>::Read(st, c, Of(o));
    }
    void SetText(Object& o, const QString& v) const override
    {
        if constexpr (std::is_same_v<M, QString>) Of(o) = v;
    }
    Value Offset(const Object& o) const override
    {
        if constexpr (std::is_same_v<M, QDateTime>) return DateTimeOffset(Of(o));
        else return {};
    }
    void ReadOffset(sqlite3_stmt* st, int c, Object& o) const override
    {
        if constexpr (std::is_same_v<M, QDateTime>) Scalar<M>::ReadOffset(st, c, Of(o));
    }
    bool IsDefault(const Object& o) const override { return Scalar<M>::IsDefault(Of(o)); }
    bool IsNull(const Object& o) const override { return Scalar<M>::IsNull(Of(o)); }
    void ToJson(const Object& o, nlohmann::ordered_json& out, unsigned flags, const JsonOptions&) const override
    {
        Scalar<M>::ToJson(Of(o), out, flags);
    }
    void FromJson(const nlohmann::json& j, Object& o, unsigned flags) const override
    {
        Scalar<M>::FromJson(j, Of(o), flags);
    }

private:
    M T::*m_;
};

template <class T, class U>
class LinkAccess final : public FieldAccess {
public:
    explicit LinkAccess(Link<U> T::*m) : m_(m) {}
    const Link<U>& Of(const Object& o) const { return static_cast<const T&>(o).*m_; }
    Link<U>& Of(Object& o) const { return static_cast<T&>(o).*m_; }
    bool Equal(const Object& a, const Object& b) const override { return SameTarget(Of(a), Of(b)); }
    void Copy(const Object& from, Object& to) const override { Of(to) = Of(from); }
    Value Get(const Object& o) const override
    {
        auto row = Internals::Row(Of(o));
        return row ? Value(row) : Value();
    }
    void Bind(sqlite3_stmt* st, int i, const Object& o) const override
    {
        Column::BindRow(st, i, Internals::Row(Of(o)));
    }
    void Read(sqlite3_stmt* st, int c, Object& o, const std::shared_ptr<Database>& db) const override
    {
        std::int64_t row = 0;
        if (Column::ReadRow(st, c, row)) Internals::SetStoredLink(Of(o), row, db);
        else Of(o) = nullptr;
    }
    bool IsDefault(const Object& o) const override { return Of(o).IsNull(); }
    bool IsNull(const Object& o) const override { return Of(o).IsNull(); }
    std::size_t LinkCount(const Object&) const override { return 1; }
    LinkBase* LinkAt(Object& o, std::size_t) const override { return &Of(o); }
    void ToJson(const Object& o, nlohmann::ordered_json& out, unsigned, const JsonOptions& opt) const override
    {
        const U* p = Of(o).get();
        out = p ? Store::ToJson(*p, U::Class(), opt) : nlohmann::ordered_json();
    }
    void FromJson(const nlohmann::json& j, Object& o, unsigned) const override
    {
        if (j.is_null()) {
            Of(o) = nullptr;
            return;
        }
        if (!j.is_object()) throw StoreError(JsonTypeError(j, "an object"));
        auto target = std::make_shared<U>();
        Store::FromJson(j, *target, U::Class());
        Of(o) = target;
    }

private:
    Link<U> T::*m_;
};

template <class T, class U>
class ListAccess final : public FieldAccess {
public:
    explicit ListAccess(List<U> T::*m) : m_(m) {}
    const List<U>& Of(const Object& o) const { return static_cast<const T&>(o).*m_; }
    List<U>& Of(Object& o) const { return static_cast<T&>(o).*m_; }
    bool Equal(const Object& a, const Object& b) const override
    {
        // A list still in the store equals its snapshot: both are the stored links.
        if ((Internals::ListPending(Of(a)) && Internals::IsSnapshotOf(b, a))
            || (Internals::ListPending(Of(b)) && Internals::IsSnapshotOf(a, b)))
            return true;
        const auto& x = Of(a);
        const auto& y = Of(b);
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!SameTarget(x[i], y[i])) return false;
        return true;
    }
    void Copy(const Object& from, Object& to) const override
    {
        // Taking back the stored links of a list still in the store changes nothing.
        if (Internals::ListPending(Of(to)) && Internals::IsSnapshotOf(from, to)) return;
        Of(to) = Of(from);
    }
    Value Get(const Object&) const override { return {}; }
    void Bind(sqlite3_stmt* st, int i, const Object&) const override { Column::BindNull(st, i); }
    void Read(sqlite3_stmt*, int, Object&, const std::shared_ptr<Database>&) const override {}
    bool IsDefault(const Object& o) const override { return Of(o).empty(); }
    bool IsNull(const Object&) const override { return false; }
    std::size_t LinkCount(const Object& o) const override { return Of(o).size(); }
    LinkBase* LinkAt(Object& o, std::size_t i) const override { return &Of(o)[i]; }
    void ListErase(Object& o, std::size_t i) const override { Of(o).erase(Of(o).begin() + std::ptrdiff_t(i)); }
    bool ListPending(const Object& o) const override { return Internals::ListPending(Of(o)); }
    void ListLeaveStored(Object& o, int field) const override
    {
        auto& list = Of(o);
        Internals::SetListPending(list, nullptr, -1);
        list.v_.clear();
        if (field >= 0) Internals::SetListPending(list, &o, field);
    }
    void ListFill(Object& o, const std::int64_t* rows, std::size_t n, const std::shared_ptr<Database>& db) const override
    {
        auto& list = Of(o);
        Internals::SetListPending(list, nullptr, -1);
        list.v_.clear();
        list.v_.resize(n);
        for (std::size_t i = 0; i < n; ++i) Internals::SetStoredLink(list.v_[i], rows[i], db);
    }
    void ToJson(const Object& o, nlohmann::ordered_json& out, unsigned, const JsonOptions& opt) const override
    {
        out = nlohmann::ordered_json::array();
        for (const auto& l : Of(o))
            if (const U* p = l.get()) out.push_back(Store::ToJson(*p, U::Class(), opt));
    }
    void FromJson(const nlohmann::json& j, Object& o, unsigned) const override
    {
        auto& list = Of(o);
        list.clear();
        if (j.is_null()) return;
        if (!j.is_array()) throw StoreError(JsonTypeError(j, "an array"));
        for (const auto& e : j) {
            if (!e.is_object()) throw StoreError(JsonTypeError(e, "an object"));
            auto target = std::make_shared<U>();
            Store::FromJson(e, *target, U::Class());
            list.emplace_back(std::move(target));
        }
    }

private:
    List<U> T::*m_;
};

template <class M>
struct LinkTarget;
template <class U>
struct LinkTarget<Link<U>> {
    using type = U;
};
template <class U>
struct LinkTarget<List<U>> {
    using type = U;
};

template <class T, class M>
std::shared_ptr<FieldAccess> MakeAccess(M T::*member)
{
    if constexpr (FieldTypeOf<M>::value == FieldType::Link)
        return std::make_shared<LinkAccess<T, typename LinkTarget<M>::type>>(member);
    else if constexpr (FieldTypeOf<M>::value == FieldType::List)
        return std::make_shared<ListAccess<T, typename LinkTarget<M>::type>>(member);
    else return std::make_shared<ScalarAccess<T, M>>(member);
}

} // namespace Store
