#pragma once
// Records of the object store: plain structs derived from Store::Object, described once by a
// field table (Store::ClassBuilder) that drives the schema, the storage, the JSON mapping and
// the migrations. See README.md in this folder for how to declare, query and change a record.

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace Store {

class Database;
class ClassInfo;

// Every failure of the store: misuse (a write outside a transaction, a handle used from another
// thread), a broken file, a key conflict.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit StoreError(const std::string& message) : std::runtime_error(message) {}
    explicit StoreError(const char* message) : std::runtime_error(message) {}
};

// Base of every record class. A record is a plain value until it is added to a handle; then it
// is the live object of its stored row on that handle. Copying a record gives a plain value (the
// copy is never stored); assigning one record to another copies the fields and keeps the
// target's storage, so `*stored = downloaded;` inside a write overwrites the stored record.
class Object {
public:
    Object() = default;
    Object(const Object&) noexcept {}
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object() = default;

    // Stored and live on an open handle.
    bool IsManaged() const { return db_ != nullptr && !removed_; }
    // Removed from the store (by this handle or, after a refresh, by another one).
    bool IsRemoved() const { return removed_; }

private:
    friend class Database;
    friend struct IdentityMap;
    friend struct WriteBack;
    friend struct DatabaseImpl;
    friend struct Internals;
    friend class LinkBase;
    friend class ListBase;
    friend class QueryBase;
    Database* db_ = nullptr;
    std::int64_t rowid_ = 0;
    bool removed_ = false;
    std::shared_ptr<Object> snapshot_; // the values of the stored row
    const ClassInfo* class_ = nullptr;
};

// A to-one link. Behaves like a shared_ptr: `if (line->Item) line->Item->No`. A stored link is
// loaded when it is first followed. Assign a std::shared_ptr<T> (or nullptr) to change it.
class LinkBase {
public:
    bool IsNull() const { return !ptr_ && rowid_ == 0; }
    explicit operator bool() const { return !IsNull(); }
    friend bool SameTarget(const LinkBase& a, const LinkBase& b);

protected:
    LinkBase() = default;
    explicit LinkBase(std::shared_ptr<Object> p) : ptr_(std::move(p)) {}
    Object* Resolve(const ClassInfo& target) const;
    // The loaded target (after Resolve), shared with the handle's live records.
    const std::shared_ptr<Object>& Loaded() const { return ptr_; }

private:
    friend class Database;
    friend struct DatabaseImpl;
    friend struct Internals;
    std::int64_t TargetRow() const;
    mutable std::shared_ptr<Object> ptr_;
    mutable std::int64_t rowid_ = 0; // stored target that is not loaded yet
    std::weak_ptr<Database> db_;     // the handle that loads it
};

template <class T>
class Link : public LinkBase {
public:
    Link() = default;
    Link(std::nullptr_t) {}
    Link(std::shared_ptr<T> p) : LinkBase(std::move(p)) {}

    T* get() const { return static_cast<T*>(Resolve(T::Class())); }
    T* operator->() const
    {
        T* p = get();
        if (!p) throw StoreError("A null link to a " + T::Class().Name().toStdString() + " was followed");
        return p;
    }
    T& operator*() const { return *operator->(); }
    std::shared_ptr<T> Shared() const
    {
        Resolve(T::Class());
        return std::static_pointer_cast<T>(Loaded());
    }
    operator std::shared_ptr<T>() const { return Shared(); }

    friend bool operator==(const Link& a, std::nullptr_t) { return a.IsNull(); }
    friend bool operator==(const Link& a, const Link& b) { return SameTarget(a, b); }
    friend bool operator==(const Link& a, const std::shared_ptr<T>& b) { return SameTarget(a, Link(b)); }
};

// What a list field read from the store needs to read its links when first used: its record
// and the field's place in the class's table. A copy never takes it (a copy is loaded).
class ListBase {
protected:
    ListBase() = default;
    ListBase(const ListBase&) noexcept {}
    ListBase& operator=(const ListBase&) noexcept { return *this; }
    ~ListBase() = default;
    // Reads the stored links on the record's handle, if not read yet.
    void Use() const
    {
        if (owner_) LoadStored();
    }

private:
    friend struct Internals;
    void LoadStored() const;
    mutable Object* owner_ = nullptr; // while not loaded: the live record whose list this is
    mutable int field_ = -1;
};

