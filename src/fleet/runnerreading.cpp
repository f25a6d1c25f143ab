// FleetRunner: reading every target (presence check, read) and judging it.
#include "fleetrunner.h"

#include "runnermodule.h"

#include <algorithm>

namespace ruvo::fleet {

// Fills the free read slots. reading_ counts a module from here until readingDone(), through both
// the presence check and the read, so readLimit_ bounds the two together. After an interrupt
// nothing new starts, but reads already begun still end in readingDone().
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
        settings.tcpPort = kControlPort + options_.portOffset;
        m->presence->setSettings(settings);
        // Connected before probe() is called, so that no result can arrive unheard.
        connect(m->presence.get(), &discovery::PresenceProber::finished, this,
            [this, m](bool present) { presenceChecked(*m, present); });
        m->presence->probe(m->ip);
    }
}

void FleetRunner::presenceChecked(Module& m, bool present)
{
    // This runs inside the prober's own signal, so the object is only handed to the event loop
    // here; deleting it at once would destroy the sender while it is still emitting.
    m.presence.release()->deleteLater();
    if (!present) {
        m.absent = true;
        m.reading.error = "No device connected at IP address: " + m.ip;
        // An absent module takes the same way out as a read one, since readingDone() is what frees
        // its read slot and starts the next read.
        readingDone(m);
        return;
    }
    m.phase = "reading";
    m.probe = std::make_unique<ModuleProbe>(m.ip, probeSettings());
    connect(m.probe.get(), &ModuleProbe::finished, this, [this, mp = &m] {
        // The reading has to be fetched before the probe is released; afterwards m.probe is null.
        mp->reading = mp->probe->reading();
        mp->probe.release()->deleteLater();
        readingDone(*mp);
    });
    m.probe->start();
}

void FleetRunner::readingDone(Module& m)
{
    // The slot is freed first: readNext() compares reading_ with the limit, and the dry run takes
    // zero as the sign that no read is under way.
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
    // Without a MAC address two targets can't be matched, so such a module is judged on its own.
    // When a second address answers with a known MAC address, emplace leaves the first entry in
    // place and sameAs becomes that first address, which makes judge() skip the second target.
    if (m.reading.reached && !m.reading.mac.empty()) {
        const auto [at, isNew] = addressOfMac_.emplace(m.reading.mac, m.ip);
        if (!isNew)
            sameAs = at->second;
    }
    // The order matters: judge() may queue the module that launchNext() then starts, readNext()
    // refills the freed slot, and finishIfDone() comes last so that it sees what both have
    // started.
    judge(m, sameAs);
    launchNext();
    readNext();
    finishIfDone();
}

// Every target in address order, once all are read, so the plan reads the same from run to run.
void FleetRunner::judgeAllForTheDryRun()
{
    // Built in the order of modules_, so an index in earlier can be used in modules_ directly; a
    // negative one means that no earlier target is the same module.
    std::vector<const ModuleReading*> readings;
    for (const auto& m : modules_)
        readings.push_back(&m->reading);
    const std::vector<int> earlier = earlierReadingsOfSameModule(readings);
    for (std::size_t i = 0; i < modules_.size(); ++i)
        judge(*modules_[i], earlier[i] >= 0 ? modules_[static_cast<std::size_t>(earlier[i])]->ip : std::string());
    finish();
}

// Settles what happens to one module. Done is set at the start and holds for each way out except
// an upgrade in a real run, which turns it into Waiting. A dry run passes through the same
// decisions but leaves rollout_, the log, the failure lines and the upgrade queue alone.
void FleetRunner::judge(Module& m, const std::string& sameModuleAs)
{
    const ModuleReading& r = m.reading;
    m.state = Module::State::Done;
    // The filters need the type and name from the reading, so a module that was not reached is
    // never left out by them and stays in the results.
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
            // This path returns before the common tellRollout() at the end, so it has to report
            // its outcome itself.
            tellRollout(m);
        }
        return;
    }
    const PlanImages images = planImages();
    // The plan for a repeated module has no steps, so no images are listed for it and no engine
    // will run.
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
        // Incomplete is provisional in a real run: endModule() or notStarted() replaces it, and it
        // stands only if the run ends before either has been called.
        m.result.outcome = options_.dryRun ? Outcome::Planned : Outcome::Incomplete;
        // The brake may have been pulled while this module was still being read. haltIfBraked()
        // has emptied the queue by then and does so only once, so the module must not be queued
        // now.
        if (halted_) {
            notStarted(m, "halted");
            return;
        }
        if (!options_.dryRun) {
            // Waiting modules start in the order of the targets, whichever was read first.
            m.state = Module::State::Waiting;
            // Sorted by target index: with targets 2 and 7 waiting, target 5 goes between them
            // even if it was read last.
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
    // Skipped and refused modules have ended here and are reported now; a waiting one is reported
    // by endModule() after its engine run.
    if (!options_.dryRun && m.state == Module::State::Done)
        tellRollout(m);
}

} // namespace ruvo::fleet
