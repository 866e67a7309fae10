#pragma once
// The compiler of query conditions into SQL: a WHERE clause over the class's table (alias
// "t0", sub-queries "t1", "t2"... for links and lists) with every value bound as a parameter,
// and the text indexes asked to pre-select the rows of text matches. Reads the schema only.
// Private to the engine.
//
// Invariants:
// - Values are never spliced into the SQL: each one is a "?" parameter, and after a clause is
//   compiled the parameters match its placeholders one for one, in order.
// - Every condition of a query is on the queried class (a StoreError otherwise); a condition
//   on a link or a list is on its target class.
// - The pre-selection by a text index narrows, never decides: the exact GLOB test of each text
//   match stays, and no pre-selection is made under a negation, so that results are the same
//   with and without the index.

#include "Schema.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Store {

class QueryCompiler {
public:
    // Without `textIndex`, text matches are tested row by row, the trigram index left unused
    // (for a walk of the rows in an index's order).
    explicit QueryCompiler(const Schema& schema, bool textIndex = true) : schema_(schema), textIndex_(textIndex) {}

    // How the conditions use the text index: whether any match would, and the terms that every
    // record must hold (those of the matches all records must pass).
    struct TextIndexUse {
        bool any = false;
        QStringList required;
    };
    TextIndexUse TextIndexOf(const ClassInfo& c, const std::vector<Cond>& where) const;

    // " WHERE ..." for the conditions of a query of `c` (empty without conditions); the values
    // are appended to `params`.
    std::string WhereSql(const ClassInfo& c, const std::vector<Cond>& where, std::vector<Value>& params) const;

    // What a query reads of the live records: the fields of its conditions, its sort keys and
    // `extra` (a field whose maximum is asked).
    static FieldSet QueryFields(const ClassInfo& c, const std::vector<Cond>& where,
                                const std::vector<std::pair<int, bool>>& order, int extra = -1);

private:
    // `merged`: text matches whose index terms the WHERE clause already asks for.
    void Compile(const CondNode& n, const std::string& alias, std::string& sql, std::vector<Value>& params, int& depth,
                 const std::set<const CondNode*>* merged = nullptr) const;
    QStringList FullTextTermsOf(const CondNode& n) const;

    const Schema& schema_;
    bool textIndex_ = true;
};

} // namespace Store
