// FleetRunner: the upgrades, one engine run per module with every image it needs.
#include "fleetrunner.h"

#include "runnermodule.h"

#include "common/network/iptext.h"

#include <QTimer>

#include <algorithm>

namespace ruvo::fleet {

using reflasher::UpgradeEvent;
using reflasher::VRKCReflasher;

void FleetRunner::launchNext()
{
    // In target order, as far as the rollout lets each one start (canaries first).
    for (auto it = upgradeQueue_.begin(); interrupts_ == 0 && running_ < options_.parallel
         && it != upgradeQueue_.end();) {
        // A module that is held back keeps its place and the search goes on behind it, so one that
        // may not start yet doesn't block a later one that may.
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
        // endModule() ignores a module that is not Running and takes one off running_, so both are
        // set here although no engine exists. result.started stays false.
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
    // The offset shifts the HTTP port as well as the control port: an offset of 1000 gives port
    // 1080.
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
    // Gives a pointer into images_, not to a copy, or null when that image was not loaded.
    const auto image = [](const std::optional<LoadedImage>& i) { return i ? &*i : nullptr; };
    // Needs a plan with at least one step; front() on an empty one would be undefined.
    m.image = m.plan.steps.front();
    view_.line(logPrefix(m) + ": " + imageKindName(*m.image) + " image starts");
    // An image the plan doesn't name is passed as null, even if it was loaded for other modules.
    // The I2C address goes along only with a Bi2 image; otherwise it is -1.
    m.engine->startUpgrade(m.ip, needs(ImageKind::Bi2) ? options_.i2cAddress : -1,
        needs(ImageKind::Bin) ? image(images_.bin) : nullptr, needs(ImageKind::Bi2) ? image(images_.bi2) : nullptr,
        needs(ImageKind::Web) ? image(images_.web) : nullptr, true);
}

// Takes one lock for the address and one for the MAC address, so a run that reaches the same
// module at another address is still noticed. Returns an empty text on success, otherwise the
// reason for the refusal.
std::string FleetRunner::lockModule(Module& m)
{
    m.locks = std::make_unique<ModuleLocks>();
    const auto ip = parseIpText(m.ip);
    for (const std::string& key : {ip ? moduleAddressKey(*ip, options_.portOffset) : std::string(),
             moduleMacKey(m.reading.mac, options_.portOffset)}) {
        // An address text that does not parse gives an empty key, and no lock is taken for it.
        if (key.empty())
            continue;
        if (const LockAttempt got = m.locks->take(key, m.ip); !got.taken) {
            // Drops the whole set, including a lock on the address already taken when the MAC
            // address is the one refused.
            m.locks.reset();
            return got.refusal;
        }
    }
    return {};
}

void FleetRunner::onEngineEvent(Module& m, int kindValue, int percent, const std::string& text)
{
    // Once endModule() has run, the engine may still exist until the event loop deletes it;
    // whatever it reports in that time is ignored.
    if (m.state != Module::State::Running || !m.engine)
        return;
    switch (static_cast<UpgradeEvent>(kindValue)) {
    case UpgradeEvent::Message: {
        const auto underWay = m.engine->sequence().imageUnderWay();
        // The engine has no event of its own here for a change of image, so each message is
        // checked against its sequence. Storing the new image makes the start line appear once per
        // image.
        if (underWay && underWay != m.image) {
            m.image = underWay;
            view_.line(logPrefix(m) + ": " + imageKindName(*underWay) + " image starts");
        }
        // The last message is kept because engineEnded() uses it as the failure text.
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

// Judges the run by the images that are done, not by the engine's verdict alone. With three steps
// and only the first done, the second is the missing one: a run that ended well is then Incomplete
// "before" that image, and a failed one is Failed with its name and the last phase. With none
// missing the module counts as Upgraded.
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
    // Lets a module end only once; a second pass would lower running_ again and add a second
    // outcome.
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
    // Lowered before tellRollout(), because a halt triggered there prints running_ as the number
    // of modules still finishing their image.
    --running_;
    tellRollout(m);
    // Deferred to the event loop because a refused lock leads here from inside launchNext()'s own
    // loop, which a direct call would enter a second time.
    QTimer::singleShot(0, this, [this] {
        launchNext();
        finishIfDone();
    });
}

// For a module that never reached an engine: running_, failures_ and rollout_ are not touched.
// Taking it out of upgradeQueue_ is left to the caller.
void FleetRunner::notStarted(Module& m, const std::string& reason)
{
    m.state = Module::State::Done;
    m.result.mac = m.reading.mac.empty() ? "?" : m.reading.mac;
    m.result.outcome = Outcome::NotStarted;
    m.result.reason = reason;
    m.phase = reason;
}

} // namespace ruvo::fleet
