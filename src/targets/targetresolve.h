#pragma once
// Turns target options into module addresses: reads the target list file and
// runs the discovery scan (every adapter, or the one local address given).
#include "targets/targets.h"

#include "discovery/records.h"

#include <string>
#include <vector>

namespace ruvo::targets {

// True when `address` is an IPv4 address of one of this computer's interfaces.
bool isLocalAddress(const std::string& address);

struct ScanResult {
    std::vector<discovery::VRKCVarnokDevice> devices; // in the order their answers came
    bool sentEverywhere = true; // false: the request could not go out of some adapter
    std::string refusal;        // --adapter is not a local address
};
// One discovery scan out of every adapter, or out of `adapter` alone when given.
ScanResult scanModules(const std::string& adapter);

struct ResolvedTargets {
    std::vector<std::string> addresses; // given ones first, then the list file's, then the scan's by address
    std::size_t given = 0;              // how many of them were given (the rest came from the scan)
    std::vector<std::string> scannedByMac; // the scan's addresses in MAC address order
    std::size_t discovered = 0;         // modules the scan found
    std::vector<discovery::VRKCVarnokDevice> found; // what the scan found, when there was one
    bool scanIncomplete = false;        // the request could not go out of some adapter
    std::string refusal;                // a target input was refused: nothing was scanned
};
ResolvedTargets resolveTargets(const TargetOptions& options);

} // namespace ruvo::targets