// An ordered list of links (duplicates allowed). Empty and refill it like any vector. A list of
// a record read from the store reads its links the first time it is used (read, iterated,
// compared, copied or changed), from the record's handle and on its thread.
template <class T>
class List : public ListBase {
public:
    using value_type = Link<T>;
    using Vector = std::vector<Link<T>>;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;
    using size_type = std::size_t;
    using reference = Link<T>&;
    using const_reference = const Link<T>&;

    List() = default;
    List(std::initializer_list<Link<T>> links) : v_(links) {}
    List(const List& o) : ListBase(o), v_(o.Items()) {}
    List(List&& o) : ListBase(o), v_(std::move(o.Items())) {}
    template <class It>
    List(It first, It last) : v_(first, last)
    {
    }
    List& operator=(const List& o)
    {
        if (this != &o) {
            const Vector& from = o.Items();
            Items() = from;
        }
        return *this;
    }
    List& operator=(List&& o)
    {
        if (this != &o) Items() = std::move(o.Items());
        return *this;
    }
    List& operator=(std::initializer_list<Link<T>> links)
    {
        Items() = links;
        return *this;
    }

    iterator begin() { return Items().begin(); }
    iterator end() { return Items().end(); }
    const_iterator begin() const { return Items().begin(); }
    const_iterator end() const { return Items().end(); }
    const_iterator cbegin() const { return Items().cbegin(); }
    const_iterator cend() const { return Items().cend(); }
    size_type size() const { return Items().size(); }
    bool empty() const { return Items().empty(); }
    Link<T>& operator[](size_type i) { return Items()[i]; }
    const Link<T>& operator[](size_type i) const { return Items()[i]; }
    Link<T>& at(size_type i) { return Items().at(i); }
    const Link<T>& at(size_type i) const { return Items().at(i); }
    Link<T>& front() { return Items().front(); }
    const Link<T>& front() const { return Items().front(); }
    Link<T>& back() { return Items().back(); }
    const Link<T>& back() const { return Items().back(); }
    void push_back(const Link<T>& l) { Items().push_back(l); }
    void push_back(Link<T>&& l) { Items().push_back(std::move(l)); }
    template <class... A>
    Link<T>& emplace_back(A&&... a)
    {
        return Items().emplace_back(std::forward<A>(a)...);
    }
    void pop_back() { Items().pop_back(); }
    iterator erase(const_iterator at) { return Items().erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return Items().erase(first, last); }
    template <class... A>
    iterator insert(const_iterator at, A&&... a)
    {
        return Items().insert(at, std::forward<A>(a)...);
    }
    void clear() { Items().clear(); }
    void reserve(size_type n) { Items().reserve(n); }
    void resize(size_type n) { Items().resize(n); }

    friend bool operator==(const List& a, const List& b) { return a.Items() == b.Items(); }

private:
    friend struct Internals;
    template <class, class>
    friend class ListAccess;
    Vector& Items()
    {
        Use();
        return v_;
    }
    const Vector& Items() const
    {
        Use();
        return v_;
    }
    Vector v_;
};

// std::erase_if for a list.
template <class T, class Pred>
std::size_t erase_if(List<T>& list, Pred pred)
{
    const auto kept = std::remove_if(list.begin(), list.end(), pred);
    const auto removed = std::size_t(list.end() - kept);
    list.erase(kept, list.end());
    return removed;
}

enum class FieldType { Text, Int, Double, Bool, DateTime, Link, List };

