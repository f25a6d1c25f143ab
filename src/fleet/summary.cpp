/*
 * Turns the list of module results into what a run leaves behind: the dry run's plan, the closing
 * summary, the JSON report and the exit code. The functions keep no state and work from the same
 * vector, whose order is kept within each output. totalsOf() does the counting for all of them, so
 * the texts, the report and the exit code agree. The summary's ending and the report's head come
 * from the shared run report helpers, which receive the totals through runTotalsOf().
 */
#include "summary.h"

#include "common/runcontrol/runreport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace ruvo::fleet {

namespace {

// One decimal is enough for the summary: 12.34 becomes "12.3 s". The JSON report carries the
// unrounded number.
std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// Pads to 17 and 15 characters so that the columns line up from row to row; the callers add the
// gap that follows.
std::string moduleColumns(const ModuleResult& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%-17s  %-15s", r.mac.c_str(), r.ip.c_str());
    return text;
}

QJsonArray toArray(const std::vector<std::string>& texts)
{
    QJsonArray a;
    for (const auto& t : texts)
        a.append(QString::fromStdString(t));
    return a;
}

// The summary line's totals in its order, and the report's; "planned" in a dry run's report alone.
std::vector<RunTotal> runTotalsOf(const std::vector<ModuleResult>& results, bool withPlanned)
{
    const Totals t = totalsOf(results);
    std::vector<RunTotal> totals {
        {"upgraded", t.upgraded, "upgraded", true},
        {"skipped", t.skipped, "skipped", true},
        {"failed", t.failed, "failed", true},
        {"incomplete", t.incomplete, "incomplete"},
        {"absent", t.absent, "absent"},
        {"notStarted", t.notStarted, "not started"},
    };
    // A real run has no planned modules, and the summary text is not used for plans, so the extra
    // total is added on request only.
    if (withPlanned)
        totals.push_back({"planned", t.planned, {}});
    return totals;
}

} // namespace

const char* outcomeName(Outcome outcome)
{
    // Without a default label a compiler can warn when an outcome is added but not named here; the
    // "?" below is for a value outside the enumeration.
    switch (outcome) {
    case Outcome::Planned: return "planned";
    case Outcome::Upgraded: return "upgraded";
    case Outcome::Skipped: return "skipped";
    case Outcome::Failed: return "failed";
    case Outcome::Incomplete: return "incomplete";
    case Outcome::Absent: return "absent";
    case Outcome::NotStarted: return "not started";
    }
    return "?";
}

std::string outcomeText(Outcome outcome, const std::string& reason)
{
    return std::string(outcomeName(outcome)) + (reason.empty() ? "" : ": " + reason);
}

std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // A space is added only if the text so far is not empty and doesn't already end in
            // one. So "a\r\n\r\nb" becomes "a b", and line breaks at the very start leave nothing
            // behind.
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // The end is trimmed first, so a text of blanks alone is already empty when the start is
    // looked for, and substr(0) of it is valid.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    std::size_t start = 0;
    while (start < out.size() && (out[start] == ' ' || out[start] == '\t'))
        ++start;
    return out.substr(start);
}

Totals totalsOf(const std::vector<ModuleResult>& results)
{
    Totals t;
    for (const auto& r : results) {
        switch (r.outcome) {
        case Outcome::Planned: ++t.planned; break;
        case Outcome::Upgraded: ++t.upgraded; break;
        case Outcome::Skipped: ++t.skipped; break;
        case Outcome::Failed: ++t.failed; break;
        case Outcome::Incomplete: ++t.incomplete; break;
        case Outcome::Absent: ++t.absent; break;
        case Outcome::NotStarted: ++t.notStarted; break;
        }
    }
    return t;
}

// Planned, upgraded and skipped modules don't count against the run. An empty list gives 0 here,
// as nothing in it went wrong.
int exitCodeFor(const std::vector<ModuleResult>& results)
{
    const Totals t = totalsOf(results);
    return t.failed == 0 && t.incomplete == 0 && t.absent == 0 && t.notStarted == 0 ? 0 : 1;
}

int runExitCodeFor(const std::vector<ModuleResult>& results, RunEnd end)
{
    // The check for an empty list is needed because exitCodeFor() alone would report success for a
    // run without modules.
    return runExitCode(end, !results.empty() && exitCodeFor(results) == 0);
}

