#pragma once
// The outcome of every targeted module, the plan and summary texts, the JSON
// report and the exit code. Pure (Qt's JSON writer only).
#include "common/runcontrol/runstop.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace ruvo::fleet {

enum class Outcome {
    Planned,    // dry run: would be upgraded
    Upgraded,   // every image it needed went on and was confirmed
    Skipped,    // nothing to do
    Failed,     // not readable, refused by the checks, or an image failed
    Incomplete, // interrupted before every image it needed was done
    Absent,     // nothing answered the presence check at its address
    NotStarted, // to be upgraded, but the run halted or was interrupted first
};

const char* outcomeName(Outcome outcome);

// "failed: Time-out: ..." or "upgraded": one module's outcome as the log and the
// plain output give it, in the words of the summary.
std::string outcomeText(Outcome outcome, const std::string& reason);

// The engine's texts end some lines with CR LF; one line of output holds them
// with each line break as one space and no space at either end.
std::string oneLine(const std::string& text);

struct ModuleResult {
    std::string mac; // "?" while unknown (a module that could not be read)
    std::string ip;
    std::string name;
    Outcome outcome = Outcome::Skipped;
    std::string versions;            // "2.10 -> 2.11, web"
    std::vector<std::string> images; // the images it needed ("bin", "web", "bi2")
    std::vector<std::string> done;   // the images that went on
    bool started = false;            // an engine ran for it
    bool canary = false;             // one of --canary's first modules
    double seconds = 0;              // from its first image to its end
    std::string reason;              // skip reason or failure text
};

struct Totals {
    int planned = 0;
    int upgraded = 0;
    int skipped = 0;
    int failed = 0;
    int incomplete = 0;
    int absent = 0;
    int notStarted = 0;
};
Totals totalsOf(const std::vector<ModuleResult>& results);

// 0 when every module ended upgraded or skipped (dry run: planned or skipped); 1 otherwise.
int exitCodeFor(const std::vector<ModuleResult>& results);
// The run's exit code: 0 only when it completed with at least one module and
// every module ended upgraded or skipped; 2 when it was refused.
int runExitCodeFor(const std::vector<ModuleResult>& results, RunEnd end);

// One line per module for the dry run: MAC, address, change, and why it would be skipped or refused.
std::string planText(const std::vector<ModuleResult>& results);

// Groups by outcome (upgraded, skipped, failed, incomplete, absent, not
// started), one line per module with MAC, address, versions, time, "(canary)"
// and the failure text; then how the run stopped, when it did not complete;
// totals last.
std::string summaryText(const std::vector<ModuleResult>& results, double totalSeconds, const RunStatus& status = {});

// The totals, the run's end ("run", with its "reason") and one record per module.
QByteArray reportJson(const std::vector<ModuleResult>& results, double totalSeconds, bool dryRun,
    const RunStatus& status = {});

} // namespace ruvo::fleet
