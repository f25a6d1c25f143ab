/*
 * Lists the IPv4 addresses of this computer by walking the system's interface list twice, first
 * for hardware addresses and then for the IPv4 entries that become the result. The two kinds of
 * entry are joined by device name, with any alias label cut off. The driver name is asked for
 * through a short-lived socket, once per device.
 */
#include "netinterfaces.h"

#include "socketfd.h"

#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#include <map>

namespace ruvo::discovery {

namespace {

// The driver name through the socket layer, so that it is the one of the
// interface in this thread's network namespace.
std::string describe(const std::string& name, bool loopback)
{
    SocketFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // The name must be shorter than the field, so that the zeroed request keeps a terminating zero
    // after the copy.
    if (probe.valid() && name.size() < IFNAMSIZ) {
        ethtool_drvinfo info {};
        info.cmd = ETHTOOL_GDRVINFO;
        ifreq request {};
        std::memcpy(request.ifr_name, name.c_str(), name.size());
        request.ifr_data = reinterpret_cast<char*>(&info);
        if (::ioctl(probe.get(), SIOCETHTOOL, &request) == 0 && info.driver[0] != '\0')
            return std::string(info.driver, strnlen(info.driver, sizeof info.driver));
    }
    return loopback ? "loopback" : "virtual";
}

} // namespace

std::array<std::uint8_t, 4> addressBytes(const sockaddr_in& address)
{
    std::array<std::uint8_t, 4> out {};
    std::memcpy(out.data(), &address.sin_addr.s_addr, 4);
    return out;
}

// An interface without carrier (no cable) has no link to send on: a datagram
// there would only cost the wait, as for the adapter list.
bool qualifiesForBroadcast(const InterfaceAddress& entry)
{
    return entry.up && entry.running && entry.broadcast && !entry.loopback;
}

std::optional<std::vector<InterfaceAddress>> listInterfaceAddresses()
{
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0)
        return std::nullopt;

    // Hardware addresses come in separate AF_PACKET entries, so they are all gathered before any
    // IPv4 entry looks one up.
    std::map<std::string, std::array<std::uint8_t, 6>> macs;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        std::array<std::uint8_t, 6> mac {};
        // A hardware address longer than 6 bytes is cut, and a shorter one leaves zero bytes at
        // the end.
        const std::size_t n = std::min<std::size_t>(link->sll_halen, mac.size());
        std::memcpy(mac.data(), link->sll_addr, n);
        macs[it->ifa_name] = mac;
    }

    std::vector<InterfaceAddress> out;
    std::map<std::string, std::string> descriptions;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress entry;
        entry.name = it->ifa_name;
        // An alias label ("pc0:1") names the same device.
        const std::string device = entry.name.substr(0, entry.name.find(':'));
        // The index is 0 when the system no longer knows the device.
        entry.index = ::if_nametoindex(device.c_str());
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        entry.running = (it->ifa_flags & IFF_RUNNING) != 0;
        entry.broadcast = (it->ifa_flags & IFF_BROADCAST) != 0;
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        std::memcpy(&entry.address, it->ifa_addr, sizeof entry.address);
        if (it->ifa_netmask)
            std::memcpy(&entry.netmask, it->ifa_netmask, sizeof entry.netmask);
        // A device without an AF_PACKET entry keeps an all-zero address.
        if (auto m = macs.find(device); m != macs.end())
            entry.mac = m->second;
        // A device with several addresses is asked for its driver only once.
        auto d = descriptions.find(device);
        if (d == descriptions.end())
            d = descriptions.emplace(device, describe(device, entry.loopback)).first;
        entry.description = d->second;
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(head);
    return out;
}

} // namespace ruvo::discovery
