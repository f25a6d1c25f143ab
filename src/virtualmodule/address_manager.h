#pragma once
// Puts the modules' addresses on the interface whose subnet holds them, so that
// they answer ARP and ping like real modules, and takes them away again.
// Runs `ip` with an argument list (no shell); only addresses it added are removed.
// On every interface it adds to, the kernel is told to keep the other addresses
// of a subnet when the first one goes (promote_secondaries): otherwise one
// module's address or mask change would take every other module of its subnet
// off the network.
#include "module_config.h"

#include <string>
#include <vector>

namespace ruvo::vmod {

class AddressManager {
public:
    AddressManager() = default;
    ~AddressManager() { removeAll(); }
    AddressManager(const AddressManager&) = delete;
    AddressManager& operator=(const AddressManager&) = delete;

    // Adds every address; returns the number added. Reasons for skipped ones go to the log.
    std::size_t addAll(const std::vector<std::pair<Ip4, Ip4>>& addressesAndMasks);
    void move(const Ip4& from, const Ip4& to, const Ip4& mask);
    void removeAll();

private:
    struct Added {
        Ip4 ip;
        int prefix;
        std::string device;
    };
    // The command for one address, or empty when it is already local or has no interface.
    std::string addCommand(const Ip4& ip, const Ip4& mask, std::vector<Added>& added);
    static bool runBatch(const std::string& commands);
    // Switches promote_secondaries on for each interface of `added` not seen before.
    void keepSecondaries(const std::vector<Added>& added);

    std::vector<Added> added_;
    std::vector<std::string> promoting_; // interfaces where promote_secondaries is on
};

// True when this process runs in a named network namespace (one made by `ip netns add`,
// as the lab's are); the machine's own namespace is not one of them.
bool inNamedNetworkNamespace();

} // namespace ruvo::vmod
