#pragma once
// Record classes of the engine's tests, shaped like the till's: keyed and keyless classes,
// links, lists, local-only fields, searchable texts and a change hook.

#include "Database.h"
#include "RecordJson.h"

struct Tag : Store::Object {
    QString Id;
    QString Name;
    static const Store::ClassInfo& Class();
};

struct Product : Store::Object {
    QString Id;
    QString No;
    QString Description;
    QString Gtin;
    int Quantity = 0;
    double Price = 0;
    bool Blocked = false;
    QDateTime ModifiedAt;
    QDateTime ValidFrom;
    Store::Link<Tag> MainTag;
    Store::List<Tag> Tags;
    QString lastsync;
    static const Store::ClassInfo& Class();
};

// No key.
struct Note : Store::Object {
    QString Text;
    int Count = 0;
    static const Store::ClassInfo& Class();
};

// A document that marks itself for sending when any other field changes.
struct Quote : Store::Object {
    QString Id;
    QString Status;
    double Total = 0;
    bool toPost = false;
    Store::Link<Note> Remark;
    static const Store::ClassInfo& Class();
    static inline std::vector<QString> changes; // fields seen by the hook
};

Store::FileConfig TestConfig(const QString& path, std::uint64_t version = 1);
