/*
 * Turns one list of totals into two outputs: the closing line for the user and the head of the
 * JSON report. A total may appear in either or both, depending on whether its words and its key
 * are filled in.
 */
#include "common/runcontrol/runreport.h"

#include <QJsonDocument>

#include <cstdio>

namespace ruvo {

std::string runSummaryEnd(const std::vector<RunTotal>& totals, double seconds, const RunStatus& status)
{
    std::string line = "Summary:";
    bool first = true;
    for (const RunTotal& t : totals) {
        // With 3 upgraded, 0 skipped and 1 failed, the skipped part appears only when
        // shownWhenNone is set.
        if (t.words.empty() || (t.count == 0 && !t.shownWhenNone))
            continue;
        line += (first ? " " : ", ") + std::to_string(t.count) + " " + t.words;
        first = false;
    }
    char time[48];
    std::snprintf(time, sizeof time, " in %.1f s.\n", seconds);
    return runEndLine(status) + line + time;
}

QJsonObject runReportHead(const std::vector<RunTotal>& totals, double seconds, bool dryRun, const RunStatus& status,
    int exitCode)
{
    QJsonObject head;
    head["dryRun"] = dryRun;
    head["run"] = runEndName(status.end);
    head["reason"] = QString::fromStdString(status.reason);
    head["exitCode"] = exitCode;
    head["seconds"] = seconds;
    // Totals come after the fixed fields, so a key such as "run" would replace the field of that
    // name.
    for (const RunTotal& t : totals)
        if (!t.key.empty())
            head[QString::fromStdString(t.key)] = t.count;
    return head;
}

QByteArray runReportBytes(const QJsonObject& report)
{
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace ruvo
