#pragma once
// Whether a module may take a new address and mask: the address must be a host
// of its new subnet, one no other device uses, and, unless the user accepts it,
// one this computer can still reach. Pure: the computer's adapters, the modules
// a discovery just found and the other addresses planned in the same run come
// in; the reasons for refusing come out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::discovery {

using Ip4 = std::array<std::uint8_t, 4>;
using Mac6 = std::array<std::uint8_t, 6>;

// One IPv4 address of one of this computer's adapters, with its real mask.
struct LocalSubnet {
    std::string adapter; // "pc0"
    Ip4 address {};
    Ip4 mask {};
};

// A module that answered a discovery.
struct SeenModule {
    Mac6 mac {};
    Ip4 ip {};
};

// The address another module of the same run is given.
struct PlannedAddress {
    Mac6 mac {};
    Ip4 ip {};
};

struct AddressContext {
    std::vector<LocalSubnet> adapters;
    std::vector<SeenModule> discovered; // from a discovery made just before the change
    std::vector<PlannedAddress> planned;
};

struct AddressChange {
    std::optional<Mac6> mac; // the module's own, when known
    Ip4 current {};          // where the module is now (it answers there itself)
    Ip4 ip {};
    Ip4 mask {};
};

enum class AddressProblem {
    NotAMask,         // the mask is not ones from the top, 8 to 30 of them
    ThisNetwork,      // 0.0.0.0/8
    Loopback,         // 127.0.0.0/8
    Multicast,        // 224.0.0.0/4
    Reserved,         // 240.0.0.0/4 and 255.255.255.255
    NetworkAddress,   // the new subnet's own address
    BroadcastAddress, // the new subnet's broadcast address
    ThisComputer,     // an address of one of this computer's adapters
    AnotherModule,    // another module answered the discovery there
    GivenTwice,       // another module of the run is given the same address
    Unreachable,      // no adapter of this computer shares the new subnet
};

struct AddressFinding {
    AddressProblem problem;
    std::string reason; // "192.168.16.255 is the broadcast address of 192.168.16.0/24"
    bool operator==(const AddressFinding&) const = default;
};

// Every problem of the change, most basic first; empty when it is sound.
std::vector<AddressFinding> checkAddressChange(const AddressChange& change, const AddressContext& context);

// True when the only problem is that this computer would not reach the module,
// which the user may accept.
bool onlyUnreachable(const std::vector<AddressFinding>& findings);

// The reasons joined with "; ".
std::string findingsText(const std::vector<AddressFinding>& findings);

// The question a window asks when the only problem is that this computer would
// not reach the module; `reason` is that finding's.
std::string unreachableQuestion(const std::string& reason);

// What a window does with an address change: send it, ask the user first
// (the only problem is that this computer would not reach the module), or
// refuse it. `text` is the question or the refusal, empty for Send.
struct AddressVerdict {
    enum class Step { Send, Ask, Refuse };
    Step step = Step::Send;
    std::string text;
    bool operator==(const AddressVerdict&) const = default;
};

// The verdict on `change` made now; the window only carries it out.
AddressVerdict judgeAddressChange(const AddressChange& change, const AddressContext& context);

// A refusal of an address change: "The address was not changed: <why>."
std::string addressNotChangedText(const std::string& why);

// The number of leading ones of a mask ("255.255.255.0" is 24); nothing when it is not contiguous.
std::optional<int> prefixLength(const Ip4& mask);

} // namespace ruvo::discovery
