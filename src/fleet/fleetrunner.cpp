/*
 * Holds the frame of a fleet run: it builds one Module per address, queues them for reading,
 * carries out interrupts and gathers the results. start() fills the read queue, and the run is
 * over when both queues are empty and the counts of reads, engines and canary checks are zero.
 * Code that drops work must therefore clear the matching queue or count, or finishIfDone() never
 * sees the end. The modules are owned by modules_; the queues hold plain pointers into it.
 */
#include "fleetrunner.h"

#include "runnermodule.h"

#include "common/logging/reporter.h"

#include <algorithm>
#include <cstdio>

namespace ruvo::fleet {

namespace {

// Falls back to the targets' own order when the sizes differ: two indexes for three targets become
// 0, 1, 2. Only the size is compared, so the caller answers for the indexes being distinct and in
// range.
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

// rollout_ reads options_ and not the parameter, which has been moved from by then. This relies on
// options_ being declared before rollout_ in the class, as members are initialised in that order.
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
        // The index is the module's position in modules_ and in the address list; the canary order
        // and rollout_ use the same numbering.
        m->index = modules_.size();
        m->ip = ip;
        m->reading.ip = ip;
        m->result.ip = ip;
        m->result.mac.assign(1, '?'); // not yet read
        modules_.push_back(std::move(m));
    }
    redrawTimer_.setInterval(250);
    connect(&redrawTimer_, &QTimer::timeout, this, [this] { redraw(); });
}

// Defined here, where Module is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
FleetRunner::~FleetRunner() = default;

ProbeSettings FleetRunner::probeSettings() const
{
    ProbeSettings settings;
    settings.portOffset = options_.portOffset;
    settings.i2cAddress = images_.bi2 ? options_.i2cAddress : -1;
    // A borrowed pointer into images_, so the images must outlive every probe that uses these
    // settings. It stays null when the web image's table could not be read.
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
    // Started before the early return, because totalSeconds() is also asked for after a run that
    // was interrupted before it began.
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
        // In a dry run the judged modules have no upgrade to wait for, so Waiting ones are dropped
        // here too. In a real run they are taken from upgradeQueue_ below.
        if (m->state != Module::State::Queued && m->state != Module::State::Reading
            && !(options_.dryRun && m->state == Module::State::Waiting))
            continue;
        m->presence.reset();
        m->probe.reset();
        notStarted(*m, "interrupted while reading the modules");
    }
    readQueue_.clear();
    // The dropped reads are no longer counted; left above zero, this would keep finishIfDone()
    // from ending the run.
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
        // Taken before the engine goes. A module whose engine has not yet named an image gives
        // "ended during the first image (interrupted)".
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

// Runs its body once, however many paths lead here. The last redraw comes before the view closes,
// and results_ is filled before the signal, since whoever receives it may read the results.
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

} // namespace ruvo::fleet
