// The address check on its own: one computer with two adapters, two modules a
// discovery found and a run that plans a third address; every address a
// module must not take, and the ones it may.
#include "discovery/addresscheck.h"
#include "discovery/addresscontext.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace ruvo::discovery;

namespace {

// Runs the address rules on hand-built data, without a network. Most tests take the situation from
// plant(), describe a move of the module kMoved with moveTo(), and compare what
// checkAddressChange() finds or what judgeAddressChange() decides from it. Both the problem lists
// and the texts are compared exactly, so the order of the findings matters as much as their
// wording. The last test covers localSubnets(), which turns interface entries into the kind of
// adapter list that such a situation starts from.
const Mac6 kMoved {0x02, 0x52, 192, 168, 16, 100};
// The last four bytes spell an IP address, so the expected texts can be checked by hand: 192, 168,
// 16, 101 is C0-A8-10-65, and this MAC address prints as 02-52-C0-A8-10-65.
const Mac6 kNeighbour {0x02, 0x52, 192, 168, 16, 101};
// In plant() this module is only planned and answers nowhere; a test that needs it to answer adds
// it to the discovered list itself.
const Mac6 kPlannedOther {0x02, 0x52, 192, 168, 16, 102};

// Returned by value, so a test can add entries to its own copy without changing what the next row
// or test starts from.
AddressContext plant()
{
    AddressContext c;
    c.adapters = {{"pc0", {192, 168, 16, 5}, {255, 255, 255, 0}}, {"pc1", {10, 16, 0, 5}, {255, 255, 255, 0}}};
    // The module being moved is in this list too, at its present address. The check has to tell it
    // from the others, or keeping .100 would be refused as another module's address.
    c.discovered = {{kMoved, {192, 168, 16, 100}}, {kNeighbour, {192, 168, 16, 101}}};
    // Two plans with opposite results: .160 belongs to the other MAC address and is refused as
    // given twice, while .150 is the moved module's own plan and must pass.
    c.planned = {{kPlannedOther, {192, 168, 16, 160}}, {kMoved, {192, 168, 16, 150}}};
    return c;
}

// Only the new address and mask vary. The MAC address and the present address .100 stay fixed, so
// a test for an unknown module has to clear the MAC address afterwards.
AddressChange moveTo(Ip4 ip, Ip4 mask = {255, 255, 255, 0})
{
    return {kMoved, {192, 168, 16, 100}, ip, mask};
}

// Keeps order and duplicates, so comparing the result with a list also fails on an extra, repeated
// or reordered finding.
std::vector<AddressProblem> problemsOf(const std::vector<AddressFinding>& findings)
{
    std::vector<AddressProblem> out;
    for (const auto& f : findings)
        out.push_back(f.problem);
    return out;
}

TEST(AddressCheck, RefusesEveryAddressAModuleCannotTake)
{
    using P = AddressProblem;
    const struct {
        Ip4 ip;
        Ip4 mask;
        std::vector<P> problems;
        const char* reason; // the first finding's
    } cases[] = {
        {{192, 168, 16, 255}, {255, 255, 255, 0}, {P::BroadcastAddress}, "192.168.16.255 is the broadcast address of 192.168.16.0/24"},
        {{192, 168, 16, 0}, {255, 255, 255, 0}, {P::NetworkAddress}, "192.168.16.0 is the network address of 192.168.16.0/24"},
        {{192, 168, 16, 127}, {255, 255, 255, 128}, {P::BroadcastAddress}, "192.168.16.127 is the broadcast address of 192.168.16.0/25"},
        {{10, 16, 255, 255}, {255, 255, 0, 0}, {P::BroadcastAddress}, "10.16.255.255 is the broadcast address of 10.16.0.0/16"},
        {{0, 1, 2, 3}, {255, 0, 0, 0}, {P::ThisNetwork}, "0.1.2.3 is in 0.0.0.0/8, which no device can take"},
        {{127, 0, 0, 1}, {255, 0, 0, 0}, {P::Loopback}, "127.0.0.1 is a loopback address (127.0.0.0/8)"},
        {{224, 0, 0, 251}, {255, 255, 255, 0}, {P::Multicast}, "224.0.0.251 is a multicast address (224.0.0.0/4)"},
        {{239, 255, 255, 250}, {255, 255, 255, 0}, {P::Multicast}, "239.255.255.250 is a multicast address (224.0.0.0/4)"},
        {{240, 0, 0, 1}, {255, 255, 255, 0}, {P::Reserved}, "240.0.0.1 is a reserved address (240.0.0.0/4 and 255.255.255.255)"},
        {{255, 255, 255, 255}, {255, 255, 255, 0}, {P::Reserved}, "255.255.255.255 is a reserved address (240.0.0.0/4 and 255.255.255.255)"},
        {{192, 168, 16, 5}, {255, 255, 255, 0}, {P::ThisComputer}, "192.168.16.5 is an address of this computer (pc0)"},
        {{192, 168, 16, 101}, {255, 255, 255, 0}, {P::AnotherModule}, "another module answers at 192.168.16.101: 02-52-C0-A8-10-65"},
        {{192, 168, 16, 160}, {255, 255, 255, 0}, {P::GivenTwice}, "192.168.16.160 is given to two modules: 02-52-C0-A8-10-64 and 02-52-C0-A8-10-66"},
        // Outside the computer's subnets, or a mask that leaves the computer outside the module's.
        {{192, 168, 17, 9}, {255, 255, 255, 0}, {P::Unreachable}, "the module will not be reachable from here: no adapter of this computer is in its new subnet 192.168.17.0/24"},
        {{192, 168, 16, 200}, {255, 255, 255, 128}, {P::Unreachable}, "the module will not be reachable from here: no adapter of this computer is in its new subnet 192.168.16.128/25"},
        // The module's subnet holds the computer, but the computer's /24 does not hold the module.
        {{192, 168, 17, 9}, {255, 255, 0, 0}, {P::Unreachable}, "the module will not be reachable from here: 192.168.17.9 is not a host of the subnet of this computer's adapter pc0 (192.168.16.0/24)"},
        // A host of the module's /16, but the broadcast address of the computer's /24.
        {{192, 168, 16, 255}, {255, 255, 0, 0}, {P::Unreachable}, "the module will not be reachable from here: 192.168.16.255 is not a host of the subnet of this computer's adapter pc0 (192.168.16.0/24)"},
        {{192, 168, 16, 100}, {255, 0, 255, 0}, {P::NotAMask}, "255.0.255.0 is not a subnet mask a module can take (ones from the top, 8 to 30 of them)"},
        {{192, 168, 16, 100}, {255, 255, 255, 254}, {P::NotAMask}, "255.255.255.254 is not a subnet mask a module can take (ones from the top, 8 to 30 of them)"},
        {{10, 16, 0, 5}, {255, 255, 255, 0}, {P::ThisComputer}, "10.16.0.5 is an address of this computer (pc1)"},
    };
    for (const auto& c : cases) {
        const auto findings = checkAddressChange(moveTo(c.ip, c.mask), plant());
        EXPECT_EQ(problemsOf(findings), c.problems) << c.reason;
        // Has to come before front(), which is undefined on an empty vector. An ASSERT also ends
        // the test, so the rows after a failing one are not run.
        ASSERT_FALSE(findings.empty()) << c.reason;
        EXPECT_EQ(findings.front().reason, c.reason);
        // The rows hold one problem each, so looking at the first is enough to know whether the
        // whole list is about reach alone.
        EXPECT_EQ(onlyUnreachable(findings), c.problems.front() == P::Unreachable) << c.reason;
    }
}

TEST(AddressCheck, SeveralProblemsOfOneAddressAreAllNamed)
{
    AddressContext c = plant();
    // A module answering at the broadcast address makes a single address break two rules at once.
    c.discovered.push_back({kPlannedOther, {192, 168, 16, 255}});
    const auto findings = checkAddressChange(moveTo({192, 168, 16, 255}), c);
    // The problem of the address itself comes before the conflict with another module, and the
    // joined text below follows the same order.
    EXPECT_EQ(problemsOf(findings), (std::vector {AddressProblem::BroadcastAddress, AddressProblem::AnotherModule}));
    // Findings are joined with a semicolon and get no final period; the verdict's text adds that.
    EXPECT_EQ(findingsText(findings),
        "192.168.16.255 is the broadcast address of 192.168.16.0/24; another module answers at 192.168.16.255: "
        "02-52-C0-A8-10-66");
    EXPECT_FALSE(onlyUnreachable(findings));
}

TEST(AddressCheck, TakesSoundAddressesAndTheModulesOwn)
{
    // An empty list of findings means the address is accepted. For the /30 row, 252 leaves two
    // host bits, so the block around the computer's .5 runs from .4 to .7; .4 is the network, .7
    // the broadcast address, and .6 is the one host left for the module.
    const struct {
        Ip4 ip;
        Ip4 mask;
    } cases[] = {
        {{192, 168, 16, 150}, {255, 255, 255, 0}},   // its own planned address
        {{192, 168, 16, 100}, {255, 255, 255, 0}},   // where it answers itself
        {{192, 168, 16, 100}, {255, 255, 255, 128}}, // a narrower mask that still holds the computer
        {{192, 168, 16, 254}, {255, 255, 255, 0}},
        {{10, 16, 0, 200}, {255, 255, 255, 0}},      // the other adapter's subnet
        {{10, 16, 0, 200}, {255, 0, 0, 0}},          // a wider mask holds the adapter too
        {{192, 168, 16, 6}, {255, 255, 255, 252}},   // /30 with the computer at .5
    };
    for (const auto& c : cases)
        EXPECT_TRUE(checkAddressChange(moveTo(c.ip, c.mask), plant()).empty())
            << int(c.ip[3]) << "/" << int(c.mask[3]) << ": " << findingsText(checkAddressChange(moveTo(c.ip, c.mask), plant()));
}

// Without a MAC address, the module is recognised by the present address in the change, here .100.
TEST(AddressCheck, AModuleWithoutAKnownMacIsItselfWhereItAnswersNow)
{
    AddressChange change = moveTo({192, 168, 16, 100}, {255, 255, 255, 128});
    change.mac.reset();
    EXPECT_TRUE(checkAddressChange(change, plant()).empty());
    // Differs from the present address .100, so the module that answers here can no longer be the
    // one being moved.
    change.ip = {192, 168, 16, 101};
    EXPECT_EQ(problemsOf(checkAddressChange(change, plant())), (std::vector {AddressProblem::AnotherModule}));
    // Any planned address is another module's when this one's MAC address is unknown.
    change.ip = {192, 168, 16, 150};
    // The same address passes in the test above, where the MAC address is known and matches the
    // plan.
    EXPECT_EQ(problemsOf(checkAddressChange(change, plant())), (std::vector {AddressProblem::GivenTwice}));
}

TEST(AddressCheck, NoAdapterNoReach)
{
    // A computer without a configured adapter reaches nothing; neither does loopback.
    AddressContext c;
    EXPECT_TRUE(onlyUnreachable(checkAddressChange(moveTo({192, 168, 16, 150}), c)));
    c.adapters = {{"lo", {127, 0, 0, 1}, {255, 0, 0, 0}}};
    EXPECT_TRUE(onlyUnreachable(checkAddressChange(moveTo({192, 168, 16, 150}), c)));
}

// No finding means Send, reach alone means Ask, and any other problem means Refuse.
TEST(AddressCheck, TheVerdictSendsAsksOrRefusesWithItsText)
{
    using S = AddressVerdict::Step;
    const struct {
        Ip4 ip;
        Ip4 mask;
        // Step and text are compared together. Send has an empty text, Ask ends with the question,
        // and Refuse puts the findings between a fixed opening and a period.
        AddressVerdict verdict;
    } cases[] = {
        {{192, 168, 16, 150}, {255, 255, 255, 0}, {S::Send, ""}},
        {{192, 168, 16, 100}, {255, 255, 255, 0}, {S::Send, ""}},
        {{192, 168, 17, 9}, {255, 255, 255, 0},
            {S::Ask, "the module will not be reachable from here: no adapter of this computer is in its new subnet "
                     "192.168.17.0/24.\nChange the address all the same?"}},
        {{192, 168, 16, 101}, {255, 255, 255, 0},
            {S::Refuse, "The address was not changed: another module answers at 192.168.16.101: 02-52-C0-A8-10-65."}},
        {{192, 168, 16, 100}, {255, 0, 255, 0},
            {S::Refuse, "The address was not changed: 255.0.255.0 is not a subnet mask a module can take (ones from "
                        "the top, 8 to 30 of them)."}},
        {{192, 168, 16, 255}, {255, 255, 255, 0},
            {S::Refuse, "The address was not changed: 192.168.16.255 is the broadcast address of 192.168.16.0/24."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judgeAddressChange(moveTo(c.ip, c.mask), plant()), c.verdict)
            << int(c.ip[3]) << "/" << int(c.mask[3]) << ": " << judgeAddressChange(moveTo(c.ip, c.mask), plant()).text;

    // A refusal names every problem.
    AddressContext twice = plant();
    twice.discovered.push_back({kPlannedOther, {192, 168, 16, 255}});
    EXPECT_EQ(judgeAddressChange(moveTo({192, 168, 16, 255}), twice).text,
        "The address was not changed: 192.168.16.255 is the broadcast address of 192.168.16.0/24; another module "
        "answers at 192.168.16.255: 02-52-C0-A8-10-66.");
    // No adapter at all: the user is asked, not refused.
    EXPECT_EQ(judgeAddressChange(moveTo({192, 168, 16, 150}), AddressContext {}).step, S::Ask);
}

TEST(AddressCheck, LocalSubnetsKeepTheRealMaskOfAdaptersThatAreUp)
{
    // One flag sets both up and running, so the entry named down is neither. inet_pton stores the
    // bytes in the order they are written, which is why the results can be compared byte by byte.
    const auto entry = [](const char* name, const char* ip, const char* mask, bool up, bool loopback) {
        InterfaceAddress a;
        a.name = name;
        a.up = a.running = up;
        a.loopback = loopback;
        a.address.sin_family = a.netmask.sin_family = AF_INET;
        ::inet_pton(AF_INET, ip, &a.address.sin_addr);
        ::inet_pton(AF_INET, mask, &a.netmask.sin_addr);
        return a;
    };
    // Of the three entries, lo is dropped as loopback and down because it is not up, which leaves
    // pc1.
    const auto subnets = localSubnets({entry("lo", "127.0.0.1", "255.0.0.0", true, true),
        entry("pc1", "10.16.0.5", "255.255.255.0", true, false), entry("down", "10.9.0.5", "255.255.0.0", false, false)});
    ASSERT_EQ(subnets.size(), 1u);
    EXPECT_EQ(subnets[0].adapter, "pc1");
    EXPECT_EQ(subnets[0].address, (Ip4 {10, 16, 0, 5}));
    EXPECT_EQ(subnets[0].mask, (Ip4 {255, 255, 255, 0})); // not the class mask 255.0.0.0
}

} // namespace
