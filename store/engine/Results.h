#pragma once
// The result of a query as a list whose records are built when they are read: the query itself
// only finds the rows (in its order), and an entry becomes the handle's live record the first
// time it is read, a block of neighbouring entries at once. For long lists of which only a few
// records are ever looked at (a list view shows the rows on screen).
//
//   Store::Results<Item> items = db->All<Item>().Where(...).OrderBy(&Item::No).ToResults();
//   items.size();                  // at once, nothing built
//   std::shared_ptr<Item> first = items[0];    // built with the 63 entries after it
//   for (const auto& item : items) ...

#include "Record.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace Store {

template <class T>
class Query;
class QueryBase;

class ResultsBase {
public:
    // Rows read per statement when entries are built (and their lists with them).
    static constexpr std::size_t kBlock = 64;

    ResultsBase() = default;
    // Results of ToResultsCountLater find their other rows here, the first time.
    std::size_t size() const
    {
        if (!state_) return 0;
        if (state_->rest) FindRest(*state_);
        return state_->rows.size();
    }
    bool empty() const { return state_ ? state_->rows.empty() : true; }
    // The rows found so far, finding none: size() once every row is found.
    std::size_t KnownSize() const { return state_ ? state_->rows.size() : 0; }
    bool AllFound() const { return !state_ || !state_->rest; }

protected:
    ResultsBase(const std::shared_ptr<Database>& db, const ClassInfo& c, std::vector<std::int64_t> rows);
    // The first rows of `rest`, whose others are found when first needed.
    ResultsBase(const std::shared_ptr<Database>& db, const ClassInfo& c, std::vector<std::int64_t> rows,
                const QueryBase& rest);
    // The record of an entry: built (with its block) when it is first read, then kept. Throws
    // StoreError past the end, after the handle was closed, or on another thread than the
    // handle's.
    std::shared_ptr<Object> ObjectAt(std::size_t index) const;

private:
    struct Rest;
    struct State {
        std::weak_ptr<Database> db; // the results do not keep the file open
        const ClassInfo* cls = nullptr;
        std::vector<std::int64_t> rows;
        std::vector<std::shared_ptr<Object>> built; // per entry, null until built
        std::shared_ptr<const Rest> rest;           // the query of the rows not found yet
    };
    void BuildBlock(State& s, Database& db, std::size_t block) const;
    static void FindRest(State& s);
    std::shared_ptr<State> state_; // shared by copies: an entry is built once for all of them
};

template <class T>
class Results : public ResultsBase {
public:
    Results() = default;

    std::shared_ptr<T> operator[](std::size_t index) const { return std::static_pointer_cast<T>(ObjectAt(index)); }
    std::shared_ptr<T> at(std::size_t index) const { return (*this)[index]; }
    std::shared_ptr<T> front() const { return (*this)[0]; }
    std::shared_ptr<T> back() const { return (*this)[size() - 1]; }

    // Iteration in the query's order; dereferencing builds the entry.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::shared_ptr<T>;

        iterator() = default;
        std::shared_ptr<T> operator*() const { return (*results_)[index_]; }
        iterator& operator++()
        {
            ++index_;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

    private:
        friend class Results;
        iterator(const Results* results, std::size_t index) : results_(results), index_(index) {}
        const Results* results_ = nullptr;
        std::size_t index_ = 0;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    friend class Query<T>;
    Results(const std::shared_ptr<Database>& db, std::vector<std::int64_t> rows)
        : ResultsBase(db, T::Class(), std::move(rows))
    {
    }
    Results(const std::shared_ptr<Database>& db, std::vector<std::int64_t> rows, const QueryBase& rest)
        : ResultsBase(db, T::Class(), std::move(rows), rest)
    {
    }
};

} // namespace Store
