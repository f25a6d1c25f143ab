#include "configtool/applyrunner.h"

namespace ruvo::configtool {

ApplyRunner::ApplyRunner(moduleconfig::ConfigJob job, std::vector<std::string> addresses, int parallel, int portOffset,
    QObject* parent)
    : QObject(parent)
    , job_(std::move(job))
    , addresses_(std::move(addresses))
    , parallel_(parallel)
    , portOffset_(portOffset)
    , outcomes_(addresses_.size())
    , runners_(addresses_.size())
    , clocks_(addresses_.size())
{
}

ApplyRunner::~ApplyRunner() = default;

void ApplyRunner::start()
{
    clock_.start();
    if (addresses_.empty()) {
        QMetaObject::invokeMethod(this, &ApplyRunner::finished, Qt::QueuedConnection);
        return;
    }
    launch();
}

void ApplyRunner::launch()
{
    while (running_ < parallel_ && next_ < addresses_.size()) {
        const std::size_t i = next_++;
        ++running_;
        moduleconfig::ConfigJob job = job_;
        job.address = addresses_[i];
        runners_[i] = std::make_unique<moduleconfig::ConfigRunner>(std::move(job), portOffset_);
        clocks_[i].start();
        connect(runners_[i].get(), &moduleconfig::ConfigRunner::done, this, [this, i] {
            outcomes_[i] = {addresses_[i], runners_[i]->result(), static_cast<double>(clocks_[i].elapsed()) / 1000.0};
            runners_[i].release()->deleteLater();
            --running_;
            if (onModule_)
                onModule_(outcomes_[i]);
            launch();
            if (running_ == 0 && next_ == addresses_.size())
                emit finished();
        });
        runners_[i]->start();
    }
}

} // namespace ruvo::configtool
