/*
 * Keeps the column layout of each kind of list in the shared store. Writing and reading meet on
 * the kind's name: it is part of the key, which makes a second save of a column replace the first,
 * and it is also stored as a field, which the lookup filters on.
 */
#include "ColumnDisplay.h"

#include "ORCRealmConfig.h"
#include "Query.h"
#include "Schema.h"

const Store::ClassInfo& ColumnDisplay::Class()
{
    using C = ColumnDisplay;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("ColumnDisplay")
        .Key(&C::PK, "PK")
        .Field(&C::ColumnIndex, "ColumnIndex")
        .Field(&C::DisplayIndex, "DisplayIndex")
        .Field(&C::Visibility, "Visibility")
        .Field(&C::Width, "Width")
        .Field(&C::ColumnDisplayType, "ColumnDisplayType")
        .Build();
    // clang-format on
    return info;
}

// The index is all digits and the kind names start with a letter, so two different pairs cannot
// give the same key.
QString ColumnDisplay::MakeKey(int columnIndex, ColumnDisplayTypes kind)
{
    return QString::number(columnIndex) + GetEnumName(kind);
}

std::vector<std::shared_ptr<ColumnDisplay>> ColumnDisplay::GetColumnDisplay(ColumnDisplayTypes kind)
{
    return ORCRealmConfig::realm()
        ->All<ColumnDisplay>()
        .Where(Store::Field(&ColumnDisplay::ColumnDisplayType) == GetEnumName(kind))
        .ToList();
}

void ColumnDisplay::Store(int columnIndex, int displayIndex, bool visible, double width, ColumnDisplayTypes kind)
{
    auto db = ORCRealmConfig::realm();
    auto record = std::make_shared<ColumnDisplay>();
    record->PK = MakeKey(columnIndex, kind);
    record->ColumnIndex = columnIndex;
    record->DisplayIndex = displayIndex;
    record->Visibility = visible;
    record->Width = width;
    record->ColumnDisplayType = GetEnumName(kind);
    const auto put = [&] { db->AddOrUpdate(record); };
    // A caller saving several columns can open one transaction around them all; a lone call gets
    // its own. The record is filled before either path, so the lambda only stores it.
    if (db->IsInTransaction()) put();
    else db->Write(put);
}

std::vector<const Store::ClassInfo*> ColumnDisplayClasses()
{
    return Store::Classes<ColumnDisplay>();
}
