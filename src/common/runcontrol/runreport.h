#pragma once
// The head of the report of a run that changes many modules and the last line
// of its summary, alike in ruvo-fleet and ruvo-config apply: each program
// names its own totals, this writes them the one way.
#include "common/runcontrol/runstop.h"

#include <QByteArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace ruvo {

// One of a run's totals.
struct RunTotal {
    std::string key;   // its field in the report; empty: the summary line's alone
    int count = 0;
    std::string words; // what follows the count in the summary line; empty: the report's alone
    bool shownWhenNone = false; // in the summary line at 0 too
};

// "Summary: 3 upgraded, 0 skipped, 1 failed in 12.5 s.\n" after the line that
// says how the run stopped (none for a completed run): the totals with words,
// in their order, those at 0 only when shownWhenNone.
std::string runSummaryEnd(const std::vector<RunTotal>& totals, double seconds, const RunStatus& status);

// The report's head: "dryRun", "run", "reason", "exitCode", "seconds" as given
// and a field for each total with a key. The program adds its modules.
QJsonObject runReportHead(const std::vector<RunTotal>& totals, double seconds, bool dryRun, const RunStatus& status,
    int exitCode);

// The report's bytes as they are written to its file.
QByteArray runReportBytes(const QJsonObject& report);

} // namespace ruvo
