/*
 * Turns the outcomes of a run into lines of text, a JSON report and an exit code. `totalsOf` does
 * the counting for all three, so that their numbers agree. The line and the report also share
 * `macOf` and `outcomeLabel`, which keeps a module's address and label the same in both. The
 * unmatched table rows are worked out separately by `unmatchedRows` and passed in, because they
 * appear in the output and also decide whether the run counts as a success.
 */
#include "configtool/applysummary.h"

#include "common/runcontrol/runreport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace ruvo::configtool {

using moduleconfig::ConfigResult;
using Outcome = ConfigResult::Outcome;

namespace {

// The address read from the module itself wins over the one the discovery saw; with neither, a
// question mark fills the column.
std::string macOf(const ModuleOutcome& m)
{
    if (m.result.identified)
        return moduleconfig::macLabel(m.result.identity.mac);
    return m.discoveredMac.empty() ? "?" : m.discoveredMac;
}

std::string detailOf(const ModuleOutcome& m)
{
    const ConfigResult& r = m.result;
    switch (r.outcome) {
    case Outcome::Changed:
    case Outcome::Planned: {
        std::string text = std::to_string(r.differences.size()) + " difference"
            + (r.differences.size() == 1 ? "" : "s");
        // `ApplyRunner` sets the result's address to the target at first, so the two differ only
        // when the sequence put another one there.
        if (r.address != m.target)
            text += ", now at " + r.address;
        if (r.saved)
            text += ", saved";
        return text;
    }
    case Outcome::Unchanged:
        return r.saved ? "already as the file says, saved" : "already as the file says";
    default:
        return r.reason;
    }
}

// The summary line's totals in its order, and the report's (the unmatched rows are a list of their own there).
std::vector<RunTotal> runTotalsOf(const std::vector<ModuleOutcome>& modules, const std::vector<UnmatchedRow>& unmatched)
{
    // The label of the last total follows its count: "per-module row matched no module" for one,
    // "per-module rows matched no module" for none or several.
    const ApplyTotals t = totalsOf(modules);
    return {
        {"changed", t.changed, "changed", true},
        {"unchanged", t.unchanged, "unchanged", true},
        {"refused", t.refused, "refused", true},
        {"failed", t.failed, "failed", true},
        {"planned", t.planned, "to change (dry run)"},
        {"incomplete", t.incomplete, "incomplete"},
        {"notStarted", t.notStarted, "not started"},
        {"leftOut", t.leftOut, "left out by --type/--name"},
        {{}, static_cast<int>(unmatched.size()),
            std::string("per-module row").append(unmatched.size() == 1 ? "" : "s").append(" matched no module")},
    };
}

} // namespace

std::string secondSignalReason(const moduleconfig::ConfigResult& r)
{
    // Written values are tested first, so a save sent after them does not hide that the module was
    // changed. The text about saving is left for a save with nothing written before it.
    if (r.written)
        return "ended at once by a second signal after values were written";
    return r.saveSent ? "ended at once by a second signal while the module saved its settings"
                      : "ended at once by a second signal before anything was written";
}

const char* outcomeLabel(const ModuleOutcome& m)
{
    // Splits `Running` by `started` just as `totalsOf` does; the two must stay in step, or the
    // lines would contradict the totals.
    if (m.result.outcome == Outcome::Running)
        return m.started ? "incomplete" : "not started";
    return moduleconfig::outcomeName(m.result.outcome);
}

std::string moduleLine(const ModuleOutcome& m)
{
    // The columns take 47 characters at their normal widths, and a longer target is cut at the
    // buffer's end instead of running over it. The widths are minimums: "not started" has 11
    // characters in a column of 9 and pushes the detail two places to the right. The detail is
    // added outside the buffer, so a long reason stays whole.
    char line[96];
    std::snprintf(line, sizeof line, "%-17s  %-15s  %-9s  ", macOf(m).c_str(), m.target.c_str(),
        outcomeLabel(m));
    return line + detailOf(m);
}

ApplyTotals totalsOf(const std::vector<ModuleOutcome>& modules)
{
    ApplyTotals t;
    for (const auto& m : modules) {
        switch (m.result.outcome) {
        case Outcome::Changed: ++t.changed; break;
        case Outcome::Unchanged: ++t.unchanged; break;
        case Outcome::Planned: ++t.planned; break;
        case Outcome::Refused: ++t.refused; break;
        case Outcome::LeftOut: ++t.leftOut; break;
        case Outcome::Running: ++(m.started ? t.incomplete : t.notStarted); break;
        // An outcome without a case here counts as failed, so a newly added one makes the exit
        // code unsuccessful until it gets its own.
        default: ++t.failed; break;
        }
    }
    return t;
}

