#pragma once
// A lab fixture for discovery's tests over real sockets: modules that manage their
// own addresses, and a checked entry into the computer namespace, so nothing is
// sent until this thread is sure to be inside the lab.
#include "discovery/netinterfaces.h"
#include "labfixture.h"

#include <set>
#include <string>
#include <vector>

namespace ruvo::discovery::testing {

class DiscoveryLab : public ruvo::lab::LabFixture {
protected:
    // The modules run in the lab's modules namespace (lab.sh puts them there);
    // each adds its own address there, so it answers from that address.
    bool startModules(std::vector<std::string> args)
    {
        args.insert(args.begin(), "--manage-addresses");
        return startModule(args);
    }

    // Switches this thread into the computer namespace and makes sure it is
    // that namespace (only lo, pc0 and pc1) before anything is sent.
    ::testing::AssertionResult enterComputer()
    {
        if (!enterPcNamespace())
            return ::testing::AssertionFailure() << "cannot enter the computer namespace";
        const auto list = listInterfaceAddresses();
        std::set<std::string> names;
        for (const auto& e : list.value_or(std::vector<InterfaceAddress> {}))
            names.insert(e.name);
        if (names != std::set<std::string> { "lo", "pc0", "pc1" }) {
            leavePcNamespace();
            return ::testing::AssertionFailure() << "not the lab's computer namespace";
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace ruvo::discovery::testing
