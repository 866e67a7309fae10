// Parsing a 50 MB $batch reply of item pages: plain JSON parsing of the bytes, against reading
// the same bytes as the engine does (reply text, reply envelope, sub-responses, collection
// envelopes) and then into item records. Prints the ratio at the end.

#include "BatchRecords.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <string>

namespace {

// A record with the shape and size of an item of the register download.
struct BenchItem {
    std::string id;
    std::string no;
    std::string description;
    std::string baseUnitOfMeasure;
    std::string itemCategoryCode;
    std::string vatProdPostingGroup;
    double unitPrice = 0;
    double inventory = 0;
    bool blocked = false;
    bool allowInvoiceDisc = false;
    std::string modifiedAt;

    // A key that is missing takes the default given here, but a key that is present with null or a
    // value of another kind makes nlohmann throw. The generated inventory is a whole number and
    // still reads as a double, since the default 0.0 sets the result type. The etag of each item
    // has no field here and is passed over.
    static BenchItem FromJson(const nlohmann::json& j)
    {
        BenchItem i;
        i.id = j.value("id", "");
        i.no = j.value("no", "");
        i.description = j.value("description", "");
        i.baseUnitOfMeasure = j.value("baseUnitOfMeasure", "");
        i.itemCategoryCode = j.value("itemCategoryCode", "");
        i.vatProdPostingGroup = j.value("vatProdPostingGroup", "");
        i.unitPrice = j.value("unitPrice", 0.0);
        i.inventory = j.value("inventory", 0.0);
        i.blocked = j.value("blocked", false);
        i.allowInvoiceDisc = j.value("allowInvoiceDisc", false);
        i.modifiedAt = j.value("modifiedAt", "");
        return i;
    }
};

// Built on the first call and kept for the whole run. main asks for the size before it starts the
// benchmarks, so the generation falls outside the timings, and both benchmarks read the same
// bytes.
const std::string& Reply()
{
    static const std::string text = [] {
        const std::size_t target = 50u * 1024 * 1024;
        nlohmann::json responses = nlohmann::json::array();
        std::size_t size = 0;
        int n = 0;
        // The loop stops on bytes, not on a number of pages: whole sub-responses are added until
        // their sizes reach 50 * 1024 * 1024 = 52428800, so the text ends up a little above the
        // target.
        for (int sub = 0; size < target; ++sub) {
            nlohmann::json values = nlohmann::json::array();
            // n is not reset between pages, so ids and numbers stay distinct over the whole reply:
            // the second page starts at n = 1000.
            for (int k = 0; k < 1000; ++k, ++n) {
                char id[40];
                // The id has the 36 characters of a GUID and fits the 40 bytes with its
                // terminator. For n = 1000 it is 000003e8-0000-4000-8000-000000001000, the first
                // group in hexadecimal and the last in decimal.
                std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", n, n);
                values.push_back({{"@odata.etag", "W/\"JzQ0O0VnQUFBQUo3QlRBQU1BQXdBRElBTUFBd0FBQUFBQT09OzE3MDA7Jw==\""},
                                  {"id", id},
                                  {"no", "ART" + std::to_string(n)},
                                  {"description", "Article de démonstration numéro " + std::to_string(n)},
                                  {"baseUnitOfMeasure", "PCS"},
                                  {"itemCategoryCode", "CAT" + std::to_string(n % 40)},
                                  {"vatProdPostingGroup", "TVA20"},
                                  {"unitPrice", 12.5 + n % 100},
                                  {"inventory", n % 17},
                                  {"blocked", n % 50 == 0},
                                  {"allowInvoiceDisc", true},
                                  {"modifiedAt", "2026-12-27T10:15:00Z"}});
            }
            nlohmann::json body = {{"@odata.context", "https://bc/api/$metadata#items"}, {"value", std::move(values)}};
            body["@odata.nextLink"] =
                "https://bc/v2.0/d/e/api/kestrani/ziduvazodadezi/v1.0/companies(x)/items?$skiptoken="
                + std::to_string(sub);
            nlohmann::json response = {{"id", std::to_string(sub)},
                                       {"status", 200},
                                       {"headers", {{"content-type", "application/json"}}},
                                       {"body", std::move(body)}};
            // This dump only measures the sub-response, and it has to come before the move below
            // empties it.
            size += response.dump().size();
            responses.push_back(std::move(response));
        }
        return nlohmann::json{{"responses", std::move(responses)}}.dump();
    }();
    return text;
}

// The baseline: the bytes become one JSON tree and nothing more. The tree is destroyed at the end
// of each round, so freeing it is part of the time.
void PlainParse(benchmark::State& state)
{
    const std::string& text = Reply();
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void ParseIntoRecords(benchmark::State& state)
{
    // Converted once outside the loop, so the step from UTF-8 to QString is not timed.
    const QString reply = QString::fromStdString(Reply()); // the engine receives the reply as text
    for (auto _ : state) {
        const BatchResponses responses = BatchResponses::Parse(reply);
        std::size_t count = 0;
        for (const auto& response : *responses.Responses) {
            // A sub-response without a body has no page to read and adds nothing to the count.
            if (!response || !response->Body) continue;
            // The page lives for one pass of the loop, so the records of one sub-response are
            // freed before the next is read.
            const auto page = ReadCollection<BenchItem>::FromJson(*response->Body, &BenchItem::FromJson);
            count += page.value.size();
            benchmark::DoNotOptimize(page.odatanextLink);
        }
        benchmark::DoNotOptimize(count);
    }
    // Counts the UTF-8 bytes of the reply, not the size of the QString, so that both benchmarks
    // give their rate over the same number of bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Reply().size()));
}

// The minimum time becomes part of the reported name, after a slash. The reporter below cuts it
// off again.
BENCHMARK(PlainParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ParseIntoRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                const std::string name = run.benchmark_name();
                // Keeps the part before the first slash, so PlainParse with its min_time suffix is
                // stored as PlainParse, the key that main looks up. A name without a slash is kept
                // whole, as find then gives npos. When a benchmark is repeated, the last run
                // replaces the earlier ones.
                times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::cout << "reply size: " << Reply().size() / (1024.0 * 1024.0) << " MB" << std::endl;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto plain = reporter.times.find("PlainParse");
    const auto records = reporter.times.find("ParseIntoRecords");
    // A filter on the command line can leave out either benchmark. The ratio is printed when both
    // have run and the divisor is above zero.
    if (plain != reporter.times.end() && records != reporter.times.end() && plain->second > 0)
        std::cout << "records / plain parsing: " << records->second / plain->second << std::endl;
    benchmark::Shutdown();
    return 0;
}
