#pragma once
// The console reporter of the benchmarks that also keeps the real time per iteration of each
// benchmark (by full name), so that a benchmark can print its figures as ratios to a plain
// baseline at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace Bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace Bench
