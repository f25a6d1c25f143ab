#pragma once
// ruvo-config's side of the address check: whether a run may move modules, the
// context a new address is judged in, and the read of every module before a
// run that moves any, so that a refused address stops it before anything is
// written.
#include "configtool/applysummary.h"
#include "discovery/addresscheck.h"
#include "discovery/records.h"
#include "moduleconfig/permodule.h"

#include <string>
#include <vector>

namespace ruvo::configtool {

// True when the settings or the per-module table name an address or a mask.
bool mayMoveModules(const moduleconfig::ModuleSettings& settings, const moduleconfig::PerModuleTable& table);

// The new addresses the per-module table gives, each module's own.
std::vector<discovery::PlannedAddress> plannedAddresses(const moduleconfig::PerModuleTable& table);

// The adapters and the modules of `found` (a discovery just made), or of a new
// discovery when `found` is empty and `discover` is set.
discovery::AddressContext addressContext(const std::vector<discovery::VRKCVarnokDevice>& found, bool discover);

bool anyAddressRefused(const std::vector<ModuleOutcome>& modules);

// The reason, with the way round it when the only problem is that this computer would not reach the module.
std::string addressRefusalText(const moduleconfig::ConfigResult& result);

// Reads and compares every target as a dry run of `job` would, and prints
// nothing; the outcomes in target order.
std::vector<ModuleOutcome> readAllFirst(moduleconfig::ConfigJob job, const std::vector<std::string>& addresses,
    int parallel, int portOffset);

} // namespace ruvo::configtool
