#pragma once
// Runs a fleet upgrade on the event loop: reads every target in parallel, judges
// each against the images, then upgrades up to `parallel` modules at a time with
// one engine each, image by image. A module's failure never stops the others.
#include "options.h"
#include "plan.h"
#include "progressview.h"
#include "summary.h"

#include "reflasher/images/firmwareimage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace ruvo::reflasher {
class VRKCReflasher;
}

namespace ruvo::fleet {

class ModuleProbe;

// The images, loaded once and borrowed by every engine.
struct FleetImages {
    std::optional<LoadedImage> bin;
    std::optional<LoadedImage> web;
    std::optional<LoadedImage> bi2;
    std::optional<std::vector<WebEntry>> webEntries; // the web image's files, when its table reads
};

class FleetRunner : public QObject {
    Q_OBJECT
public:
    FleetRunner(FleetOptions options, const FleetImages& images, std::vector<std::string> addresses,
        ProgressView& view, QObject* parent = nullptr);
    ~FleetRunner() override;

    void start();
    // 1: no new module starts, running images finish; 2 and more: end at once.
    void interrupt(int count);

    const std::vector<ModuleResult>& results() const { return results_; }
    // Targets that were read but left out by --type or --name.
    int leftOut() const { return leftOut_; }
    double totalSeconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

signals:
    void finished();

private:
    struct Module;

    void startProbes();
    void probeFinished(Module& m);
    void makePlan();
    void launchNext();
    void startStep(Module& m);
    void onEngineEvent(Module& m, int kind, int percent, const std::string& text);
    void endModule(Module& m, Outcome outcome, const std::string& reason);
    void finish();
    void redraw();
    std::string logPrefix(const Module& m) const;
    void log(const Module& m, const std::string& text) const;
    PlanImages planImages() const;

    FleetOptions options_;
    const FleetImages& images_;
    ProgressView& view_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::deque<Module*> probeQueue_;
    std::deque<Module*> upgradeQueue_;
    int probing_ = 0;
    int running_ = 0;
    int interrupts_ = 0;
    int leftOut_ = 0;
    bool finished_ = false;
    bool planning_ = true;
    std::vector<ModuleResult> results_;
    QElapsedTimer clock_;
    QTimer redrawTimer_;
};

} // namespace ruvo::fleet
