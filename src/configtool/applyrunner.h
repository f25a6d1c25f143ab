#pragma once
// Sets one settings file on many modules, `parallel` at a time, each with its
// own sequence on the one event loop. A module's failure never stops the others.
#include "configtool/applysummary.h"
#include "moduleconfig/configrunner.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ruvo::configtool {

class ApplyRunner : public QObject {
    Q_OBJECT
public:
    // `job` is the template every module's job is made from (its address filled in).
    ApplyRunner(moduleconfig::ConfigJob job, std::vector<std::string> addresses, int parallel, int portOffset,
        QObject* parent = nullptr);
    ~ApplyRunner() override;

    void start();
    // Called with each module as it ends.
    void setOnModule(std::function<void(const ModuleOutcome&)> f) { onModule_ = std::move(f); }
    // In target order.
    const std::vector<ModuleOutcome>& outcomes() const { return outcomes_; }
    double seconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

signals:
    void finished();

private:
    void launch();

    moduleconfig::ConfigJob job_;
    std::vector<std::string> addresses_;
    int parallel_;
    int portOffset_;
    std::size_t next_ = 0;
    int running_ = 0;
    std::vector<ModuleOutcome> outcomes_;
    std::vector<std::unique_ptr<moduleconfig::ConfigRunner>> runners_;
    std::vector<QElapsedTimer> clocks_;
    QElapsedTimer clock_;
    std::function<void(const ModuleOutcome&)> onModule_;
};

} // namespace ruvo::configtool
