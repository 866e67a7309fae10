#include "TestRecords.h"

const Store::ClassInfo& Tag::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Tag>("Tag")
                                             .Key(&Tag::Id, "Id", "id")
                                             .Field(&Tag::Name, "Name", "name")
                                             .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& Product::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Product>("Product")
                                             .Key(&Product::Id, "Id", "id")
                                             .Field(&Product::No, "No", "no", Store::Search | Store::Indexed)
                                             .Field(&Product::Description, "Description", "description", Store::Search)
                                             .Field(&Product::Gtin, "Gtin", "gtin")
                                             .Field(&Product::Quantity, "Quantity", "quantity")
                                             .Field(&Product::Price, "Price", "unitPrice")
                                             .Field(&Product::Blocked, "Blocked", "blocked")
                                             .Field(&Product::ModifiedAt, "ModifiedAt", "modifiedAt")
                                             .Field(&Product::ValidFrom, "ValidFrom", "validFrom", Store::JsonDate)
                                             .Field(&Product::MainTag, "MainTag")
                                             .Field(&Product::Tags, "Tags", "tags")
                                             .Local(&Product::lastsync, "lastsync")
                                             .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& Note::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Note>("Note")
                                             .Field(&Note::Text, "Text", "text")
                                             .Field(&Note::Count, "Count", "count")
                                             .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& Quote::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Quote>("Quote")
                                             .Key(&Quote::Id, "Id", "id")
                                             .Field(&Quote::Status, "Status", "status")
                                             .Field(&Quote::Total, "Total", "total")
                                             .Local(&Quote::toPost, "toPost")
                                             .Field(&Quote::Remark, "Remark")
                                             .OnChange([](Store::Database&, Quote& q, const QString& field) {
                                                 changes.push_back(field);
                                                 if (field != "toPost") q.toPost = true;
                                             })
                                             .Build();
    // clang-format on
    return info;
}

Store::FileConfig TestConfig(const QString& path, std::uint64_t version)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = version;
    c.classes = Store::Classes<Tag, Product, Note, Quote>();
    c.busyTimeoutMs = 5000;
    return c;
}
