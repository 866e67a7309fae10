#pragma once
// Queries over one record class: conditions built from member pointers, ordering, and the
// results as live records of the handle.
//
//   using Store::Field;
//   auto items = db->All<Item>()
//                    .Where(Field(&Item::Blocked) == false && Field(&Item::Description).Like("*coca*"))
//                    .OrderBy(&Item::No)
//                    .ToList();

#include "Record.h"
#include "Results.h"

#include <functional>
#include <future>
#include <initializer_list>
#include <optional>

namespace Store {

class ReadScope;

// One read transaction around the reads of a block: the file is locked once for all of them,
// and they all see one state of it (a scanned code's reference, then its item):
//
//   Store::ReadTransaction read(db);
//   auto reference = db->All<ItemCrossReference>().Where(...).First();
//   auto item = reference ? reference->Item.get() : nullptr;
//
// Inside an open transaction of the handle it adds nothing. No write may start while it is open
// (a StoreError). It keeps the handle open and belongs to the handle's thread; keep it short, as
// the file's checkpoints wait for it.
class ReadTransaction {
public:
    explicit ReadTransaction(const std::shared_ptr<Database>& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    std::shared_ptr<Database> db_;
    std::unique_ptr<ReadScope> scope_;
};

struct CondNode {
    enum Kind { Compare, IsNull, NotNull, StartsWith, Like, In, LinkWhere, ListContains, ListAny, And, Or, Not };
    Kind kind = And;
    const ClassInfo* cls = nullptr;
    int field = -1;
    const char* op = "IS";
    Value value;
    std::vector<Value> values;
    QString pattern;
    std::vector<int> fields; // Like over several fields (any of them matches); else `field`
    std::vector<std::shared_ptr<const CondNode>> children;
};

// A condition on the records of one class; combine with &&, || and !.
class Cond {
public:
    explicit Cond(std::shared_ptr<const CondNode> n) : node_(std::move(n)) {}
    const CondNode& Node() const { return *node_; }
    const std::shared_ptr<const CondNode>& NodePtr() const { return node_; }
    const ClassInfo* Class() const { return node_->cls; }
    friend Cond operator&&(const Cond& a, const Cond& b) { return Combine(CondNode::And, a, b); }
    friend Cond operator||(const Cond& a, const Cond& b) { return Combine(CondNode::Or, a, b); }
    friend Cond operator!(const Cond& a)
    {
        auto n = std::make_shared<CondNode>();
        n->kind = CondNode::Not;
        n->cls = a.node_->cls;
        n->children = {a.node_};
        return Cond(n);
    }

private:
    static Cond Combine(CondNode::Kind k, const Cond& a, const Cond& b);
    std::shared_ptr<const CondNode> node_;
};

template <class M>
Value ToValue(const M& v)
{
    return Scalar<M>::Get(v);
}
inline Value ToValue(const char* v)
{
    return Value(QString::fromUtf8(v));
}

template <class M>
M FromValue(const Value& v);

// A field of class T, from its member pointer, to build conditions.
template <class T, class M>
class FieldRef {
    static constexpr bool IsLink = FieldTypeOf<M>::value == FieldType::Link || FieldTypeOf<M>::value == FieldType::List;

public:
    explicit FieldRef(M T::*member) : index_(T::Class().FieldIndexAt(MemberOffset(member))) {}

    Cond operator==(const M& v) const requires(!IsLink) { return Compare("IS", ToValue(v)); }
    Cond operator!=(const M& v) const requires(!IsLink) { return Compare("IS NOT", ToValue(v)); }
    Cond operator<(const M& v) const requires(!IsLink) { return Compare("<", ToValue(v)); }
    Cond operator<=(const M& v) const requires(!IsLink) { return Compare("<=", ToValue(v)); }
    Cond operator>(const M& v) const requires(!IsLink) { return Compare(">", ToValue(v)); }
    Cond operator>=(const M& v) const requires(!IsLink) { return Compare(">=", ToValue(v)); }
    Cond In(const std::vector<M>& values) const requires(!IsLink)
    {
        auto n = Make(CondNode::In);
        for (const auto& v : values) n->values.push_back(ToValue(v));
        return Cond(n);
    }
    Cond IsNull() const { return Cond(Make(CondNode::IsNull)); }
    Cond IsNotNull() const { return Cond(Make(CondNode::NotNull)); }

