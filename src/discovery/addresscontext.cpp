/*
 * Collects what the address check works on, by turning the interface list and the scanner's
 * records into its plain types. discoverAddressContext scans first and reads the adapters
 * afterwards. Its result holds values rather than pointers to records, so it outlives the local
 * scanner. `planned` stays empty, to be filled by a caller that changes several modules.
 */
#include "discovery/addresscontext.h"

namespace ruvo::discovery {

namespace {
constexpr int kDiscoveryWaitMs = 500; // per adapter, as every discovery of the tools
} // namespace

std::vector<LocalSubnet> localSubnets(const std::vector<InterfaceAddress>& addresses)
{
    std::vector<LocalSubnet> out;
    for (const auto& a : addresses)
        if (a.up && a.running && !a.loopback)
            out.push_back({a.name, addressBytes(a.address), addressBytes(a.netmask)});
    return out;
}

std::vector<LocalSubnet> localSubnets()
{
    const auto list = listInterfaceAddresses();
    return list ? localSubnets(*list) : std::vector<LocalSubnet> {};
}

std::vector<SeenModule> seenModules(const VRKCScanVarnokDevice::DeviceList& devices)
{
    std::vector<SeenModule> out;
    for (const auto& d : devices)
        out.push_back({d->mac, d->ip});
    return out;
}

AddressContext discoverAddressContext()
{
    VRKCScanVarnokDevice scanner(kDiscoveryWaitMs);
    scanner.scanVarnokDevice();
    return {localSubnets(), seenModules(scanner.deviceList()), {}};
}

} // namespace ruvo::discovery
