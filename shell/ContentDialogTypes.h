#pragma once
// The kind kept on every content dialog of the till, and the way a dialog was closed.

#include "EnumDescription.h"

// The kind decides whether a later dialog request may close the dialog: `error` and
// `synchronization` are never closed by another request.
enum class ContentDialogTypes {
    error = 0,
    printing = 1,
    check = 2,
    list = 3,
    columns = 4,
    questionnary = 5,
    barcode = 6,
    comment = 7,
    ticket = 8,
    company = 9,
    synchronization = 10,
    autolgout = 11,
    message = 12,
};

TILL_ENUM_MEMBERS(ContentDialogTypes,
    {ContentDialogTypes::error, "error"},
    {ContentDialogTypes::printing, "printing"},
    {ContentDialogTypes::check, "check"},
    {ContentDialogTypes::list, "list"},
    {ContentDialogTypes::columns, "columns"},
    {ContentDialogTypes::questionnary, "questionnary"},
    {ContentDialogTypes::barcode, "barcode"},
    {ContentDialogTypes::comment, "comment"},
    {ContentDialogTypes::ticket, "ticket"},
    {ContentDialogTypes::company, "company"},
    {ContentDialogTypes::synchronization, "synchronization"},
    {ContentDialogTypes::autolgout, "autolgout"},
    {ContentDialogTypes::message, "message"});

// How a content dialog was closed: by its primary button, its secondary button, or any other way
// (close button, Escape, hidden by code).
enum class ContentDialogResult { None = 0, Primary = 1, Secondary = 2 };
