#include "fleetrunner.h"

#include "probe.h"

#include "common/reporter.h"
#include "reflasher/engine/vrkcreflasher.h"

#include <algorithm>

namespace ruvo::fleet {

using reflasher::UpgradeEvent;
using reflasher::VRKCReflasher;

struct FleetRunner::Module {
    std::string ip;
    std::unique_ptr<ModuleProbe> probe;
    ModuleReading reading;
    ModulePlan plan;
    bool selected = true; // false: left out by --type or --name
    enum class State { Reading, Waiting, Running, Done } state = State::Reading;
    std::unique_ptr<VRKCReflasher> engine;
    std::size_t step = 0;
    std::vector<std::string> done;
    std::string phase;
    int percent = -1;
    QElapsedTimer clock;
    ModuleResult result;
};

FleetRunner::FleetRunner(FleetOptions options, const FleetImages& images, std::vector<std::string> addresses,
    ProgressView& view, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , images_(images)
    , view_(view)
{
    for (auto& ip : addresses) {
        auto m = std::make_unique<Module>();
        m->ip = ip;
        m->reading.ip = ip;
        modules_.push_back(std::move(m));
    }
    redrawTimer_.setInterval(250);
    connect(&redrawTimer_, &QTimer::timeout, this, [this] { redraw(); });
}

FleetRunner::~FleetRunner() = default;

PlanImages FleetRunner::planImages() const
{
    PlanImages p;
    p.bin = images_.bin ? &*images_.bin->header : nullptr;
    p.web = images_.web.has_value();
    p.bi2 = images_.bi2 ? &*images_.bi2->header : nullptr;
    p.i2cAddress = options_.i2cAddress;
    return p;
}

void FleetRunner::start()
{
    clock_.start();
    if (view_.isTable())
        redrawTimer_.start();
    startProbes();
}

// ---- reading every target ---------------------------------------------------

void FleetRunner::startProbes()
{
    for (auto& m : modules_)
        probeQueue_.push_back(m.get());
    if (probeQueue_.empty()) {
        makePlan();
        return;
    }
    // A read is one short exchange; more of them than engines may run at once.
    const int limit = std::max(options_.parallel, 64);
    while (!probeQueue_.empty() && probing_ < limit) {
        Module* m = probeQueue_.front();
        probeQueue_.pop_front();
        ++probing_;
        ProbeSettings settings;
        settings.portOffset = options_.portOffset;
        settings.i2cAddress = images_.bi2 ? options_.i2cAddress : -1;
        settings.web = images_.web && images_.webEntries ? &*images_.webEntries : nullptr;
        m->probe = std::make_unique<ModuleProbe>(m->ip, settings);
        connect(m->probe.get(), &ModuleProbe::finished, this, [this, m] { probeFinished(*m); });
        m->probe->start();
    }
}

void FleetRunner::probeFinished(Module& m)
{
    m.reading = m.probe->reading();
    m.probe.release()->deleteLater();
    --probing_;
    if (interrupts_ > 0)
        return;
    if (!probeQueue_.empty()) {
        startProbes();
        return;
    }
    if (probing_ == 0)
        makePlan();
}

void FleetRunner::makePlan()
{
    planning_ = false;
    const PlanImages images = planImages();
    const PlanRules rules {options_.force, options_.allowDowngrade};
    std::vector<const ModuleReading*> readings;
    for (const auto& m : modules_)
        readings.push_back(&m->reading);
    const std::vector<int> earlier = earlierReadingsOfSameModule(readings);
    std::size_t index = 0;
    for (auto& m : modules_) {
        const ModuleReading& r = m->reading;
        const int sameAs = earlier[index++];
        if (r.reached && ((options_.type && r.module.type != *options_.type)
                || (!options_.namePattern.empty() && !nameMatches(options_.namePattern, r.name)))) {
            m->selected = false;
            ++leftOut_;
            continue;
        }
        // One module answering at two addresses is upgraded once: two engines at once would collide.
        if (sameAs >= 0) {
            m->plan = ModulePlan {ModulePlan::Verdict::Skip, {}, "the same module as " + modules_[sameAs]->ip};
            m->result.versions = versionText(r.module.firmware);
        }
        if (m->plan.reason.empty())
            m->plan = judgeModule(r, images, rules);
        m->result.mac = r.mac.empty() ? "?" : r.mac;
        m->result.ip = m->ip;
        m->result.name = r.name;
        if (m->result.versions.empty())
            m->result.versions = versionChangeText(r, images, m->plan);
        for (ImageKind k : m->plan.steps)
            m->result.images.push_back(imageKindName(k));
        switch (m->plan.verdict) {
        case ModulePlan::Verdict::Upgrade:
            m->result.outcome = options_.dryRun ? Outcome::Planned : Outcome::Incomplete;
            m->state = Module::State::Waiting;
            if (!options_.dryRun)
                upgradeQueue_.push_back(m.get());
            break;
        case ModulePlan::Verdict::Skip:
            m->result.outcome = Outcome::Skipped;
            m->result.reason = m->plan.reason;
            m->state = Module::State::Done;
            break;
        case ModulePlan::Verdict::Refuse:
            m->result.outcome = Outcome::Failed;
            m->result.reason = m->plan.reason;
            m->state = Module::State::Done;
            if (!options_.dryRun)
                log(*m, "refused: " + m->plan.reason);
            break;
        }
        m->phase = m->result.reason;
    }
    if (options_.dryRun) {
        finish();
        return;
    }
    reportText(QString::fromStdString("Fleet upgrade started on " + std::to_string(upgradeQueue_.size())
        + " module(s), " + std::to_string(options_.parallel) + " at a time"));
    launchNext();
}

// ---- the upgrades ------------------------------------------------------------

void FleetRunner::launchNext()
{
    while (interrupts_ == 0 && running_ < options_.parallel && !upgradeQueue_.empty()) {
        Module* m = upgradeQueue_.front();
        upgradeQueue_.pop_front();
        m->engine = std::make_unique<VRKCReflasher>(
            [this, m](UpgradeEvent kind, int percent, const std::string& text) {
                onEngineEvent(*m, static_cast<int>(kind), percent, text);
            });
        m->engine->setReportFunction([this, m](const std::string& text) { log(*m, oneLine(text)); });
        m->engine->setPortOffset(options_.portOffset);
        m->engine->setHttpPort(80 + options_.portOffset);
        m->state = Module::State::Running;
        m->result.started = true;
        m->clock.start();
        ++running_;
        startStep(*m);
    }
    if (running_ == 0 && (upgradeQueue_.empty() || interrupts_ > 0))
        finish();
}

void FleetRunner::startStep(Module& m)
{
    const ImageKind kind = m.plan.steps[m.step];
    m.phase = "starting";
    m.percent = -1;
    view_.line(logPrefix(m) + ": " + imageKindName(kind) + " image starts");
    const auto image = [](const std::optional<LoadedImage>& i) { return i ? &*i : nullptr; };
    m.engine->startUpgrade(m.ip, kind == ImageKind::Bi2 ? options_.i2cAddress : -1,
        kind == ImageKind::Bin ? image(images_.bin) : nullptr, kind == ImageKind::Bi2 ? image(images_.bi2) : nullptr,
        kind == ImageKind::Web ? image(images_.web) : nullptr, true);
}

void FleetRunner::onEngineEvent(Module& m, int kindValue, int percent, const std::string& text)
{
    if (m.state != Module::State::Running)
        return;
    switch (static_cast<UpgradeEvent>(kindValue)) {
    case UpgradeEvent::Message:
        m.phase = oneLine(text);
        view_.line(logPrefix(m) + ": " + m.phase);
        break;
    case UpgradeEvent::Progress:
        m.percent = percent;
        break;
    case UpgradeEvent::Succeeded:
        m.done.push_back(imageKindName(m.plan.steps[m.step]));
        ++m.step;
        if (m.step == m.plan.steps.size()) {
            endModule(m, Outcome::Upgraded, {});
        } else if (interrupts_ > 0) {
            endModule(m, Outcome::Incomplete,
                std::string("interrupted before the ") + imageKindName(m.plan.steps[m.step]) + " image");
        } else {
            // The engine is still inside its own notification; the next image starts after it returns.
            QTimer::singleShot(0, this, [this, &m] {
                if (m.state == Module::State::Running)
                    startStep(m);
            });
        }
        break;
    case UpgradeEvent::Failed:
        endModule(m, Outcome::Failed,
            std::string(imageKindName(m.plan.steps[m.step])) + ": " + (m.phase.empty() ? "failed" : m.phase));
        break;
    }
}

void FleetRunner::endModule(Module& m, Outcome outcome, const std::string& reason)
{
    if (m.state != Module::State::Running)
        return;
    m.state = Module::State::Done;
    m.result.outcome = outcome;
    m.result.reason = reason;
    m.result.done = m.done;
    m.result.seconds = static_cast<double>(m.clock.elapsed()) / 1000.0;
    m.phase = reason.empty() ? m.result.versions : reason;
    m.percent = -1;
    log(m, std::string(outcomeName(outcome)) + (reason.empty() ? "" : ": " + reason));
    view_.line(logPrefix(m) + ": " + outcomeName(outcome) + (reason.empty() ? "" : ": " + reason));
    // The engine may be inside its own call stack; it goes when the loop turns.
    if (m.engine)
        m.engine.release()->deleteLater();
    --running_;
    QTimer::singleShot(0, this, [this] { launchNext(); });
}

void FleetRunner::interrupt(int count)
{
    if (finished_)
        return;
    interrupts_ = count;
    if (planning_) {
        // Nothing was written yet: the reads stop and every target counts as incomplete.
        for (auto& m : modules_) {
            m->probe.reset();
            m->result.mac = m->reading.mac.empty() ? "?" : m->reading.mac;
            m->result.ip = m->ip;
            m->result.outcome = Outcome::Incomplete;
            m->result.reason = "interrupted while reading the modules";
        }
        finish();
        return;
    }
    for (Module* m : upgradeQueue_) {
        m->state = Module::State::Done;
        m->result.outcome = Outcome::Incomplete;
        m->result.reason = "not started (interrupted)";
        m->phase = m->result.reason;
    }
    upgradeQueue_.clear();
    if (count == 1) {
        // The table shows it in its headline; a line of its own would break the drawing.
        if (running_ > 0 && !view_.isTable())
            std::fprintf(stderr, "Interrupted: no new module starts; %d running finish their current image. "
                                 "Ctrl-C again ends at once.\n",
                running_);
        if (running_ == 0)
            finish();
        return;
    }
    for (auto& m : modules_) {
        if (m->state != Module::State::Running)
            continue;
        const std::string image = imageKindName(m->plan.steps[m->step]);
        m->engine.reset(); // closes its connection at once
        endModule(*m, Outcome::Incomplete, "ended during the " + image + " image (interrupted)");
    }
    finish();
}

void FleetRunner::finish()
{
    if (finished_)
        return;
    finished_ = true;
    redrawTimer_.stop();
    redraw();
    view_.close();
    for (auto& m : modules_)
        if (m->selected)
            results_.push_back(m->result);
    emit finished();
}

// ---- output ------------------------------------------------------------------

std::string FleetRunner::logPrefix(const Module& m) const
{
    return (m.reading.mac.empty() ? std::string("?") : m.reading.mac) + " " + m.ip;
}

void FleetRunner::log(const Module& m, const std::string& text) const
{
    reportText(QString::fromStdString(m.ip + " (" + (m.reading.mac.empty() ? "?" : m.reading.mac) + "): " + text));
}

void FleetRunner::redraw()
{
    if (!view_.isTable())
        return;
    std::vector<ProgressRow> rows;
    int counts[5] = {};
    for (const auto& m : modules_) {
        if (!m->selected)
            continue;
        ProgressRow row;
        row.mac = m->reading.mac.empty() ? "?" : m->reading.mac;
        row.ip = m->ip;
        row.phase = m->phase;
        row.percent = m->percent;
        row.running = m->state == Module::State::Running;
        switch (m->state) {
        case Module::State::Reading: row.state = "reading"; break;
        case Module::State::Waiting: row.state = "waiting"; break;
        case Module::State::Running:
            row.state = "running";
            row.image = std::string(imageKindName(m->plan.steps[m->step])) + " " + std::to_string(m->step + 1) + "/"
                + std::to_string(m->plan.steps.size());
            break;
        case Module::State::Done: row.state = outcomeName(m->result.outcome); break;
        }
        if (m->state == Module::State::Done)
            ++counts[static_cast<int>(m->result.outcome)];
        rows.push_back(std::move(row));
    }
    char headline[200];
    std::snprintf(headline, sizeof headline,
        "ruvo-fleet: %zu modules, %d running, %d upgraded, %d skipped, %d failed, %zu waiting  %.1f s", rows.size(),
        running_, counts[static_cast<int>(Outcome::Upgraded)], counts[static_cast<int>(Outcome::Skipped)],
        counts[static_cast<int>(Outcome::Failed)], upgradeQueue_.size(), totalSeconds());
    std::string head = headline;
    if (interrupts_ > 0)
        head += "  (interrupted: running modules finish their image; Ctrl-C again ends at once)";
    view_.draw(head, rows);
}

} // namespace ruvo::fleet
