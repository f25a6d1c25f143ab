/*
 * Runs one `ConfigRunner` per address, at most `parallel_` at a time, and keeps the results by
 * index. `start` launches the first ones; each `done` leads to `moduleDone`, which stores the
 * result, fills the free place and checks for the end. `next_` splits the addresses into those
 * started, below it, and those still waiting. An interrupt or a halt reason keeps `launch` from
 * starting more, and `finished` is emitted once, when nothing runs any longer.
 */
#include "configtool/applyrunner.h"

namespace ruvo::configtool {

using Outcome = moduleconfig::ConfigResult::Outcome;

// The vectors take their size from the member `addresses_`, as the parameter has been moved from
// by then; the member must therefore stay declared before them.
ApplyRunner::ApplyRunner(moduleconfig::ConfigJob job, std::vector<std::string> addresses, int parallel, int portOffset,
    FailureBudget budget, QObject* parent)
    : QObject(parent)
    , job_(std::move(job))
    , addresses_(std::move(addresses))
    , parallel_(parallel)
    , portOffset_(portOffset)
    , budget_(std::move(budget))
    , outcomes_(addresses_.size())
    , runners_(addresses_.size())
    , clocks_(addresses_.size())
{
    // Filled in beforehand, so that a module that never starts still has its address in the
    // report.
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        outcomes_[i].target = addresses_[i];
        outcomes_[i].result.address = addresses_[i];
    }
}

ApplyRunner::~ApplyRunner() = default;

void ApplyRunner::start()
{
    clock_.start();
    launch();
    // Without addresses no module would ever report an end. The check is queued so that `finished`
    // comes after `start` has returned.
    if (addresses_.empty())
        QMetaObject::invokeMethod(this, &ApplyRunner::finishIfDone, Qt::QueuedConnection);
}

void ApplyRunner::launch()
{
    // With `parallel_` at 2 and five addresses, modules 0 and 1 start and `next_` becomes 2; each
    // module that ends then lets one more in.
    while (interrupts_ == 0 && haltReason_.empty() && running_ < parallel_ && next_ < addresses_.size()) {
        const std::size_t i = next_++;
        ++running_;
        moduleconfig::ConfigJob job = job_;
        job.address = addresses_[i];
        runners_[i] = std::make_unique<moduleconfig::ConfigRunner>(std::move(job), portOffset_);
        outcomes_[i].started = true;
        clocks_[i].start();
        connect(runners_[i].get(), &moduleconfig::ConfigRunner::done, this, [this, i] { moduleDone(i); });
        runners_[i]->start();
    }
}

void ApplyRunner::moduleDone(std::size_t i)
{
    outcomes_[i].result = runners_[i]->result();
    outcomes_[i].seconds = static_cast<double>(clocks_[i].elapsed()) / 1000.0;
    // This runs within the runner's own signal, so deletion has to wait for the event loop. The
    // released pointer is null, by which `interrupt` knows that the module has ended.
    runners_[i].release()->deleteLater();
    --running_;
    // Refused modules were left as they were; a failed one may be half set.
    if (outcomes_[i].result.outcome == Outcome::Failed && ++failed_ > budget_.allowed(addresses_.size())
        && budget_.limited() && interrupts_ == 0 && haltReason_.empty())
        haltReason_ = overBudgetText(budget_, addresses_.size(), failed_, "module");
    if (onModule_)
        onModule_(outcomes_[i]);
    launch();
    finishIfDone();
}

void ApplyRunner::interrupt(int count)
{
    if (finished_)
        return;
    interrupts_ = count;
    if (count >= 2) {
        for (std::size_t i = 0; i < runners_.size(); ++i) {
            if (!runners_[i])
                continue;
            ModuleOutcome& m = outcomes_[i];
            // The result so far is copied before the runner is destroyed; the reason below is
            // worked out from its `written` and `saveSent`.
            m.result = runners_[i]->result();
            runners_[i].reset(); // closes its connection at once
            --running_;
            m.result.outcome = Outcome::Running;
            m.result.reason = secondSignalReason(m.result);
            m.seconds = static_cast<double>(clocks_[i].elapsed()) / 1000.0;
            if (onModule_)
                onModule_(m);
        }
    }
    finishIfDone();
}

void ApplyRunner::finishIfDone()
{
    const bool stopped = interrupts_ > 0 || !haltReason_.empty();
    // Waiting addresses hold up the end only as long as nothing has stopped the run.
    if (finished_ || running_ > 0 || (!stopped && next_ < addresses_.size()))
        return;
    finished_ = true;
    // What stopped the run first.
    const std::string why = haltReason_.empty() ? "interrupted" : "halted";
    // Only modules that never started get this reason: with five addresses and `next_` at 3, those
    // are 3 and 4.
    for (std::size_t i = next_; i < outcomes_.size(); ++i)
        outcomes_[i].result.reason = why;
    emit finished();
}

} // namespace ruvo::configtool
