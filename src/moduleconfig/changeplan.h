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
    std::vector<ByteBuffer> writes; // whole frames for port 8010, in the order to send them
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

} // namespace ruvo::moduleconfig