std::string planText(const std::vector<ModuleResult>& results)
{
    std::string out;
    for (const auto& r : results) {
        out += moduleColumns(r) + "  ";
        switch (r.outcome) {
        case Outcome::Planned: {
            std::string images;
            // Joins the names with a plus sign and none in front of the first: "bin" and "web"
            // give "bin+web".
            for (const auto& i : r.images)
                images += (images.empty() ? "" : "+") + i;
            out += "upgrade  " + r.versions + "  (" + images + ")";
            break;
        }
        case Outcome::Skipped: out += "skip     " + r.versions + "  (" + r.reason + ")"; break;
        case Outcome::Absent: out += "absent   " + r.reason; break;
        case Outcome::NotStarted: out += "not read " + r.reason; break;
        // Failed is what judging gives a refused module; an incomplete one lands here too, which
        // is why the closing line adds both counts under "refused".
        default: out += "refused  " + r.reason; break;
        }
        out += "\n";
    }
    const Totals t = totalsOf(results);
    out += "Plan: " + std::to_string(t.planned) + " to upgrade, " + std::to_string(t.skipped) + " to skip, "
        + std::to_string(t.failed + t.incomplete) + " refused";
    // Absent and unread modules are mentioned only when there are some, so the usual closing line
    // stays short.
    if (t.absent)
        out += ", " + std::to_string(t.absent) + " absent";
    if (t.notStarted)
        out += ", " + std::to_string(t.notStarted) + " not read";
    out += ". Nothing was written.\n";
    return out;
}

std::string summaryText(const std::vector<ModuleResult>& results, double totalSeconds, const RunStatus& status)
{
    std::string out;
    // The order of this list is the order of the groups. Planned is not in it, so a planned module
    // would add no line. Each pass goes through all results, which keeps the modules of a group in
    // their given order.
    for (Outcome o : {Outcome::Upgraded, Outcome::Skipped, Outcome::Failed, Outcome::Incomplete, Outcome::Absent,
             Outcome::NotStarted}) {
        std::string group;
        int n = 0;
        for (const auto& r : results) {
            if (r.outcome != o)
                continue;
            ++n;
            group += "  " + moduleColumns(r) + "  " + r.versions;
            // The time is shown only if an engine ran; a module refused because of a lock has a
            // measured time too, but it says nothing about an upgrade.
            if (r.started)
                group += "  " + seconds(r.seconds);
            if (r.canary)
                group += "  (canary)";
            if (!r.reason.empty())
                group += "  " + r.reason;
            group += "\n";
        }
        // A group without modules is left out together with its heading.
        if (n)
            out += std::string(outcomeName(o)) + " (" + std::to_string(n) + "):\n" + group;
    }
    return out + runSummaryEnd(runTotalsOf(results, false), totalSeconds, status);
}

QByteArray reportJson(const std::vector<ModuleResult>& results, double totalSeconds, bool dryRun,
    const RunStatus& status)
{
    QJsonArray modules;
    for (const auto& r : results) {
        QJsonObject m;
        m["mac"] = QString::fromStdString(r.mac);
        m["ip"] = QString::fromStdString(r.ip);
        m["name"] = QString::fromStdString(r.name);
        // The record uses the words of the texts, so a module reads "not started" here while the
        // key of the matching total is "notStarted".
        m["outcome"] = outcomeName(r.outcome);
        m["versions"] = QString::fromStdString(r.versions);
        // "images" lists what the plan called for and "done" what went on; after a failed or
        // incomplete run the difference shows what is still missing.
        m["images"] = toArray(r.images);
        m["done"] = toArray(r.done);
        m["started"] = r.started;
        m["canary"] = r.canary;
        m["seconds"] = r.seconds;
        m["reason"] = QString::fromStdString(r.reason);
        modules.append(m);
    }
    // The exit code in the report comes from runExitCodeFor(), so it takes in how the run ended
    // and not just the modules' outcomes.
    QJsonObject root = runReportHead(
        runTotalsOf(results, dryRun), totalSeconds, dryRun, status, runExitCodeFor(results, status.end));
    root["modules"] = modules;
    return runReportBytes(root);
}

} // namespace ruvo::fleet
