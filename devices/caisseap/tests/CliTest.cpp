// caisseap-cli against the terminal simulator on loopback: what it prints of the amount
// requested and the amount the terminal approved, and its exit status.
#include "TerminalSimulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct CliRun {
    int exitStatus = -1;
    std::string output;
};

// Runs the program through a shell, so the quotes keep its path as one word while the arguments
// are split at spaces. Stderr is merged into the captured text, so warnings and errors are found
// whichever stream they were written to.
CliRun RunCli(const std::string& arguments)
{
    const std::string command = std::string("'") + CAISSEAP_CLI + "' " + arguments + " 2>&1";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened leaves exitStatus at -1, which no case expects, so the test
    // fails.
    if (!pipe) return run;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A child ended by a signal has no exit code and also counts as -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(CaisseApCli, PrintsTheRequestedAndTheApprovedAmount)
{
    auto sim = TerminalSimulator::StartTcp();
    struct Case {
        std::string request;
        std::string approvedCents;
        int exitStatus;
        std::vector<std::string> lines;
    };
    // The difference is taken in cents: 1234 requested less 1 approved leaves 1233, printed as
    // 12.33, and 12340 less 1234 gives 111.06. The last case has a comma in the amount and
    // matching sums, so it expects status 0.
    const std::vector<Case> cases = {
        {"pay 12.34",
         "1",
         3,
         {"status:    10 (accepted)\n", "requested: 12.34\n", "approved:  0.01\n",
          "warning:   the terminal approved another amount than requested: 12.33 still to pay\n"}},
        {"pay 12.34",
         "12340",
         3,
         {"requested: 12.34\n", "approved:  123.40\n",
          "warning:   the terminal approved another amount than requested: 111.06 charged more than requested\n"}},
        {"refund 5",
         "550",
         3,
         {"requested: 5.00\n", "approved:  5.50\n",
          "warning:   the terminal approved another amount than requested: 0.50 refunded more than requested\n"}},
        {"pay 12,34", "1234", 0, {"requested: 12.34\n", "approved:  12.34\n"}},
    };
    for (const Case& c : cases) {
        // A fresh script for each case, since one simulator serves them all.
        TerminalScript script;
        script.amount = c.approvedCents;
        sim->SetScript(script);
        const CliRun run = RunCli("--tcp 127.0.0.1:" + std::to_string(sim->Port()) + " " + c.request);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
        for (const std::string& line : c.lines) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        // The warning must be there exactly when the status is 3, so the matching case also proves
        // its absence.
        EXPECT_EQ(run.output.find("warning:") != std::string::npos, c.exitStatus == 3) << run.output;
    }
    // A refusal prints the terminal's amount as such, not as approved.
    TerminalScript refused;
    refused.status = 1;
    refused.amount = "1";
    sim->SetScript(refused);
    const CliRun run = RunCli("--tcp 127.0.0.1:" + std::to_string(sim->Port()) + " pay 12.34");
    EXPECT_EQ(run.exitStatus, 1);
    // One search text for both lines, which also checks that they follow each other directly.
    EXPECT_NE(run.output.find("requested: 12.34\namount:    0.01\n"), std::string::npos) << run.output;
}
