// FleetRunner: its output, the log lines, the failure lines and the live view.
#include "fleetrunner.h"

#include "runnermodule.h"

#include "common/logging/reporter.h"

#include <algorithm>
#include <cstdio>

namespace ruvo::fleet {

// A MAC address is known only once a read has delivered one; until then "?" stands in its place,
// so the prefix keeps its two fields.
std::string FleetRunner::logPrefix(const Module& m) const
{
    return (m.reading.mac.empty() ? std::string("?") : m.reading.mac) + " " + m.ip;
}

std::string FleetRunner::failureLine(const Module& m, const std::string& reason) const
{
    // The padded columns take 17 + 2 + 15 + 2 = 36 characters plus the terminator, which suits a
    // colon-separated MAC address and a dotted IPv4 address. A longer text is cut by snprintf at
    // the buffer's size; the reason is appended outside the buffer and can have any length.
    char columns[48];
    std::snprintf(columns, sizeof columns, "%-17s  %-15s  ", m.reading.mac.empty() ? "?" : m.reading.mac.c_str(),
        m.ip.c_str());
    return columns + reason;
}

void FleetRunner::log(const Module& m, const std::string& text) const
{
    reportText(QString::fromStdString(m.ip + " (" + (m.reading.mac.empty() ? "?" : m.reading.mac) + "): " + text));
}

// Counts afresh from modules_ at each call, so the state of the modules is the one source and no
// tally has to be kept in step with it.
LiveSnapshot FleetRunner::snapshot() const
{
    LiveSnapshot s;
    s.seconds = totalSeconds();
    s.interrupted = interrupts_ > 0;
    if (halted_)
        s.halted = rollout_.haltReason();
    else if (options_.canaries > 0 && !options_.dryRun)
        s.canariesPending = rollout_.canariesPending();
    s.failures = failures_;
    LiveCounts& c = s.counts;
    for (const auto& m : modules_) {
        // Modules count as selected until judge() has seen their type and name, so the total can
        // shrink while reads come in.
        if (!m->selected)
            continue;
        ++s.total;
        switch (m->state) {
        case Module::State::Queued:
        case Module::State::Reading: ++c.reading; break;
        case Module::State::Waiting: ++c.waiting; break;
        case Module::State::Running: {
            ++c.running;
            LiveRow row;
            row.mac = m->reading.mac.empty() ? "?" : m->reading.mac;
            row.ip = m->ip;
            // The position is counted from 1 in the plan's steps: with three steps planned and the
            // second under way the row shows "2/3".
            if (m->image) {
                const auto at = std::find(m->plan.steps.begin(), m->plan.steps.end(), *m->image);
                row.image = std::string(imageKindName(*m->image)) + " "
                    + std::to_string(at - m->plan.steps.begin() + 1) + "/" + std::to_string(m->plan.steps.size());
            }
            row.percent = m->percent;
            row.phase = m->phase;
            s.running.push_back(std::move(row));
            break;
        }
        case Module::State::Done:
            switch (m->result.outcome) {
            case Outcome::Upgraded: ++c.upgraded; break;
            case Outcome::Skipped: ++c.skipped; break;
            case Outcome::Failed: ++c.failed; break;
            case Outcome::Absent: ++c.absent; break;
            case Outcome::NotStarted: ++c.notStarted; break;
            // Planned occurs only in a dry run and shares the incomplete count here.
            case Outcome::Incomplete:
            case Outcome::Planned: ++c.incomplete; break;
            }
            break;
        }
    }
    return s;
}

void FleetRunner::redraw()
{
    // A snapshot walks every module, so it is built only when there is a table to draw.
    if (view_.isTable())
        view_.draw(snapshot());
}

} // namespace ruvo::fleet
