#include "discovery/backgroundscan.h"

#include <QThread>

#include <vector>

namespace ruvo::discovery {

struct BackgroundScan::Run {
    std::unique_ptr<VRKCScanVarnokDevice> scanner;
    std::vector<Report> reports; // written by the worker only while it runs
    ReportSink replay;
    Job job;
    Done done;
};

BackgroundScan::BackgroundScan(QObject* receiver)
    : receiver_(receiver)
{
}

BackgroundScan::~BackgroundScan()
{
    if (!thread_)
        return;
    QObject::disconnect(thread_, nullptr, receiver_, nullptr);
    thread_->wait();
    delete thread_;
}

bool BackgroundScan::start(const VRKCScanVarnokDevice& like, Job job, Done done)
{
    if (thread_)
        return false;
    auto run = std::make_shared<Run>();
    run->scanner = std::make_unique<VRKCScanVarnokDevice>(like.waitTime(), like.settings());
    // Reports may open message boxes: they wait for the receiver's thread.
    run->scanner->setReportSink([r = run.get()](const Report& report) { r->reports.push_back(report); });
    run->replay = like.reportSink();
    run->job = std::move(job);
    run->done = std::move(done);

    // Both the worker and the hand-over hold the run: whichever ends last frees it.
    thread_ = QThread::create([run] { run->job(*run->scanner); });
    QObject::connect(thread_, &QThread::finished, receiver_, [this, run] { finish(run); }, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void BackgroundScan::finish(const std::shared_ptr<Run>& run)
{
    // Idle again before `done`, which may start the next scan.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    if (run->replay)
        for (const Report& report : run->reports)
            run->replay(report);
    if (run->done)
        run->done(*run->scanner);
}

} // namespace ruvo::discovery