    // Case-insensitive (Unicode case folding), null never matches.
    Cond StartsWith(const QString& prefix) const requires std::is_same_v<M, QString>
    {
        auto n = Make(CondNode::StartsWith);
        n->pattern = prefix;
        return Cond(n);
    }
    // Case-insensitive wildcard match: '*' any run of characters, '?' one character; every other
    // character (also '%', '_' and '[') is literal. Null never matches.
    Cond Like(const QString& pattern) const requires std::is_same_v<M, QString>
    {
        auto n = Make(CondNode::Like);
        n->pattern = pattern;
        return Cond(n);
    }

    // Links: to a given record (or nullptr), or to a record that meets a condition.
    template <class U>
    Cond operator==(const std::shared_ptr<U>& target) const requires(FieldTypeOf<M>::value == FieldType::Link)
    {
        return LinkCompare("IS", target.get());
    }
    Cond operator==(std::nullptr_t) const requires(FieldTypeOf<M>::value == FieldType::Link) { return IsNull(); }
    template <class U>
    Cond operator!=(const std::shared_ptr<U>& target) const requires(FieldTypeOf<M>::value == FieldType::Link)
    {
        return LinkCompare("IS NOT", target.get());
    }
    Cond Matches(const Cond& targetCondition) const requires(FieldTypeOf<M>::value == FieldType::Link)
    {
        auto n = Make(CondNode::LinkWhere);
        n->children = {targetCondition.NodePtr()};
        return Cond(n);
    }
    // Lists: holds a given record, or any record that meets a condition.
    template <class U>
    Cond Contains(const std::shared_ptr<U>& target) const requires(FieldTypeOf<M>::value == FieldType::List)
    {
        auto n = Make(CondNode::ListContains);
        n->value = Value(target ? RowOf(*target) : std::int64_t(-1));
        return Cond(n);
    }
    Cond Any(const Cond& targetCondition) const requires(FieldTypeOf<M>::value == FieldType::List)
    {
        auto n = Make(CondNode::ListAny);
        n->children = {targetCondition.NodePtr()};
        return Cond(n);
    }

private:
    static std::int64_t RowOf(const Object& o);
    std::shared_ptr<CondNode> Make(CondNode::Kind k) const
    {
        auto n = std::make_shared<CondNode>();
        n->kind = k;
        n->cls = &T::Class();
        n->field = index_;
        return n;
    }
    Cond Compare(const char* op, Value v) const
    {
        auto n = Make(CondNode::Compare);
        n->op = op;
        n->value = std::move(v);
        return Cond(n);
    }
    Cond LinkCompare(const char* op, const Object* target) const;
    int index_;
};

std::int64_t StoredRowForQuery(const Object& o);

template <class T, class M>
std::int64_t FieldRef<T, M>::RowOf(const Object& o)
{
    return StoredRowForQuery(o);
}

template <class T, class M>
Cond FieldRef<T, M>::LinkCompare(const char* op, const Object* target) const
{
    auto n = Make(CondNode::Compare);
    n->op = op;
    n->value = target ? Value(StoredRowForQuery(*target)) : Value();
    return Cond(n);
}

template <class T, class M>
FieldRef<T, M> Field(M T::*member)
{
    return FieldRef<T, M>(member);
}

// Like on several text fields of T at once: a record matches when any of them matches. One
// condition, so that a full-text index over the fields can narrow it as a whole.
//   Store::AnyLike<Item>({&Item::No, &Item::Description}, "*" + word + "*")
template <class T>
Cond AnyLike(std::initializer_list<QString T::*> members, const QString& pattern)
{
    if (members.size() == 0) throw StoreError("AnyLike needs at least one field");
    auto n = std::make_shared<CondNode>();
    n->kind = CondNode::Like;
    n->cls = &T::Class();
    for (auto m : members) n->fields.push_back(T::Class().FieldIndexAt(MemberOffset(m)));
    n->field = n->fields.front();
    n->pattern = pattern;
    return Cond(n);
}

// The rows of a query read without loading their records: for each row, in the query's order,
// a link to the stored record (loaded when followed) and the stored values of a few chosen
// fields (texts as QString or none, numbers, flags and date-times as integers or doubles, links
// as the target's row; a list column holds its links, see ListAt). Inside a write, the values
// are those of the live records.
class RowSetBase {
public:
    std::size_t Size() const { return rows_.size(); }
    std::size_t Width() const { return width_; }
    const Value& ValueAt(std::size_t row, std::size_t column) const { return values_[row * width_ + column]; }
    QString TextAt(std::size_t row, std::size_t column) const
    {
        const auto* s = std::get_if<QString>(&ValueAt(row, column));
        return s ? *s : QString();
    }

protected:
    friend class QueryBase;
    std::shared_ptr<Database> db_;
    std::size_t width_ = 0;
    std::vector<std::int64_t> rows_;
    std::vector<Value> values_;
    std::vector<int> listColumn_; // per column: its place among the lists, or -1
    std::size_t listWidth_ = 0;
    std::vector<std::vector<std::int64_t>> lists_; // per row and list column: the target rows
};

template <class T>
class RowSet : public RowSetBase {
public:
    Link<T> LinkAt(std::size_t row) const
    {
        Link<T> link;
        Internals::SetStoredLink(link, rows_[row], db_);
        return link;
    }
    // The stored list of a list column, as links that load their targets when followed.
    template <class U>
    List<U> ListAt(std::size_t row, std::size_t column) const
    {
        const int k = column < listColumn_.size() ? listColumn_[column] : -1;
        if (k < 0) throw StoreError("The column " + std::to_string(column) + " of these rows is not a list");
        List<U> links;
        const auto& targets = lists_[row * listWidth_ + std::size_t(k)];
        links.resize(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) Internals::SetStoredLink(links[i], targets[i], db_);
        return links;
    }
};

// The untyped part of a query; Query<T> gives it its types.
class QueryBase {
public:
    std::size_t Count() const;
    // Removes the records of the query (from lists and links too); answers how many.
    std::size_t Remove() const;

protected:
    QueryBase(std::shared_ptr<Database> db, const ClassInfo& c) : db_(std::move(db)), cls_(&c) {}
    void AddWhere(const Cond& c);
    void AddOrder(int field, bool ascending) { order_.emplace_back(field, ascending); }
    std::vector<std::shared_ptr<Object>> Run(std::int64_t limit, std::int64_t offset) const;
    // The rows of the query's records, in its order (Results.cpp).
    std::vector<std::int64_t> RowIds() const;
    // The first `limit` rows in the query's order (and one more, if any), when walking that
    // order with a limit is the cheaper way to them (no text index in use, or one that hands
    // over many candidates); or every row (`all`), when the index hands over few; nothing when
    // the plain query is the way (Results.cpp).
    struct FirstRows {
        std::vector<std::int64_t> rows;
        bool all = false;
    };
    std::optional<FirstRows> FirstRowIds(std::size_t limit) const;
    void ReadRows(const std::vector<int>& fields, RowSetBase& out) const;
    // The text of the rows' query, its parameters and the types of its columns; `out` takes
    // their shape. The live records the query reads are saved first.
    struct RowsSql {
        std::string text, from;
        std::vector<Value> params;
        std::vector<FieldType> types;
    };
    RowsSql RowsText(const std::vector<int>& fields, RowSetBase& out) const;
    std::function<void(RowSetBase&)> ReadRowsAside(const std::vector<int>& fields) const;
    Value MaxOf(int field) const;
    double SumOf(int field) const;

