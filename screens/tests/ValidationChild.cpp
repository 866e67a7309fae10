// The validation of one ticket in a process of its own, for the crash test that kills it: opens
// the store of the local data folder argv[1], finds the ticket of key argv[2], says "ready" and
// validates it (one write transaction) as salesperson VEND01.
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "ORCRealmConfig.h"
#include "TestContext.h"
#include "TicketValidation.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    TestContext ctx;
    ctx.UseDataFolder(QString::fromLocal8Bit(argv[1]));
    ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> { return "VEND01"; }));
    const auto db = ORCRealmConfig::realm();
    const auto ticket = db->Find<CashRegisterReceiptHeader>(QString::fromLocal8Bit(argv[2]));
    if (!ticket) return 3;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    TicketValidation::Commit(*ticket, QStringLiteral("VEND01"));
    std::fputs("done\n", stdout);
    std::fflush(stdout);
    return 0;
}
