#include "fleetrunner.h"

#include "probe.h"

#include "common/network/iptext.h"
#include "common/runcontrol/modulelock.h"
#include "common/logging/reporter.h"
#include "discovery/presenceprober.h"
#include "reflasher/engine/vrkcreflasher.h"

#include <algorithm>
#include <cstdio>

namespace ruvo::fleet {

using reflasher::UpgradeEvent;
using reflasher::VRKCReflasher;

struct FleetRunner::Module {
    std::size_t index = 0; // among the targets, in the order given
    std::string ip;
    std::unique_ptr<discovery::PresenceProber> presence;
    std::unique_ptr<ModuleProbe> probe;
    std::unique_ptr<ModuleProbe> confirmProbe; // a canary read again after its upgrade
    ModuleReading reading;
    bool absent = false; // nothing answered the presence check
    ModulePlan plan;
    bool selected = true; // false: left out by --type or --name
    enum class State { Queued, Reading, Waiting, Running, Done } state = State::Queued;
    std::unique_ptr<VRKCReflasher> engine;
    std::unique_ptr<ModuleLocks> locks; // held while the engine runs
    std::optional<ImageKind> image; // the image the engine works on
    std::string phase;
    int percent = -1;
    QElapsedTimer clock;
    ModuleResult result;
};

namespace {

std::vector<std::size_t> orderOrTargetOrder(std::vector<std::size_t> order, std::size_t targets)
{
    if (order.size() != targets) {
        order.resize(targets);
        for (std::size_t i = 0; i < targets; ++i)
            order[i] = i;
    }
    return order;
}

} // namespace

FleetRunner::FleetRunner(FleetOptions options, const FleetImages& images, std::vector<std::string> addresses,
    std::vector<std::size_t> canaryOrder, ProgressView& view, int reads, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , images_(images)
    , view_(view)
    , readLimit_(std::max(1, reads))
    , rollout_(orderOrTargetOrder(std::move(canaryOrder), addresses.size()), options_.canaries, options_.maxFailed)
{
    for (auto& ip : addresses) {
        auto m = std::make_unique<Module>();
        m->index = modules_.size();
        m->ip = ip;
        m->reading.ip = ip;
        m->result.ip = ip;
        m->result.mac = "?";
        modules_.push_back(std::move(m));
    }
    redrawTimer_.setInterval(250);
    connect(&redrawTimer_, &QTimer::timeout, this, [this] { redraw(); });
}

FleetRunner::~FleetRunner() = default;

ProbeSettings FleetRunner::probeSettings() const
{
    ProbeSettings settings;
    settings.portOffset = options_.portOffset;
    settings.i2cAddress = images_.bi2 ? options_.i2cAddress : -1;
    settings.web = images_.web && images_.webEntries ? &*images_.webEntries : nullptr;
    return settings;
}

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
    if (finished_)
        return; // interrupted before it began
    if (view_.isTable())
        redrawTimer_.start();
    if (!options_.dryRun)
        reportText(QString::fromStdString("Fleet upgrade started on " + std::to_string(modules_.size())
            + " module(s), " + std::to_string(options_.parallel) + " at a time"));
    for (auto& m : modules_)
        readQueue_.push_back(m.get());
    readNext();
    finishIfDone();
}

// ---- reading every target ---------------------------------------------------

void FleetRunner::readNext()
{
    while (interrupts_ == 0 && !readQueue_.empty() && reading_ < readLimit_) {
        Module* m = readQueue_.front();
        readQueue_.pop_front();
        ++reading_;
        m->state = Module::State::Reading;
        m->phase = "presence check";
        m->presence = std::make_unique<discovery::PresenceProber>();
        discovery::PresenceSettings settings;
        settings.tcpPort = discovery::kPresencePort + options_.portOffset;
        m->presence->setSettings(settings);
        connect(m->presence.get(), &discovery::PresenceProber::finished, this,
            [this, m](bool present) { presenceChecked(*m, present); });
        m->presence->probe(m->ip);
    }
}

void FleetRunner::presenceChecked(Module& m, bool present)
{
    m.presence.release()->deleteLater();
    if (!present) {
        m.absent = true;
        m.reading.error = "No device connected at IP address: " + m.ip;
        readingDone(m);
        return;
    }
    m.phase = "reading";
    m.probe = std::make_unique<ModuleProbe>(m.ip, probeSettings());
    connect(m.probe.get(), &ModuleProbe::finished, this, [this, mp = &m] {
        mp->reading = mp->probe->reading();
        mp->probe.release()->deleteLater();
        readingDone(*mp);
    });
    m.probe->start();
}

void FleetRunner::readingDone(Module& m)
{
    --reading_;
    if (options_.dryRun) {
        m.state = Module::State::Waiting;
        if (reading_ == 0 && readQueue_.empty())
            judgeAllForTheDryRun();
        else
            readNext();
        return;
    }
    // The first address a module was read at is the one it is upgraded at: two
    // engines on one module would collide.
    std::string sameAs;
    if (m.reading.reached && !m.reading.mac.empty()) {
        const auto [at, isNew] = addressOfMac_.emplace(m.reading.mac, m.ip);
        if (!isNew)
            sameAs = at->second;
    }
    judge(m, sameAs);
    launchNext();
    readNext();
    finishIfDone();
}

// Every target in address order, once all are read, so the plan reads the same from run to run.
void FleetRunner::judgeAllForTheDryRun()
{
    std::vector<const ModuleReading*> readings;
    for (const auto& m : modules_)
        readings.push_back(&m->reading);
    const std::vector<int> earlier = earlierReadingsOfSameModule(readings);
    for (std::size_t i = 0; i < modules_.size(); ++i)
        judge(*modules_[i], earlier[i] >= 0 ? modules_[static_cast<std::size_t>(earlier[i])]->ip : std::string());
    finish();
}

void FleetRunner::judge(Module& m, const std::string& sameModuleAs)
{
    const ModuleReading& r = m.reading;
    m.state = Module::State::Done;
    if (r.reached && !targets::passesFilters(options_, r.module.type, r.name)) {
        m.selected = false;
        ++leftOut_;
        if (!options_.dryRun)
            rollout_.judged(m.index, false);
        return;
    }
    if (!options_.dryRun)
        rollout_.judged(m.index, true);
    m.result.mac = r.mac.empty() ? "?" : r.mac;
    m.result.name = r.name;
    if (m.absent) {
        m.result.outcome = Outcome::Absent;
        m.result.reason = r.error;
        m.phase = r.error;
        if (!options_.dryRun) {
            log(m, "absent: " + r.error);
            tellRollout(m);
        }
        return;
    }
    const PlanImages images = planImages();
    if (!sameModuleAs.empty()) {
        m.plan = ModulePlan {ModulePlan::Verdict::Skip, {}, "the same module as " + sameModuleAs};
        m.result.versions = versionText(r.module.firmware);
    } else {
        m.plan = judgeModule(r, images, PlanRules {options_.force, options_.allowDowngrade});
        m.result.versions = versionChangeText(r, images, m.plan);
    }
    for (ImageKind k : m.plan.steps)
        m.result.images.push_back(imageKindName(k));
    switch (m.plan.verdict) {
    case ModulePlan::Verdict::Upgrade:
        m.result.outcome = options_.dryRun ? Outcome::Planned : Outcome::Incomplete;
        if (halted_) {
            notStarted(m, "halted");
            return;
        }
        if (!options_.dryRun) {
            // Waiting modules start in the order of the targets, whichever was read first.
            m.state = Module::State::Waiting;
            upgradeQueue_.insert(std::upper_bound(upgradeQueue_.begin(), upgradeQueue_.end(), &m,
                                     [](const Module* a, const Module* b) { return a->index < b->index; }),
                &m);
        }
        break;
    case ModulePlan::Verdict::Skip:
        m.result.outcome = Outcome::Skipped;
        m.result.reason = m.plan.reason;
        break;
    case ModulePlan::Verdict::Refuse:
        m.result.outcome = Outcome::Failed;
        m.result.reason = m.plan.reason;
        if (!options_.dryRun) {
            log(m, outcomeText(Outcome::Failed, m.plan.reason));
            failures_.push_back(failureLine(m, m.plan.reason));
        }
        break;
    }
    m.phase = m.result.reason;
    if (!options_.dryRun && m.state == Module::State::Done)
        tellRollout(m);
}

// ---- the upgrades ------------------------------------------------------------

void FleetRunner::launchNext()
{
    // In target order, as far as the rollout lets each one start (canaries first).
    for (auto it = upgradeQueue_.begin(); interrupts_ == 0 && running_ < options_.parallel
         && it != upgradeQueue_.end();) {
        if (!rollout_.mayStart((*it)->index)) {
            ++it;
            continue;
        }
        Module* m = *it;
        it = upgradeQueue_.erase(it);
        startEngine(*m);
    }
}

// One run carries every image the module needs, as Reflasher's own batch run
// does: the engine's steps between two images are then only the protocol's.
void FleetRunner::startEngine(Module& m)
{
    if (const std::string held = lockModule(m); !held.empty()) {
        // Another run writes to this module: it fails here, never started.
        m.state = Module::State::Running;
        ++running_;
        m.clock.start();
        endModule(m, Outcome::Failed, held);
        return;
    }
    m.engine = std::make_unique<VRKCReflasher>([this, mp = &m](UpgradeEvent kind, int percent,
                                                   const std::string& text) {
        onEngineEvent(*mp, static_cast<int>(kind), percent, text);
    });
    m.engine->setReportFunction([this, mp = &m](const std::string& text) { log(*mp, oneLine(text)); });
    m.engine->setPortOffset(options_.portOffset);
    m.engine->setHttpPort(80 + options_.portOffset);
    m.state = Module::State::Running;
    m.result.started = true;
    m.clock.start();
    m.phase = "starting";
    m.percent = -1;
    ++running_;
    const auto needs = [&m](ImageKind kind) {
        return std::find(m.plan.steps.begin(), m.plan.steps.end(), kind) != m.plan.steps.end();
    };
    const auto image = [](const std::optional<LoadedImage>& i) { return i ? &*i : nullptr; };
    m.image = m.plan.steps.front();
    view_.line(logPrefix(m) + ": " + imageKindName(*m.image) + " image starts");
    m.engine->startUpgrade(m.ip, needs(ImageKind::Bi2) ? options_.i2cAddress : -1,
        needs(ImageKind::Bin) ? image(images_.bin) : nullptr, needs(ImageKind::Bi2) ? image(images_.bi2) : nullptr,
        needs(ImageKind::Web) ? image(images_.web) : nullptr, true);
}

std::string FleetRunner::lockModule(Module& m)
{
    m.locks = std::make_unique<ModuleLocks>();
    const auto ip = parseIpText(m.ip);
    for (const std::string& key : {ip ? moduleAddressKey(*ip, options_.portOffset) : std::string(),
             moduleMacKey(m.reading.mac, options_.portOffset)}) {
        if (key.empty())
            continue;
        if (const LockAttempt got = m.locks->take(key, m.ip); !got.taken) {
            m.locks.reset();
            return got.refusal;
        }
    }
    return {};
}

void FleetRunner::onEngineEvent(Module& m, int kindValue, int percent, const std::string& text)
{
    if (m.state != Module::State::Running || !m.engine)
        return;
    switch (static_cast<UpgradeEvent>(kindValue)) {
    case UpgradeEvent::Message: {
        const auto underWay = m.engine->sequence().imageUnderWay();
        if (underWay && underWay != m.image) {
            m.image = underWay;
            view_.line(logPrefix(m) + ": " + imageKindName(*underWay) + " image starts");
        }
        m.phase = oneLine(text);
        view_.line(logPrefix(m) + ": " + m.phase);
        break;
    }
    case UpgradeEvent::Progress:
        m.percent = percent;
        break;
    case UpgradeEvent::Succeeded:
        engineEnded(m, true);
        break;
    case UpgradeEvent::Failed:
        engineEnded(m, false);
        break;
    }
}

void FleetRunner::engineEnded(Module& m, bool succeeded)
{
    const reflasher::UpgradeSequence& sequence = m.engine->sequence();
    std::optional<ImageKind> missing;
    for (ImageKind k : m.plan.steps) {
        if (sequence.imageDone(k))
            m.result.done.push_back(imageKindName(k));
        else if (!missing)
            missing = k;
    }
    if (!missing) {
        endModule(m, Outcome::Upgraded, {});
    } else if (succeeded) {
        // Ctrl-C or a halt: the run ended after the image under way.
        endModule(m, Outcome::Incomplete, std::string(interrupts_ > 0 ? "interrupted" : "halted") + " before the "
                + imageKindName(*missing) + " image");
    } else {
        endModule(m, Outcome::Failed,
            std::string(imageKindName(*missing)) + ": " + (m.phase.empty() ? "failed" : m.phase));
    }
}

void FleetRunner::endModule(Module& m, Outcome outcome, const std::string& reason)
{
    if (m.state != Module::State::Running)
        return;
    m.state = Module::State::Done;
    m.result.outcome = outcome;
    m.result.reason = reason;
    m.result.seconds = static_cast<double>(m.clock.elapsed()) / 1000.0;
    m.phase = reason.empty() ? m.result.versions : reason;
    m.percent = -1;
    log(m, outcomeText(outcome, reason));
    view_.line(logPrefix(m) + ": " + outcomeText(outcome, reason));
    if (outcome == Outcome::Failed)
        failures_.push_back(failureLine(m, reason));
    m.locks.reset();
    // The engine may be inside its own call stack; it goes when the loop turns.
    if (m.engine)
        m.engine.release()->deleteLater();
    --running_;
    tellRollout(m);
    QTimer::singleShot(0, this, [this] {
        launchNext();
        finishIfDone();
    });
}

void FleetRunner::notStarted(Module& m, const std::string& reason)
{
    m.state = Module::State::Done;
    m.result.mac = m.reading.mac.empty() ? "?" : m.reading.mac;
    m.result.outcome = Outcome::NotStarted;
    m.result.reason = reason;
    m.phase = reason;
}

// ---- the brakes: canaries and the error budget --------------------------------

std::string FleetRunner::moduleLabel(const Module& m) const
{
    return m.reading.mac.empty() ? m.ip : m.reading.mac + " (" + m.ip + ")";
}

void FleetRunner::tellRollout(const Module& m)
{
    rollout_.ended(m.index, m.result.outcome, m.result.started, moduleLabel(m));
    haltIfBraked();
    confirmCanaries();
}

// Once more upgrades failed than allowed, or a canary did not prove the images:
// no new module starts and the running ones finish their image.
void FleetRunner::haltIfBraked()
{
    if (halted_ || interrupts_ > 0 || !rollout_.halted())
        return;
    halted_ = true;
    for (Module* m : upgradeQueue_)
        notStarted(*m, "halted");
    upgradeQueue_.clear();
    for (auto& m : modules_)
        if (m->state == Module::State::Running && m->engine)
            m->engine->endAfterCurrentImage();
    reportText(QString::fromStdString("Fleet upgrade halted: " + rollout_.haltReason()));
    if (!view_.isTable()) {
        std::fprintf(stderr, "Halted: %s. No new module starts", rollout_.haltReason().c_str());
        if (running_ > 0)
            std::fprintf(stderr, "; %d running finish their current image", running_);
        std::fputs(".\n", stderr);
    }
}

// A canary that ended upgraded is read again: the others start only once it
// answers with the new images.
void FleetRunner::confirmCanaries()
{
    if (interrupts_ > 0 || halted_)
        return;
    for (std::size_t index : rollout_.takeCanariesToConfirm()) {
        Module& m = *modules_[index];
        ++confirming_;
        m.confirmProbe = std::make_unique<ModuleProbe>(m.ip, probeSettings());
        connect(m.confirmProbe.get(), &ModuleProbe::finished, this, [this, mp = &m] { canaryRead(*mp); });
        m.confirmProbe->start();
    }
}

void FleetRunner::canaryRead(Module& m)
{
    const ModuleReading reading = m.confirmProbe->reading();
    m.confirmProbe.release()->deleteLater();
    --confirming_;
    const std::string problem = upgradeNotConfirmed(reading, planImages());
    log(m, problem.empty() ? "canary: answers with the new images" : "canary: " + problem);
    view_.line(logPrefix(m) + ": canary " + (problem.empty() ? "answers with the new images" : problem));
    rollout_.confirmed(m.index, problem, moduleLabel(m));
    haltIfBraked();
    launchNext();
    finishIfDone();
}

RunStatus FleetRunner::status() const
{
    return runStatusOf(halted_, rollout_.haltReason(), interrupts_);
}

void FleetRunner::interrupt(int count)
{
    if (finished_)
        return;
    interrupts_ = count;
    rollout_.stopHalting();
    // Reads write nothing: they stop, and their modules are not started.
    for (auto& m : modules_) {
        if (m->state != Module::State::Queued && m->state != Module::State::Reading
            && !(options_.dryRun && m->state == Module::State::Waiting))
            continue;
        m->presence.reset();
        m->probe.reset();
        notStarted(*m, "interrupted while reading the modules");
    }
    readQueue_.clear();
    reading_ = 0;
    for (Module* m : upgradeQueue_)
        notStarted(*m, "interrupted");
    upgradeQueue_.clear();
    for (auto& m : modules_)
        m->confirmProbe.reset();
    confirming_ = 0;
    if (count == 1) {
        for (auto& m : modules_)
            if (m->state == Module::State::Running && m->engine)
                m->engine->endAfterCurrentImage();
        // The live view shows it in its own line; a line of its own would break the drawing.
        if (running_ > 0 && !view_.isTable())
            std::fprintf(stderr, "Interrupted: no new module starts; %d running finish their current image. "
                                 "Ctrl-C again ends at once.\n",
                running_);
        finishIfDone();
        return;
    }
    for (auto& m : modules_) {
        if (m->state != Module::State::Running)
            continue;
        const std::string image = m->image ? imageKindName(*m->image) : "first";
        m->engine.reset(); // closes its connection at once
        endModule(*m, Outcome::Incomplete, "ended during the " + image + " image (interrupted)");
    }
    finish();
}

void FleetRunner::finishIfDone()
{
    if (reading_ == 0 && readQueue_.empty() && upgradeQueue_.empty() && running_ == 0 && confirming_ == 0)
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
    for (auto& m : modules_) {
        if (!m->selected)
            continue;
        m->result.canary = rollout_.isCanary(m->index);
        results_.push_back(m->result);
    }
    emit finished();
}

// ---- output ------------------------------------------------------------------

std::string FleetRunner::logPrefix(const Module& m) const
{
    return (m.reading.mac.empty() ? std::string("?") : m.reading.mac) + " " + m.ip;
}

std::string FleetRunner::failureLine(const Module& m, const std::string& reason) const
{
    char columns[48];
    std::snprintf(columns, sizeof columns, "%-17s  %-15s  ", m.reading.mac.empty() ? "?" : m.reading.mac.c_str(),
        m.ip.c_str());
    return columns + reason;
}

void FleetRunner::log(const Module& m, const std::string& text) const
{
    reportText(QString::fromStdString(m.ip + " (" + (m.reading.mac.empty() ? "?" : m.reading.mac) + "): " + text));
}

LiveSnapshot FleetRunner::snapshot() const
{
    LiveSnapshot s;
    s.seconds = totalSeconds();
    s.interrupted = interrupts_ > 0;
    if (halted_)
        s.halted = rollout_.haltReason();
    else if (options_.canaries > 0 && !options_.dryRun)
        s.canariesPending = rollout_.canariesPending();
    s.failures = failures_;
    LiveCounts& c = s.counts;
    for (const auto& m : modules_) {
        if (!m->selected)
            continue;
        ++s.total;
        switch (m->state) {
        case Module::State::Queued:
        case Module::State::Reading: ++c.reading; break;
        case Module::State::Waiting: ++c.waiting; break;
        case Module::State::Running: {
            ++c.running;
            LiveRow row;
            row.mac = m->reading.mac.empty() ? "?" : m->reading.mac;
            row.ip = m->ip;
            if (m->image) {
                const auto at = std::find(m->plan.steps.begin(), m->plan.steps.end(), *m->image);
                row.image = std::string(imageKindName(*m->image)) + " "
                    + std::to_string(at - m->plan.steps.begin() + 1) + "/" + std::to_string(m->plan.steps.size());
            }
            row.percent = m->percent;
            row.phase = m->phase;
            s.running.push_back(std::move(row));
            break;
        }
        case Module::State::Done:
            switch (m->result.outcome) {
            case Outcome::Upgraded: ++c.upgraded; break;
            case Outcome::Skipped: ++c.skipped; break;
            case Outcome::Failed: ++c.failed; break;
            case Outcome::Absent: ++c.absent; break;
            case Outcome::NotStarted: ++c.notStarted; break;
            case Outcome::Incomplete:
            case Outcome::Planned: ++c.incomplete; break;
            }
            break;
        }
    }
    return s;
}

void FleetRunner::redraw()
{
    if (view_.isTable())
        view_.draw(snapshot());
}

} // namespace ruvo::fleet