std::vector<UnmatchedRow> unmatchedRows(const moduleconfig::PerModuleTable& table,
    const std::vector<ModuleOutcome>& modules)
{
    // Only modules whose identity was read count as reached. An address known from the discovery
    // alone is not enough, so the row of a module that never started is listed as unmatched.
    std::set<moduleconfig::Mac> reached;
    for (const auto& m : modules)
        if (m.result.identified)
            reached.insert(m.result.identity.mac);
    std::vector<UnmatchedRow> out;
    for (const auto& [mac, row] : table.rowNumbers)
        if (!reached.count(mac))
            out.push_back({row, moduleconfig::macLabel(mac)});
    // Puts the rows in the order of the file, whatever order `rowNumbers` is kept in.
    std::sort(out.begin(), out.end(), [](const UnmatchedRow& a, const UnmatchedRow& b) { return a.row < b.row; });
    return out;
}

int applyExitCode(const std::vector<ModuleOutcome>& modules, RunEnd end, const std::vector<UnmatchedRow>& unmatched)
{
    const ApplyTotals t = totalsOf(modules);
    // Modules left out add nothing here and do no harm below: three changed and one left out is a
    // success, but a run that left out every module has 0 done and is not.
    const int done = t.changed + t.unchanged + t.planned;
    return runExitCode(end,
        done > 0 && t.refused == 0 && t.failed == 0 && t.notStarted == 0 && t.incomplete == 0 && unmatched.empty());
}

std::string applySummary(const std::vector<ModuleOutcome>& modules, double seconds, const RunStatus& status,
    const std::vector<UnmatchedRow>& unmatched)
{
    std::string notStarted;
    for (const auto& m : modules)
        if (m.result.outcome == Outcome::Running && !m.started)
            notStarted += moduleLine(m) + "\n";
    std::string text = notStarted + runSummaryEnd(runTotalsOf(modules, unmatched), seconds, status);
    // The totals give only the number of these rows; the lines here name each one, so that the
    // wrong address can be found in the table.
    for (const auto& u : unmatched)
        text += "  row " + std::to_string(u.row) + " of the per-module table: no module reached has the MAC address "
            + u.mac + "\n";
    return text;
}

QByteArray applyReport(const std::vector<ModuleOutcome>& modules, double seconds, bool dryRun,
    const RunStatus& status, const std::vector<UnmatchedRow>& unmatched)
{
    // Times are rounded to milliseconds, 12.34567 becoming 12.346. The exit code in the report
    // comes from the same function and the same arguments as the program's own would.
    QJsonObject root = runReportHead(runTotalsOf(modules, unmatched), std::round(seconds * 1000) / 1000, dryRun,
        status, applyExitCode(modules, status.end, unmatched));
    QJsonArray list;
    for (const auto& m : modules) {
        const ConfigResult& r = m.result;
        QJsonObject o;
        o["mac"] = QString::fromStdString(macOf(m));
        o["target"] = QString::fromStdString(m.target);
        o["address"] = QString::fromStdString(r.address);
        // Type and name are known only once the module was read. Until then the keys are absent,
        // so a reader of the report must treat them as optional, like `reason` further down.
        if (r.identified) {
            o["type"] = QString::fromStdString(moduleconfig::typeLabel(r.identity.type));
            o["name"] = r.name;
        }
        o["outcome"] = outcomeLabel(m);
        QJsonArray differences;
        for (const auto& d : r.differences)
            differences.append(QString::fromStdString(moduleconfig::differenceText(d)));
        o["differences"] = differences;
        o["written"] = r.written;
        o["saved"] = r.saved;
        o["seconds"] = std::round(m.seconds * 1000) / 1000;
        if (!r.reason.empty())
            o["reason"] = QString::fromStdString(r.reason);
        list.append(o);
    }
    root["modules"] = list;
    QJsonArray rows;
    for (const auto& u : unmatched)
        rows.append(QJsonObject {{"row", static_cast<int>(u.row)}, {"mac", QString::fromStdString(u.mac)}});
    // Written even when empty, as `differences` is for each module, so that both keys can be
    // relied on.
    root["unmatchedRows"] = rows;
    return runReportBytes(root);
}

} // namespace ruvo::configtool
