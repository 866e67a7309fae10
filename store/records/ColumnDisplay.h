#pragma once
// The stored column layouts of the list screens: one record per column of one kind of list
// (screens of the same kind share one layout). The grid side, which reads and writes them, is
// the shell's (ColumnLayouts.h).

#include "Database.h"
#include "EnumDescription.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

enum class ColumnDisplayTypes { Receipt = 0, Contact = 1, Entry = 2 };
TILL_ENUM_MEMBERS(ColumnDisplayTypes, {ColumnDisplayTypes::Receipt, "Receipt"},
                  {ColumnDisplayTypes::Contact, "Contact"}, {ColumnDisplayTypes::Entry, "Entry"});

struct ColumnDisplay : Store::Object {
    QString PK;           // the column index in decimal followed by the kind's name ("12Contact")
    int ColumnIndex = 0;  // the column's place in the grid's column collection (its identity)
    int DisplayIndex = 0; // the place at which it is shown
    bool Visibility = true;
    double Width = 0;          // rendered width in pixels; 0 when written by the column chooser
    QString ColumnDisplayType; // the kind's name

    static const Store::ClassInfo& Class();

    static QString MakeKey(int columnIndex, ColumnDisplayTypes kind);
    // The stored records of `kind`, in store order.
    static std::vector<std::shared_ptr<ColumnDisplay>> GetColumnDisplay(ColumnDisplayTypes kind);
    // Adds or replaces the record of a column, in the write transaction open on the shared
    // handle or in one of its own.
    static void Store(int columnIndex, int displayIndex, bool visible, double width, ColumnDisplayTypes kind);
};