// Flags of a field.
enum FieldFlags : unsigned {
    NoFlags = 0,
    LocalOnly = 1, // never read from nor written to JSON (same as giving no JSON name)
    Search = 2,    // keeps a case-folded copy so that StartsWith/Like on it are fast
    Indexed = 4,   // an index on the column, for frequent equality lookups
    JsonDate = 8,  // a date-time written to JSON as the local date "yyyy-MM-dd"
    // With Search: the folded copies of the class's FullText fields feed one trigram index,
    // kept in step by the file itself, that narrows Like patterns holding a literal run of at
    // least 3 characters to the rows that contain it (results do not change, only the cost).
    FullText = 16,
};

// A stored value: null, an integer (also booleans, date-times in UTC ms since the epoch, link rows),
// a double or a text.
using Value = std::variant<std::monostate, std::int64_t, double, QString>;

// How records are written to JSON.
struct JsonOptions {
    bool omitNull = true;          // members whose value is null are left out
    bool omitDefaults = false;     // members equal to their type's default are left out
    std::set<std::string> exclude; // JSON names never written (exact, case-sensitive)
};

nlohmann::ordered_json ToJson(const Object& o, const ClassInfo& c, const JsonOptions& options = {});
void FromJson(const nlohmann::json& j, Object& o, const ClassInfo& c);

// Typed access to one member; implemented per member type (FieldAccess.h, ColumnAccess.cpp).
class FieldAccess {
public:
    virtual ~FieldAccess() = default;
    virtual bool Equal(const Object& a, const Object& b) const = 0;
    virtual void Copy(const Object& from, Object& to) const = 0;
    // Scalars and links: the stored value (a link gives its stored target's row, 0 for none).
    virtual Value Get(const Object& o) const = 0;
    virtual void Bind(sqlite3_stmt* st, int index, const Object& o) const = 0;
    virtual void Read(sqlite3_stmt* st, int column, Object& o, const std::shared_ptr<Database>& db) const = 0;
    virtual bool IsDefault(const Object& o) const = 0;
    virtual bool IsNull(const Object& o) const = 0;
    // Texts: sets the member (to share a text already read).
    virtual void SetText(Object&, const QString&) const {}
    // Date-times: the offset from UTC kept beside the instant (seconds; null for UTC and none),
    // and reading it back onto the member read from its column.
    virtual Value Offset(const Object&) const { return {}; }
    virtual void ReadOffset(sqlite3_stmt*, int, Object&) const {}
    // Links and lists: the links of the member (one for a link).
    virtual std::size_t LinkCount(const Object&) const { return 0; }
    virtual LinkBase* LinkAt(Object&, std::size_t) const { return nullptr; }
    virtual void ListErase(Object&, std::size_t) const {}
    // Lists read from the store: whether the links are still to be read; leaving them there
    // (emptied, and read when first used when `field` is the list's place, else plain and
    // empty); setting them as read (the list is then loaded). None of these reads the store.
    virtual bool ListPending(const Object&) const { return false; }
    virtual void ListLeaveStored(Object&, int) const {}
    virtual void ListFill(Object&, const std::int64_t*, std::size_t, const std::shared_ptr<Database>&) const {}
    // JSON
    virtual void ToJson(const Object& o, nlohmann::ordered_json& out, unsigned flags, const JsonOptions& opt) const = 0;
    virtual void FromJson(const nlohmann::json& j, Object& o, unsigned flags) const = 0;
};

struct FieldInfo {
    QString name;     // stored name, also the name the migrations use
    std::string json; // JSON member name; empty when the field is local only
    FieldType type = FieldType::Text;
    unsigned flags = NoFlags;
    bool key = false;
    const ClassInfo* (*target)() = nullptr; // class of a link or list
    std::ptrdiff_t offset = 0;              // of the member, to find it from a member pointer
    std::shared_ptr<FieldAccess> access;
    const ClassInfo& Target() const { return *target(); }
    bool IsLinkOrList() const { return type == FieldType::Link || type == FieldType::List; }
};

