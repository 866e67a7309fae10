#pragma once
// Two small lists of the register operations: the preset comments of each register (they come
// only inside the register download) and the categories of withdrawals and deposits.

#include "Database.h"

#include <QString>
#include <nlohmann/json.hpp>

struct CashRegisterComment : Store::Object {
    QString Id;
    QString Comment;
    QString CashRegisterCode;

    static const Store::ClassInfo& Class();
};

struct CashRegisterEntriesCategory : Store::Object {
    QString id;
    QString code;
    QString description;
    bool withdrawalAllowed = false;
    bool depositAllowed = false;
    bool descriptionMandatory = false;
    QString lastsync;

    static const Store::ClassInfo& Class();
};
