// Helper of the crash test: writes to a store file until it is killed.
//   store_crash_helper <file> open-transaction : commits 100 products, then opens a write
//       transaction that changes and adds many more, prints "ready" and keeps writing.
//   store_crash_helper <file> commits : commits one counter after another, printing each value
//       once its commit has returned.
//   store_crash_helper <file> static-handle : keeps handles of two files in a static, as the
//       process-wide handle of the till is kept, and returns from main() with them open.
#include "TestRecords.h"

#include <cstdio>
#include <cstring>

namespace {
// Made before main(), so destroyed after every static the engine makes on first use.
std::vector<std::shared_ptr<Store::Database>> kept;
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    if (std::strcmp(argv[2], "static-handle") == 0) {
        const QString path = QString::fromLocal8Bit(argv[1]);
        kept.push_back(Store::Database::Open(TestConfig(path)));
        kept.push_back(Store::Database::Open(TestConfig(path + ".second")));
        return 0;
    }
    auto db = Store::Database::Open(TestConfig(QString::fromLocal8Bit(argv[1])));
    if (std::strcmp(argv[2], "open-transaction") == 0) {
        db->Write([&] {
            for (int i = 0; i < 100; ++i) {
                auto p = std::make_shared<Product>();
                p->Id = QString::number(i);
                p->No = "committed";
                db->Add(p);
            }
        });
        db->Write([&] {
            for (auto& p : db->All<Product>().ToList()) p->No = "uncommitted";
            db->All<Product>().Count(); // writes the changes into the transaction
            for (int i = 100;; ++i) {
                auto p = std::make_shared<Product>();
                p->Id = QString::number(i);
                p->Description = QString(200, u'x');
                db->Add(p);
                if (i == 20000) {
                    std::printf("ready\n");
                    std::fflush(stdout);
                }
            }
        });
    } else {
        auto counter = std::make_shared<Quote>();
        counter->Id = "counter";
        db->Write([&] { db->AddOrUpdate(counter); });
        for (int i = 1;; ++i) {
            db->Write([&] {
                counter->Total = i;
                auto n = std::make_shared<Note>();
                n->Count = i;
                db->Add(n);
            });
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    }
    return 0;
}