    std::shared_ptr<Database> db_;
    const ClassInfo* cls_;
    std::vector<Cond> where_;
    std::vector<std::pair<int, bool>> order_;
    friend struct DatabaseImpl;
    friend class ResultsBase;
};

template <class T>
class Query : public QueryBase {
public:
    Query(std::shared_ptr<Database> db) : QueryBase(std::move(db), T::Class()) {}

    Query& Where(const Cond& c)
    {
        AddWhere(c);
        return *this;
    }
    // Sort keys in order of importance; records with equal keys keep their store order.
    template <class M>
    Query& OrderBy(M T::*member, bool ascending = true)
    {
        AddOrder(cls_->FieldIndexAt(MemberOffset(member)), ascending);
        return *this;
    }
    template <class M>
    Query& OrderByDescending(M T::*member)
    {
        return OrderBy(member, false);
    }

    std::vector<std::shared_ptr<T>> ToList() const { return Cast(Run(-1, 0)); }
    // The same records as ToList, in the same order, each built when it is first read: the
    // query finds the rows only (see Results.h).
    Results<T> ToResults() const { return Results<T>(db_, RowIds()); }
    // The same results for a list whose first screen is wanted at once: the first block of rows
    // is found alone where that is cheaper (by walking the query's order with a limit), the
    // others when first needed (size(), an entry past the block), from the file as it is then;
    // the first block keeps its places and no row is given twice. KnownSize() tells how many
    // rows are found without finding more.
    Results<T> ToResultsCountLater() const
    {
        auto first = FirstRowIds(ResultsBase::kBlock);
        if (!first) return ToResults();
        if (first->all) return Results<T>(db_, std::move(first->rows));
        return Results<T>(db_, std::move(first->rows), *this);
    }
    std::shared_ptr<T> First() const
    {
        auto r = Run(1, 0);
        return r.empty() ? nullptr : std::static_pointer_cast<T>(r.front());
    }
    // The record at a position of the query's order; an error past the end.
    std::shared_ptr<T> At(std::size_t index) const
    {
        auto r = Run(1, std::int64_t(index));
        if (r.empty()) throw StoreError(cls_->Name() + ": no record at position " + QString::number(index));
        return std::static_pointer_cast<T>(r.front());
    }
    // The query's rows as links with the values of the given fields, without loading the
    // records: rows.LinkAt(i), rows.TextAt(i, 0), rows.ValueAt(i, 1), rows.ListAt<U>(i, 2).
    template <class... M>
    RowSet<T> Rows(M T::*... members) const
    {
        RowSet<T> out;
        ReadRows({cls_->FieldIndexAt(MemberOffset(members))...}, out);
        return out;
    }
    // The same rows (no list column) read on a second connection of the file in a thread of its
    // own, while this thread goes on; get() waits for them. Only in a write transaction of the
    // handle that has written nothing yet: no other connection can commit meanwhile, so both
    // read the same file.
    template <class... M>
    std::future<RowSet<T>> RowsAside(M T::*... members) const
    {
        auto read = ReadRowsAside({cls_->FieldIndexAt(MemberOffset(members))...});
        return std::async(std::launch::async, [read = std::move(read)] {
            RowSet<T> out;
            read(out);
            return out;
        });
    }
    // The greatest value of a field among the query's records; none when there is no value.
    template <class M>
    std::optional<M> Max(M T::*member) const
    {
        Value v = MaxOf(cls_->FieldIndexAt(MemberOffset(member)));
        if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
        return FromValue<M>(v);
    }

