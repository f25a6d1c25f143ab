/*
 * Finds out whether a run could move modules, collects the planned addresses and the network
 * context to judge them in, and makes the read-only pass over the modules. The functions keep no
 * state between calls. `readAllFirst` uses the same `ApplyRunner` as a real run, and its outcomes
 * can go to `anyAddressRefused`.
 */
#include "configtool/addressguard.h"

#include "configtool/applyrunner.h"
#include "discovery/addresscontext.h"

#include <QEventLoop>

namespace ruvo::configtool {

bool mayMoveModules(const moduleconfig::ModuleSettings& settings, const moduleconfig::PerModuleTable& table)
{
    if (settings.hasAddressFields())
        return true;
    for (const auto& [mac, row] : table.rows)
        if (row.hasAddressFields())
            return true;
    return false;
}

std::vector<discovery::PlannedAddress> plannedAddresses(const moduleconfig::PerModuleTable& table)
{
    std::vector<discovery::PlannedAddress> out;
    // Rows without an address are passed over, so the result may be shorter than the table, or
    // empty.
    for (const auto& [mac, row] : table.rows)
        if (row.ip)
            out.push_back({mac, *row.ip});
    return out;
}

discovery::AddressContext addressContext(const std::vector<discovery::VRKCVarnokDevice>& found, bool discover)
{
    if (found.empty() && discover)
        return discovery::discoverAddressContext();
    // With nothing found and no discovery wanted, the context holds the local subnets alone.
    discovery::AddressContext context;
    context.adapters = discovery::localSubnets();
    for (const auto& d : found)
        context.discovered.push_back({d.mac, d.ip});
    return context;
}

bool anyAddressRefused(const std::vector<ModuleOutcome>& modules)
{
    for (const auto& m : modules)
        if (m.result.addressRefused)
            return true;
    return false;
}

std::string addressRefusalText(const moduleconfig::ConfigResult& result)
{
    return result.reason + (result.unreachableOnly ? " (--allow-unreachable changes it all the same)" : "");
}

std::vector<ModuleOutcome> readAllFirst(moduleconfig::ConfigJob job, const std::vector<std::string>& addresses,
    int parallel, int portOffset)
{
    // Both are forced whatever the caller's job says, because this pass must not change a module.
    job.dryRun = true;
    job.save = false;
    ApplyRunner runner(std::move(job), addresses, parallel, portOffset);
    QEventLoop loop;
    QObject::connect(&runner, &ApplyRunner::finished, &loop, &QEventLoop::quit);
    runner.start();
    // Blocks until `finished`. An empty address list ends too, since the runner queues that signal
    // and it arrives inside this loop; a quit before `exec` would be lost.
    loop.exec();
    return runner.outcomes();
}

} // namespace ruvo::configtool