// The field table of one record class.
class ClassInfo {
public:
    const QString& Name() const { return name_; }
    const std::vector<FieldInfo>& Fields() const { return fields_; }
    const FieldInfo* Key() const { return keyIndex_ < 0 ? nullptr : &fields_[keyIndex_]; }
    int KeyIndex() const { return keyIndex_; }
    const FieldInfo* FindField(const QString& name) const;
    int FieldIndexAt(std::ptrdiff_t offset) const;
    // The field of a JSON member, matched without regard to (ASCII) letter case; -1 for none.
    int JsonFieldIndex(std::string_view member) const
    {
        std::size_t hint = 0;
        return JsonFieldIndex(member, hint);
    }
    // The same, looking first at the name after the one `hint` found before: the members of an
    // object come in name order, and so do the names here.
    int JsonFieldIndex(std::string_view member, std::size_t& hint) const;

    std::shared_ptr<Object> Create() const { return create_(); }
    Object* CreateRaw() const { return createRaw_(); }
    std::shared_ptr<Object> Clone(const Object& o) const { return clone_(o); }
    bool IsInstance(const Object& o) const { return isInstance_(o); }
    void CopyFields(const Object& from, Object& to) const;
    const std::function<void(Database&, Object&, const QString&)>& ChangeHook() const { return onChange_; }
    // The indexes over several fields (their indexes in Fields(), in the index's order).
    const std::vector<std::vector<int>>& Indexes() const { return indexes_; }

private:
    template <class T>
    friend class ClassBuilder;
    QString name_;
    std::vector<FieldInfo> fields_;
    int keyIndex_ = -1;
    std::function<std::shared_ptr<Object>()> create_;
    std::function<Object*()> createRaw_;
    std::function<std::shared_ptr<Object>(const Object&)> clone_;
    std::function<bool(const Object&)> isInstance_;
    std::function<void(Database&, Object&, const QString&)> onChange_;
    std::vector<std::pair<std::string, int>> json_; // lower-case member → field
    std::vector<std::vector<int>> indexes_;
};

// Offset of a member in its class, used to find a field from a member pointer.
template <class T, class M>
std::ptrdiff_t MemberOffset(M T::*member)
{
    alignas(T) static unsigned char buffer[sizeof(T)];
    const T* p = reinterpret_cast<const T*>(buffer);
    return reinterpret_cast<const unsigned char*>(&(p->*member)) - reinterpret_cast<const unsigned char*>(p);
}

template <class M>
struct FieldTypeOf;
template <>
struct FieldTypeOf<QString> {
    static constexpr FieldType value = FieldType::Text;
};
template <>
struct FieldTypeOf<int> {
    static constexpr FieldType value = FieldType::Int;
};
template <>
struct FieldTypeOf<double> {
    static constexpr FieldType value = FieldType::Double;
};
template <>
struct FieldTypeOf<bool> {
    static constexpr FieldType value = FieldType::Bool;
};
template <>
struct FieldTypeOf<QDateTime> {
    static constexpr FieldType value = FieldType::DateTime;
};
template <class U>
struct FieldTypeOf<Link<U>> {
    static constexpr FieldType value = FieldType::Link;
};
template <class U>
struct FieldTypeOf<List<U>> {
    static constexpr FieldType value = FieldType::List;
};

template <class T, class M>
std::shared_ptr<FieldAccess> MakeAccess(M T::*member);

