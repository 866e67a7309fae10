// fakebc: runs the stand-in Business Central server until it is interrupted.
//
//   fakebc [--data FILE] [--catalogue ITEMS] [--port N] [--page-size N] [--max-request-bytes N]
//          [--verbose]
//
// Line 1 of the standard output is the base URL ("http://127.0.0.1:PORT"); line 2 is a JSON
// object with what a till needs to be set up against it (addresses, identities, the demo
// password and client secret of this run). Requests are listed on the standard error with
// --verbose. --catalogue replaces the sample items with a generated catalogue of ITEMS items (two
// references and about ten price-list lines each), for the benchmarks.

#include "Catalogue.h"
#include "ContactSets.h"
#include "CustomActions.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "ItemSets.h"
#include "LoyaltySets.h"
#include "PriceSets.h"
#include "RegisterSets.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int Usage(const char* message)
{
    if (message) std::cerr << "fakebc: " << message << "\n";
    std::cerr << "usage: fakebc [--data FILE] [--catalogue ITEMS] [--port N] [--page-size N] [--max-request-bytes N] "
                 "[--verbose]\n";
    return 2;
}

bool ParseInt(const std::string& text, int& value)
{
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size() && value >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string dataFile;
    int port = 0;
    int pageSize = -1;
    int maxRequestBytes = -1;
    int catalogue = 0;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) {
            dataFile = argv[++i];
        } else if (arg == "--port" && hasValue) {
            if (!ParseInt(argv[++i], port) || port > 65535) return Usage("--port takes a number from 0 to 65535");
        } else if (arg == "--page-size" && hasValue) {
            if (!ParseInt(argv[++i], pageSize)) return Usage("--page-size takes a number");
        } else if (arg == "--max-request-bytes" && hasValue) {
            if (!ParseInt(argv[++i], maxRequestBytes)) return Usage("--max-request-bytes takes a number");
        } else if (arg == "--catalogue" && hasValue) {
            if (!ParseInt(argv[++i], catalogue) || catalogue < 1)
                return Usage("--catalogue takes a number of items from 1");
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(nullptr);
            return 0;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }

    nlohmann::json fixture;
    if (dataFile.empty()) {
        fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture);
        if (catalogue > 0) {
            fakebc::AddLargeCatalogue(fixture, catalogue);
        } else {
            fakebc::AddSampleItems(fixture);
            fakebc::AddSamplePrices(fixture);
        }
        fakebc::AddSampleDocuments(fixture);
        fakebc::AddSampleLoyalty(fixture);
    } else if (catalogue > 0) {
        return Usage("--catalogue and --data do not go together");
    } else {
        std::ifstream in(dataFile);
        if (!in) {
            std::cerr << "fakebc: cannot read " << dataFile << "\n";
            return 1;
        }
        fixture = nlohmann::json::parse(in, nullptr, false);
        if (fixture.is_discarded()) {
            std::cerr << "fakebc: " << dataFile << " is not valid JSON\n";
            return 1;
        }
    }

    // The signals are waited for on the main thread; block them before the server's threads start.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    fakebc::FakeBc server;
    try {
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        fakebc::RegisterLoyaltySets(server);
        // A custom action to try by hand: a key of type "custom.hello" shows a message.
        fakebc::RegisterCustomActions(server)->Set(
            "custom.hello",
            {{"result", "success"},
             {"commands", nlohmann::json::array({{{"command", "message"}, {"content", "Bonjour"}}})}});
        fakebc::Credentials credentials = server.GetCredentials();
        if (const char* password = std::getenv("FAKEBC_PASSWORD"); password && *password)
            credentials.password = password;
        if (const char* secret = std::getenv("FAKEBC_CLIENT_SECRET"); secret && *secret)
            credentials.clientSecret = secret;
        server.SetCredentials(credentials);
        if (pageSize >= 0) server.SetPageSize(pageSize);
        if (maxRequestBytes >= 0) server.SetMaxRequestBytes(size_t(maxRequestBytes));
        if (verbose)
            server.SetRequestObserver([](const fakebc::LoggedRequest& r) {
                std::cerr << r.method << " " << r.target << (r.fault.empty() ? "" : " [" + r.fault + "]") << "\n";
            });
        server.Start(port);
    } catch (const std::exception& e) {
        std::cerr << "fakebc: " << e.what() << "\n";
        return 1;
    }

    const fakebc::Credentials c = server.GetCredentials();
    const nlohmann::json companies = server.Companies();
    nlohmann::json info = {
        {"baseUrl", server.BaseUrl()},
        {"cloudCompanyUrl", server.CloudCompanyUrl()},
        {"onPremBaseUrl", server.OnPremBaseUrl()},
        {"onPremCompanyUrl", server.OnPremCompanyUrl()},
        {"tokenUrl", server.TokenUrl()},
        {"directoryId", c.directoryId},
        {"environment", c.environment},
        {"onPremTenant", c.onPremTenant},
        {"user", c.user},
        {"password", c.password},
        {"clientId", c.clientId},
        {"clientSecret", c.clientSecret},
        {"scope", c.scope},
        {"companyId", companies.empty() ? "" : companies[0].value("id", "")},
    };
    std::cout << server.BaseUrl() << "\n" << info.dump() << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
