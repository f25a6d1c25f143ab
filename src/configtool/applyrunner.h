#pragma once
// Sets one settings file on many modules, `parallel` at a time, each with its
// own sequence on the one event loop. A module's failure stops the others only
// through the error budget (--max-failed): once more modules failed than it
// allows, no new module starts and the running ones finish. The first
// interrupt does the same; the second ends the running sequences at once.
#include "configtool/applysummary.h"
#include "moduleconfig/configrunner.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace ruvo::configtool {

class ApplyRunner : public QObject {
    Q_OBJECT
public:
    // `job` is the template every module's job is made from (its address filled in).
    ApplyRunner(moduleconfig::ConfigJob job, std::vector<std::string> addresses, int parallel, int portOffset,
        FailureBudget budget = {}, QObject* parent = nullptr);
    ~ApplyRunner() override;

    void start();
    // 1: no new module starts, the running ones finish; 2 and more: they end at once.
    void interrupt(int count);
    // Called with each module as it ends.
    void setOnModule(std::function<void(const ModuleOutcome&)> f) { onModule_ = std::move(f); }
    // In target order; a module that did not start is there as "not started".
    const std::vector<ModuleOutcome>& outcomes() const { return outcomes_; }
    RunStatus status() const { return runStatusOf(!haltReason_.empty(), haltReason_, interrupts_); }
    double seconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

signals:
    void finished();

private:
    void launch();
    void moduleDone(std::size_t i);
    void finishIfDone();

    moduleconfig::ConfigJob job_;
    std::vector<std::string> addresses_;
    int parallel_;
    int portOffset_;
    FailureBudget budget_;
    std::size_t next_ = 0;
    int running_ = 0;
    int failed_ = 0;
    int interrupts_ = 0;
    std::string haltReason_;
    bool finished_ = false;
    std::vector<ModuleOutcome> outcomes_;
    std::vector<std::unique_ptr<moduleconfig::ConfigRunner>> runners_;
    std::vector<QElapsedTimer> clocks_;
    QElapsedTimer clock_;
    std::function<void(const ModuleOutcome&)> onModule_;
};

} // namespace ruvo::configtool
