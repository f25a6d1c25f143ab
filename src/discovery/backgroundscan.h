#pragma once
// Runs one scan at a time on a worker thread, with a scanner of its own, so the
// window that asked for it keeps answering while the scan waits for answers.
// When the scan ends, the worker's scanner (with what it found) is handed to
// the asking object's thread, where the window takes the records over. The
// worker thread is started from the asking thread and so works in the same
// network namespace.
#include "discovery/scanner.h"

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace ruvo::discovery {

class BackgroundScan {
public:
    using Job = std::function<void(VRKCScanVarnokDevice& scanner)>;
    using Done = std::function<void(VRKCScanVarnokDevice& scanner)>;

    // `done` runs on `receiver`'s thread, and never once `receiver` is gone.
    explicit BackgroundScan(QObject* receiver);
    // Waits for a job that still runs (a scan ends within its bounded waits).
    ~BackgroundScan();
    BackgroundScan(const BackgroundScan&) = delete;
    BackgroundScan& operator=(const BackgroundScan&) = delete;

    bool running() const { return thread_ != nullptr; }

    // Runs `job` on a new scanner made like `like` (wait time and settings).
    // The worker scanner's reports are held back and passed to `like`'s report
    // sink on the receiver's thread just before `done`. False, and nothing
    // started, while a job still runs.
    bool start(const VRKCScanVarnokDevice& like, Job job, Done done);

private:
    struct Run;
    void finish(const std::shared_ptr<Run>& run);

    QObject* receiver_;
    QThread* thread_ = nullptr;
};

} // namespace ruvo::discovery
