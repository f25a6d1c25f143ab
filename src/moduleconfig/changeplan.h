#pragma once
// What writing a settings file to one module means: the differences from what
// the module reported, the requests Setbench's buttons send for them (the
// address and mask last, by MAC address), and the check of the values read
// back afterwards. Pure.
#include "moduleconfig/settingsread.h"

#include <string>
#include <vector>

namespace ruvo::moduleconfig {

struct Difference {
    std::string key;  // "tcpTimeout", "ioLines.3.input"
    std::string from; // as the module has it
    std::string to;   // as the file wants it
    bool operator==(const Difference&) const = default;
};
// "tcpTimeout: 0 -> 120"
std::string differenceText(const Difference& d);

struct ChangePlan {
    std::string refusal; // why this module cannot take the settings; nothing else is set then
    ModuleSettings wanted;
    std::vector<Difference> differences;
    std::vector<ByteBuffer> writes; // whole frames for the control port, in the order to send them
    bool moves = false;             // the address or the mask changes
    Ip4 newIp {};
    Ip4 newMask {};
    ByteBuffer addressChange;       // the datagram for port 7010 when the module moves
};

// `expectedType`: the type the file's module part names, when it names one.
ChangePlan planChanges(const ModuleSettings& wanted, const SettingsReading& module,
    std::optional<std::uint32_t> expectedType);

// The values of `wanted` the module does not report as written (`readBack`).
// The address and mask are left out unless `withAddress`.
std::vector<Difference> unconfirmed(const ModuleSettings& wanted, const ModuleSettings& readBack, bool withAddress);

// A setting the read-back after the writes shows other than it should be.
struct ReadBackMismatch {
    std::string key;
    std::string is;        // as read back
    std::string shouldBe;  // the file's value, or the module's own from before
    bool named = false;    // the file names it; otherwise it should have kept its value
    bool operator==(const ReadBackMismatch&) const = default;
};
// "flowControl is false, not true (the file does not name it)"
std::string mismatchText(const ReadBackMismatch& m);

// Every setting of `readBack` against what the module had `before`, merged with
// `wanted`: a write may change a setting it was not sent for (one request sets
// the baud rate and the flow control together), so the settings the file does
// not name are checked too. The address and mask move only after the read-back,
// so they must still be as before. The states of input lines follow the wiring
// and are left out.
std::vector<ReadBackMismatch> readBackMismatches(const ModuleSettings& before, const ModuleSettings& wanted,
    const ModuleSettings& readBack);

} // namespace ruvo::moduleconfig
