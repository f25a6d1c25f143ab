#pragma once
// The computer's IPv4 interface addresses, as the system lists them.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::discovery {

struct InterfaceAddress {
    std::string name;        // "pc0"
    std::string description; // the driver ("veth", "e1000e"), else "loopback" or "virtual"
    unsigned index = 0;
    bool up = false;         // administratively up
    bool running = false;    // operationally up (carrier)
    bool broadcast = false;
    bool loopback = false;
    sockaddr_in address {};
    sockaddr_in netmask {}; // the prefix the system knows for the address
    std::array<std::uint8_t, 6> mac {}; // first 6 bytes of the hardware address
};

// One entry per IPv4 address, in the system's order. Nothing when the list
// cannot be read.
std::optional<std::vector<InterfaceAddress>> listInterfaceAddresses();

// Interfaces that get a discovery datagram: up with carrier, able to broadcast, not loopback.
bool qualifiesForBroadcast(const InterfaceAddress& entry);

std::array<std::uint8_t, 4> addressBytes(const sockaddr_in& address);

} // namespace ruvo::discovery
