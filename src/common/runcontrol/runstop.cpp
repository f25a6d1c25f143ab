/*
 * Decides how a run ended and words it. A halt flag and a count of interrupts become a RunEnd,
 * then a RunStatus with its reason, and from these come the exit code and the line for the user.
 * The failure budget is separate: it is parsed once from its text and turned into a number of
 * modules when the count of targets is known.
 */
#include "common/runcontrol/runstop.h"

#include "common/core/text.h"

#include <charconv>
#include <cmath>

namespace ruvo {

const char* runEndName(RunEnd end)
{
    switch (end) {
    case RunEnd::Completed: return "completed";
    case RunEnd::Halted: return "halted";
    case RunEnd::Interrupted: return "interrupted";
    case RunEnd::Incomplete: return "incomplete";
    case RunEnd::Refused: return "refused";
    }
    return "?";
}

RunEnd runEndOf(bool halted, int interrupts)
{
    // Tested before the halt: halted with 2 interrupts is Incomplete, halted with 1 stays Halted.
    if (interrupts >= 2)
        return RunEnd::Incomplete;
    if (halted)
        return RunEnd::Halted;
    return interrupts == 1 ? RunEnd::Interrupted : RunEnd::Completed;
}

RunStatus runStatusOf(bool halted, const std::string& haltReason, int interrupts)
{
    // The reason stays empty for a completed run. Refused never comes out of runEndOf, so a
    // refusal's status is filled in elsewhere.
    RunStatus status {runEndOf(halted, interrupts), {}};
    switch (status.end) {
    case RunEnd::Halted: status.reason = haltReason; break;
    case RunEnd::Interrupted: status.reason = "interrupted by a signal"; break;
    case RunEnd::Incomplete:
        status.reason = "ended at once by a second signal" + (halted ? " after it halted: " + haltReason : "");
        break;
    default: break;
    }
    return status;
}

int runExitCode(RunEnd end, bool everyModuleDone)
{
    if (end == RunEnd::Refused)
        return 2;
    // A run that completed with failures inside its budget still gives 1.
    return end == RunEnd::Completed && everyModuleDone ? 0 : 1;
}

std::string runEndLine(const RunStatus& status)
{
    switch (status.end) {
    case RunEnd::Completed:
    case RunEnd::Refused:
        return {};
    case RunEnd::Halted:
        return "Halted: " + status.reason + "; no module started after that.\n";
    case RunEnd::Interrupted:
        return "Interrupted: no module started after the signal; the running ones finished.\n";
    case RunEnd::Incomplete:
        return "Ended at once by a second signal: the modules running then are incomplete.\n";
    }
    return {};
}

namespace {

// "5", "2.5": digits with at most one point, nothing else.
std::optional<double> parsePercent(std::string_view text)
{
    // Keeps out signs, exponents, "inf" and "nan", which from_chars would otherwise read.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "1.2.3" stops at the second point and is refused.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

int FailureBudget::allowed(std::size_t targets) const
{
    if (count)
        return *count;
    // Rounds down: 5% of 30 targets is 1.5, so 1 failure is allowed. The small addend keeps a
    // product that should be whole, but lands just below it in floating point, from losing one.
    if (percent)
        return static_cast<int>(std::floor(*percent * static_cast<double>(targets) / 100.0 + 1e-9));
    // With no limit the budget equals the targets, which failures among them cannot exceed.
    return static_cast<int>(targets);
}

std::optional<FailureBudget> parseFailureBudget(std::string_view text)
{
    FailureBudget budget;
    budget.text = std::string(text);
    if (text.ends_with('%')) {
        const auto p = parsePercent(text.substr(0, text.size() - 1));
        // A lone "%" fails here as well, since parsePercent refuses empty text.
        if (!p || *p > 100)
            return std::nullopt;
        budget.percent = *p;
        return budget;
    }
    const auto n = parseNumber<int>(text);
    if (!n || *n < 0 || *n > 1000000)
        return std::nullopt;
    budget.count = *n;
    return budget;
}

std::string failureBudgetRefusal(const std::string& value)
{
    return "--max-failed: expected a number of modules (3) or a percentage of the targets (5%), not " + value;
}

std::string overBudgetText(const FailureBudget& budget, std::size_t targets, int failed, const std::string& what)
{
    std::string text = std::to_string(failed) + " " + what + (failed == 1 ? "" : "s") + " failed, more than --max-failed "
        + budget.text + " allows";
    // A percentage alone does not show the limit, so 6 failures at 5% of 100 add "(5 of 100
    // modules)".
    if (budget.percent)
        text += " (" + std::to_string(budget.allowed(targets)) + " of " + std::to_string(targets) + " modules)";
    return text;
}

std::string reportPathIn(const std::vector<std::string>& args)
{
    std::string path;
    // Written as i + 1 < size because size - 1 would wrap for an empty list. A --report at the
    // very end has no value and is passed over.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--report")
            path = args[i + 1];
    return path.empty() || path.starts_with('-') ? std::string() : path;
}

} // namespace ruvo
