#pragma once
// A target of FleetRunner as the runner's parts share it: its reads, its plan,
// its engine and its result. Private to the runner's sources.
#include "fleetrunner.h"

#include "common/runcontrol/modulelock.h"
#include "discovery/presenceprober.h"
#include "reflasher/engine/vrkcreflasher.h"

namespace ruvo::fleet {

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
    std::unique_ptr<reflasher::VRKCReflasher> engine;
    std::unique_ptr<ModuleLocks> locks; // held while the engine runs
    std::optional<ImageKind> image; // the image the engine works on
    std::string phase;
    int percent = -1;
    QElapsedTimer clock;
    ModuleResult result;
};

} // namespace ruvo::fleet