    // The sum of a number field over the query's records, 0 when there are none (Aggregates.cpp).
    template <class M>
    double Sum(M T::*member) const
    {
        static_assert(std::is_arithmetic_v<M>, "Sum adds numbers");
        return SumOf(cls_->FieldIndexAt(MemberOffset(member)));
    }

private:
    static std::vector<std::shared_ptr<T>> Cast(std::vector<std::shared_ptr<Object>>&& v)
    {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(v.size());
        for (auto& o : v) out.push_back(std::static_pointer_cast<T>(std::move(o)));
        return out;
    }
};

template <>
inline QString FromValue<QString>(const Value& v)
{
    if (auto* s = std::get_if<QString>(&v)) return *s;
    return QString();
}
template <>
inline int FromValue<int>(const Value& v)
{
    if (auto* i = std::get_if<std::int64_t>(&v)) return int(*i);
    if (auto* d = std::get_if<double>(&v)) return int(*d);
    return 0;
}
template <>
inline double FromValue<double>(const Value& v)
{
    if (auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    return 0;
}
template <>
inline bool FromValue<bool>(const Value& v)
{
    return FromValue<int>(v) != 0;
}
template <>
inline QDateTime FromValue<QDateTime>(const Value& v)
{
    if (auto* i = std::get_if<std::int64_t>(&v)) return QDateTime::fromMSecsSinceEpoch(*i, Qt::UTC);
    return QDateTime();
}

} // namespace Store