// Builds the field table of a record class T (derived from Store::Object):
//
//   const Store::ClassInfo& Item::Class()
//   {
// clang-format off
//       static const Store::ClassInfo info = Store::ClassBuilder<Item>("Item")
//           .Key(&Item::Id, "Id", "id")
//           .Field(&Item::No, "No", "no", Store::Search)
//           .Local(&Item::Blocked, "Blocked")
//           .Field(&Item::SalesPrices, "SalesPrices")      // no JSON name: local only
//           .Build();
// clang-format on
//       return info;
//   }
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(const QString& name)
    {
        static_assert(std::is_base_of_v<Object, T>, "a record class derives from Store::Object");
        info_.name_ = name;
        info_.create_ = [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
        info_.createRaw_ = []() -> Object* { return new T(); };
        info_.clone_ = [](const Object& o) {
            return std::static_pointer_cast<Object>(std::make_shared<T>(static_cast<const T&>(o)));
        };
        info_.isInstance_ = [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; };
    }

    // The primary key: a text, compared exactly.
    ClassBuilder& Key(QString T::*member, const QString& name, const std::string& json = {}, unsigned flags = NoFlags)
    {
        if (info_.keyIndex_ >= 0) throw StoreError(info_.name_ + ": a class has one key at most");
        info_.keyIndex_ = int(info_.fields_.size());
        Add(member, name, json, flags).key = true;
        return *this;
    }
    // A field exchanged in JSON under `json` (none when empty or with the flag LocalOnly).
    template <class M>
    ClassBuilder& Field(M T::*member, const QString& name, const std::string& json = {}, unsigned flags = NoFlags)
    {
        Add(member, name, json, flags);
        return *this;
    }
    // A field that JSON never reads nor writes.
    template <class M>
    ClassBuilder& Local(M T::*member, const QString& name, unsigned flags = NoFlags)
    {
        Add(member, name, {}, flags | LocalOnly);
        return *this;
    }
    // An index over several fields already declared, in that order (equality on the first ones,
    // then a range or an order on the next; the last ones may cover what a query reads). A file
    // gets it when it is opened by a program that declares it.
    template <class... M>
    ClassBuilder& Index(M T::*... members)
    {
        static_assert(sizeof...(M) >= 2, "an index over one field is the field's flag Indexed");
        std::vector<int> fields;
        for (const std::ptrdiff_t offset : {MemberOffset(members)...}) {
            const auto f = std::find_if(info_.fields_.begin(), info_.fields_.end(),
                                        [&](const FieldInfo& i) { return i.offset == offset; });
            if (f == info_.fields_.end() || f->IsLinkOrList() || f->key)
                throw StoreError(info_.name_ + ": an index is made of declared fields that hold values");
            fields.push_back(int(f - info_.fields_.begin()));
        }
        info_.indexes_.push_back(std::move(fields));
        return *this;
    }
    // Called inside a write transaction for each field of a live record of this class whose
    // change is being saved, with the field's stored name. It may change the record further.
    ClassBuilder& OnChange(std::function<void(Database&, T&, const QString&)> hook)
    {
        info_.onChange_ = [hook = std::move(hook)](Database& db, Object& o, const QString& f) {
            hook(db, static_cast<T&>(o), f);
        };
        return *this;
    }
    ClassInfo Build()
    {
        std::sort(info_.json_.begin(), info_.json_.end(), [&](const auto& a, const auto& b) {
            return info_.fields_[a.second].json < info_.fields_[b.second].json;
        });
        return std::move(info_);
    }

private:
    template <class M>
    FieldInfo& Add(M T::*member, const QString& name, const std::string& json, unsigned flags)
    {
        for (const auto& f : info_.fields_)
            if (f.name == name) throw StoreError(info_.name_ + ": the field " + name + " is declared twice");
        FieldInfo f;
        f.name = name;
        f.json = (flags & LocalOnly) ? std::string() : json;
        f.type = FieldTypeOf<M>::value;
        f.flags = flags;
        f.offset = MemberOffset(member);
        f.access = MakeAccess(member);
        if constexpr (FieldTypeOf<M>::value == FieldType::Link || FieldTypeOf<M>::value == FieldType::List)
            f.target = &TargetOf<M>::Get;
        if (!f.json.empty()) {
            std::string lower = f.json;
            for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            const int index = int(info_.fields_.size());
            auto same = std::find_if(info_.json_.begin(), info_.json_.end(),
                                     [&](const auto& e) { return e.first == lower; });
            if (same != info_.json_.end()) same->second = index;
            else info_.json_.emplace_back(std::move(lower), index);
        }
        info_.fields_.push_back(std::move(f));
        return info_.fields_.back();
    }
    template <class M>
    struct TargetOf;
    template <class U>
    struct TargetOf<Link<U>> {
        static const ClassInfo* Get() { return &U::Class(); }
    };
    template <class U>
    struct TargetOf<List<U>> {
        static const ClassInfo* Get() { return &U::Class(); }
    };

    ClassInfo info_;
};

} // namespace Store

#include "FieldAccess.h"
