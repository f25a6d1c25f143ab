#pragma once
// The end of a run that changes many modules, alike in ruvo-fleet and
// ruvo-config apply: the signals that stop it and the JSON report it leaves.
//
// The first SIGINT or SIGTERM asks the run to start no new module and let the
// running ones finish at a safe point; the second to end at once (`interrupted`
// with the count). A report is written through a temporary file in the same
// folder renamed into place, so a reader sees a whole report or the one before,
// never a part. The program writes one at the start of the run (saying the run
// has not ended), so that the file never describes an earlier run, even when
// this one is killed; a refused command line or input replaces it too.
#include "common/runcontrol/interruptwatcher.h"

#include <QByteArray>
#include <QObject>

#include <string>
#include <vector>

namespace ruvo {

// Writes `bytes` to `path` through a temporary file in the same folder, renamed
// into place. Empty when written; otherwise why not (the file at `path` is then
// as it was).
std::string writeFileAtomically(const std::string& path, const QByteArray& bytes);

class RunEnding : public QObject {
    Q_OBJECT
public:
    // `reportPath` empty: no report was asked for. Takes the signals from now on.
    explicit RunEnding(std::string reportPath, QObject* parent = nullptr);

    bool reportWanted() const { return !reportPath_.empty(); }
    const std::string& reportPath() const { return reportPath_; }
    int interrupts() const { return watcher_.count(); }

    // Empty when written or when none was asked for; otherwise the line for the
    // user ("the report r.json cannot be written: ...").
    std::string writeReport(const QByteArray& json) const { return writeReportTo(reportPath_, json); }
    // The same before a run could begin (a refused command line).
    static std::string writeReportTo(const std::string& path, const QByteArray& json);
    // Why the report must not be written: it would replace one of the run's
    // input files (an image, a settings file, a list); empty when it would not.
    std::string overwritesInput(const std::vector<std::string>& inputs) const;

signals:
    void interrupted(int count);

private:
    std::string reportPath_;
    InterruptWatcher watcher_;
};

} // namespace ruvo
