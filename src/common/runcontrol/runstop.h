#pragma once
// How a run that changes many modules stops and what its report says about
// that, alike in ruvo-fleet and ruvo-config apply: the error budget
// (--max-failed), the way a run ended and its exit code. Pure.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo {

// How a run ended. Completed: every module it was given went its way.
// Halted: the error budget or a canary stopped it; no new module started after
// that, the running ones finished. Interrupted: the first SIGINT or SIGTERM did
// the same. Incomplete: a second signal ended it at once, or it never ended
// (the report written at its start is still in place). Refused: the command
// line or an input was refused before anything was sent.
enum class RunEnd { Completed, Halted, Interrupted, Incomplete, Refused };

// "completed", "halted", "interrupted", "incomplete", "refused": the report's "run".
const char* runEndName(RunEnd end);

struct RunStatus {
    RunEnd end = RunEnd::Completed;
    std::string reason; // why it halted, why no module ran, or why it was refused
};

// The later and stronger of a halt and the interrupts: a second interrupt ends
// at once whatever came before; a halt before the first interrupt stays a halt.
RunEnd runEndOf(bool halted, int interrupts);

// The status of a run from its halt (if any) and the interrupts it took; the
// reason says what stopped it.
RunStatus runStatusOf(bool halted, const std::string& haltReason, int interrupts);

// 2 refused; 0 when the run completed and every module ended as asked; 1 otherwise.
int runExitCode(RunEnd end, bool everyModuleDone);

// The line before the summary's totals that says how the run stopped; empty
// for a completed run.
std::string runEndLine(const RunStatus& status);

// --max-failed N or P%: once more modules than that have failed, no new one starts.
struct FailureBudget {
    std::optional<int> count;      // N modules
    std::optional<double> percent; // P per cent of the targets
    std::string text;              // as given: "3", "5%"

    bool limited() const { return count || percent; }
    // How many failures the run may take among `targets` modules.
    int allowed(std::size_t targets) const;
};

// "3" or "5%" or "2.5%" (0 to 100); nothing when the text is neither.
std::optional<FailureBudget> parseFailureBudget(std::string_view text);
// Why --max-failed's value was refused, for every program alike.
std::string failureBudgetRefusal(const std::string& value);

// "4 upgrades failed, more than --max-failed 3 allows" (with "(5 of 100 modules)"
// for a percentage); `what` names one failure ("upgrade", "module").
std::string overBudgetText(const FailureBudget& budget, std::size_t targets, int failed, const std::string& what);

// The value of the last --report in `args` when it names a file (not an
// option), for a command line that was refused as a whole.
std::string reportPathIn(const std::vector<std::string>& args);

} // namespace ruvo
