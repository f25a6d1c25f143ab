#pragma once
// What the address check needs to know of this computer and its network: the
// adapters' addresses with their real masks, and the modules a discovery found.
#include "discovery/addresscheck.h"
#include "discovery/scanner.h"

#include <vector>

namespace ruvo::discovery {

// Every IPv4 address of an adapter that is up with carrier, loopback left out; empty when
// the list cannot be read.
std::vector<LocalSubnet> localSubnets();
std::vector<LocalSubnet> localSubnets(const std::vector<InterfaceAddress>& addresses);

std::vector<SeenModule> seenModules(const VRKCScanVarnokDevice::DeviceList& devices);

// One discovery on every adapter (blocking, the scanner's wait per adapter) and
// the adapters: the context of an address change made right afterwards.
AddressContext discoverAddressContext();

} // namespace ruvo::discovery
