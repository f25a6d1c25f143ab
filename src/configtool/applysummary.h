#pragma once
// What `ruvo-config apply` reports: a line per module as it ends, the summary,
// the JSON report and the exit code. Pure (Qt's JSON writer only).
#include "common/runcontrol/runstop.h"
#include "moduleconfig/configsequence.h"
#include "moduleconfig/permodule.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace ruvo::configtool {

struct ModuleOutcome {
    std::string target; // the address it was reached at
    moduleconfig::ConfigResult result;
    double seconds = 0;
    // Its sequence began. A result still running when the run ended is "not
    // started" without it and "incomplete" with it (ended at once by a signal).
    bool started = false;
    // The MAC address the discovery found at the target, shown for a module
    // that was never read (not started); empty when no discovery was made.
    std::string discoveredMac;
};

// Why a module's sequence did not end: a second signal ended it at once,
// before or after values were written, or while it saved what it already had.
std::string secondSignalReason(const moduleconfig::ConfigResult& r);

// "changed", "refused" ..., and "not started" or "incomplete" for a module whose sequence did not end.
const char* outcomeLabel(const ModuleOutcome& m);

// "02-52-C0-A8-10-64  192.168.16.100   changed    2 differences, saved"
std::string moduleLine(const ModuleOutcome& m);

struct ApplyTotals {
    int changed = 0;
    int unchanged = 0;
    int planned = 0;
    int refused = 0;
    int failed = 0;
    int leftOut = 0;
    int notStarted = 0;
    int incomplete = 0;
};
ApplyTotals totalsOf(const std::vector<ModuleOutcome>& modules);

// A row of the per-module table whose MAC address none of the modules reached
// has: a mistyped address would otherwise leave a module without its name.
struct UnmatchedRow {
    std::size_t row = 0; // in the file, the header being row 1
    std::string mac;
    bool operator==(const UnmatchedRow&) const = default;
};
std::vector<UnmatchedRow> unmatchedRows(const moduleconfig::PerModuleTable& table,
    const std::vector<ModuleOutcome>& modules);

// 0 when the run completed, every module that was not left out ended changed,
// unchanged or (dry run) planned, there was at least one, and every per-module
// row matched one; 2 when it was refused; 1 otherwise.
int applyExitCode(const std::vector<ModuleOutcome>& modules, RunEnd end = RunEnd::Completed,
    const std::vector<UnmatchedRow>& unmatched = {});

// The modules that did not start, a line each (the others had theirs as they
// ended), how the run stopped when it did not complete, the totals and the
// per-module rows that matched no module.
std::string applySummary(const std::vector<ModuleOutcome>& modules, double seconds, const RunStatus& status = {},
    const std::vector<UnmatchedRow>& unmatched = {});
QByteArray applyReport(const std::vector<ModuleOutcome>& modules, double seconds, bool dryRun,
    const RunStatus& status = {}, const std::vector<UnmatchedRow>& unmatched = {});

} // namespace ruvo::configtool
