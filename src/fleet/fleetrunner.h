#pragma once
// Runs a fleet upgrade on the event loop. Each target goes its own way: the
// presence check, the read on the control port, the judgement against the images, then
// one engine run with every image it needs (bin, web, bi2 in the engine's
// order) as soon as one of the `parallel` engines is free. Nothing waits for
// another module, so a dead address costs only its own presence time-out. A dry
// run reads every target and judges them all at the end. A module's failure
// stops the others only through the rollout's brakes (--canary, --max-failed).
#include "options.h"
#include "plan.h"
#include "probe.h"
#include "progressview.h"
#include "rollout.h"
#include "summary.h"

#include "reflasher/images/firmwareimage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ruvo::fleet {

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
    // `reads`: modules read at a time (the upgrades run `options.parallel` at a time).
    // `canaryOrder`: the targets' indexes in the order canaries are taken (canaryOrder()).
    FleetRunner(FleetOptions options, const FleetImages& images, std::vector<std::string> addresses,
        std::vector<std::size_t> canaryOrder, ProgressView& view, int reads, QObject* parent = nullptr);
    ~FleetRunner() override;

    void start();
    // 1: no new module starts, running ones finish the image under way; 2 and more: end at once.
    void interrupt(int count);

    const std::vector<ModuleResult>& results() const { return results_; }
    // How the run ended: completed, halted (with the reason), interrupted or incomplete.
    RunStatus status() const;
    // Targets that were read but left out by --type or --name.
    int leftOut() const { return leftOut_; }
    double totalSeconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

signals:
    void finished();

private:
    struct Module;

    void readNext();
    void presenceChecked(Module& m, bool present);
    void readingDone(Module& m);
    void judge(Module& m, const std::string& sameModuleAs);
    void judgeAllForTheDryRun();
    void launchNext();
    void startEngine(Module& m);
    // Takes the module's locks; why not when another run holds it.
    std::string lockModule(Module& m);
    void onEngineEvent(Module& m, int kind, int percent, const std::string& text);
    void engineEnded(Module& m, bool succeeded);
    void endModule(Module& m, Outcome outcome, const std::string& reason);
    void notStarted(Module& m, const std::string& reason);
    void tellRollout(const Module& m);
    void confirmCanaries();
    void canaryRead(Module& m);
    void haltIfBraked();
    void finishIfDone();
    void finish();
    void redraw();
    LiveSnapshot snapshot() const;
    std::string logPrefix(const Module& m) const;
    std::string moduleLabel(const Module& m) const;
    std::string failureLine(const Module& m, const std::string& reason) const;
    void log(const Module& m, const std::string& text) const;
    PlanImages planImages() const;
    ProbeSettings probeSettings() const;

    FleetOptions options_;
    const FleetImages& images_;
    ProgressView& view_;
    int readLimit_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::deque<Module*> readQueue_;
    std::deque<Module*> upgradeQueue_;
    std::map<std::string, std::string> addressOfMac_; // the first address each module was read at
    std::vector<std::string> failures_;               // live view: one line per failed module, as they fail
    Rollout rollout_;
    bool halted_ = false; // the rollout's halt has been carried out
    int reading_ = 0;
    int running_ = 0;
    int confirming_ = 0; // canaries read again after their upgrade
    int interrupts_ = 0;
    int leftOut_ = 0;
    bool finished_ = false;
    std::vector<ModuleResult> results_;
    QElapsedTimer clock_;
    QTimer redrawTimer_;
};

} // namespace ruvo::fleet
