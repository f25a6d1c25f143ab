/*
 * Gathers the module addresses a run works on: those already in the options come first, then the
 * list file's, then what a discovery scan finds. resolveTargets drives the work and calls
 * scanModules only when a scan was asked for; scanModules uses isLocalAddress to confirm a chosen
 * adapter. A failure travels up as refusal text in the result, so callers must test it before they
 * use the rest.
 */
#include "targets/targetresolve.h"

#include "common/network/iptext.h"
#include "discovery/netinterfaces.h"
#include "discovery/requests.h"
#include "discovery/scanner.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ruvo::targets {

bool isLocalAddress(const std::string& address)
{
    // Addresses are compared as parsed bytes, not as text. If the text does not parse or the
    // interfaces cannot be listed, the answer is false, so scanModules refuses an adapter it
    // cannot confirm.
    const auto wanted = parseIpText(address);
    const auto list = discovery::listInterfaceAddresses();
    if (!wanted || !list)
        return false;
    for (const auto& entry : *list)
        if (discovery::addressBytes(entry.address) == *wanted)
            return true;
    return false;
}

ScanResult scanModules(const std::string& adapter)
{
    ScanResult result;
    discovery::VRKCScanVarnokDevice scanner(500);
    if (adapter.empty()) {
        result.sentEverywhere = scanner.scanVarnokDevice();
    } else {
        std::array<std::uint8_t, 4> local {};
        if (!isLocalAddress(adapter) || !discovery::VRKCScanVarnokDevice::testIPAddress(adapter, local)) {
            result.refusal = "--adapter: " + adapter + " is not an address of this computer";
            return result;
        }
        result.sentEverywhere = scanner.sendBroadcast_Add(local, discovery::discoveryRequest());
    }
    for (const auto& d : scanner.deviceList())
        result.devices.push_back(*d);
    return result;
}

ResolvedTargets resolveTargets(const TargetOptions& options)
{
    ResolvedTargets result;
    result.addresses = options.addresses;
    if (!options.targetFile.empty()) {
        std::ifstream in(options.targetFile, std::ios::binary);
        std::ostringstream text;
        if (!(in && text << in.rdbuf())) {
            result.refusal = "the target list " + options.targetFile + " cannot be read";
            return result;
        }
        const auto list = parseTargetList(text.str());
        if (!list.error.empty()) {
            result.refusal = options.targetFile + ": " + list.error;
            return result;
        }
        mergeAddresses(result.addresses, list.addresses);
    }
    // Taken after the file is merged and before the scan: with 2 typed addresses and 3 new ones in
    // the file it is 5, and entries from index 5 on come from the scan.
    result.given = result.addresses.size();
    if (!options.scan)
        return result;
    ScanResult scan = scanModules(options.adapter);
    if (!scan.refusal.empty()) {
        result.refusal = scan.refusal;
        return result;
    }
    result.scanIncomplete = !scan.sentEverywhere;
    result.found = scan.devices;
    std::vector<std::string> found;
    for (const auto& d : scan.devices)
        mergeAddresses(found, {d.ipAddress});
    // These pointers refer into scan.devices, which must stay unchanged while they are in use.
    std::vector<const discovery::VRKCVarnokDevice*> byMac;
    for (const auto& d : scan.devices)
        byMac.push_back(&d);
    std::stable_sort(byMac.begin(), byMac.end(), [](const auto* a, const auto* b) { return a->mac < b->mac; });
    for (const auto* d : byMac)
        mergeAddresses(result.scannedByMac, {d->ipAddress});
    // Counts distinct addresses, including ones already given, so it can exceed the number
    // appended below.
    result.discovered = found.size();
    // In address order, so the lines of one plant read the same from run to run.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return parseIpText(a).value_or(std::array<std::uint8_t, 4> {})
            < parseIpText(b).value_or(std::array<std::uint8_t, 4> {});
    });
    mergeAddresses(result.addresses, found);
    return result;
}

} // namespace ruvo::targets
