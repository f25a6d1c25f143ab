// FleetRunner: the brakes, canaries and the error budget.
#include "fleetrunner.h"

#include "runnermodule.h"

#include "common/logging/reporter.h"

#include <cstdio>

namespace ruvo::fleet {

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

} // namespace ruvo::fleet
