/*
 * Judges a new address and mask for a module and words the reasons against it. checkAddressChange
 * works in stages: the mask, then the kind of address, then its place in the subnet and clashes
 * with other devices, and reachability only when nothing else was found. judgeAddressChange turns
 * those findings into send, ask or refuse. Addresses are handled as 32-bit numbers, so that
 * subnets can be compared with plain bit operations.
 */
#include "discovery/addresscheck.h"

#include "discovery/devicefields.h"

namespace ruvo::discovery {

namespace {

std::uint32_t value(const Ip4& a)
{
    return (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) | (std::uint32_t(a[2]) << 8) | a[3];
}

std::string text(const Ip4& a)
{
    return ipText(a);
}

std::string text(std::uint32_t v)
{
    return ipText(Ip4 {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

std::string subnetText(std::uint32_t ip, std::uint32_t mask, int prefix)
{
    return text(ip & mask) + "/" + std::to_string(prefix);
}

// A host of the subnet: neither its own address nor its broadcast address
// (/31 and /32 have neither).
bool hostOf(std::uint32_t ip, std::uint32_t mask)
{
    if (~mask <= 1)
        return true;
    // In a /24 the host part runs from 0 to 255, and only 1 to 254 pass.
    return (ip & ~mask) != 0 && (ip & ~mask) != ~mask;
}

// The module answers an adapter without a router when the adapter lies in its new subnet.
bool inModuleSubnet(const LocalSubnet& a, std::uint32_t ip, std::uint32_t mask)
{
    return prefixLength(a.mask) && a.address[0] != 127 && (value(a.address) & mask) == (ip & mask);
}

// ... and the adapter sends to the module without one when the module is a host of the adapter's subnet.
bool hostOfAdapterSubnet(const LocalSubnet& a, std::uint32_t ip)
{
    const std::uint32_t own = value(a.mask);
    return (ip & own) == (value(a.address) & own) && hostOf(ip, own);
}

// Reached when no adapter passes both tests, so an adapter inside the module's new subnet must
// have failed from its own side, and the first such adapter is named.
std::string unreachableText(const AddressChange& change, const AddressContext& context, std::uint32_t ip,
    std::uint32_t mask, const std::string& subnet)
{
    const std::string lead = "the module will not be reachable from here: ";
    for (const auto& a : context.adapters)
        if (inModuleSubnet(a, ip, mask))
            return lead + text(change.ip) + " is not a host of the subnet of this computer's adapter " + a.adapter
                + " (" + subnetText(value(a.address), value(a.mask), *prefixLength(a.mask)) + ")";
    return lead + "no adapter of this computer is in its new subnet " + subnet;
}

} // namespace

std::optional<int> prefixLength(const Ip4& mask)
{
    const std::uint32_t m = value(mask);
    const std::uint32_t zeros = ~m;
    if ((zeros & (zeros + 1)) != 0)
        return std::nullopt;
    int ones = 0;
    for (std::uint32_t bit = 0x80000000u; bit != 0 && (m & bit); bit >>= 1)
        ++ones;
    return ones;
}

std::vector<AddressFinding> checkAddressChange(const AddressChange& change, const AddressContext& context)
{
    std::vector<AddressFinding> out;
    const auto add = [&out](AddressProblem p, std::string reason) { out.push_back({p, std::move(reason)}); };
    const std::uint32_t ip = value(change.ip);
    const std::uint32_t mask = value(change.mask);
    const std::string address = text(change.ip);

    const auto prefix = prefixLength(change.mask);
    // The later stages need a valid prefix, so a bad mask ends the check with this one finding.
    if (!prefix || *prefix < 8 || *prefix > 30) {
        add(AddressProblem::NotAMask,
            text(change.mask) + " is not a subnet mask a module can take (ones from the top, 8 to 30 of them)");
        return out;
    }
    const std::uint8_t first = change.ip[0];
    if (first == 0)
        add(AddressProblem::ThisNetwork, address + " is in 0.0.0.0/8, which no device can take");
    else if (first == 127)
        add(AddressProblem::Loopback, address + " is a loopback address (127.0.0.0/8)");
    else if (first >= 224 && first <= 239)
        add(AddressProblem::Multicast, address + " is a multicast address (224.0.0.0/4)");
    else if (first >= 240)
        add(AddressProblem::Reserved, address + " is a reserved address (240.0.0.0/4 and 255.255.255.255)");
    // Subnet and clash findings would add nothing for an address of a kind that no module can
    // take.
    if (!out.empty())
        return out;

    const std::string subnet = subnetText(ip, mask, *prefix);
    if ((ip & ~mask) == 0)
        add(AddressProblem::NetworkAddress, address + " is the network address of " + subnet);
    else if ((ip & ~mask) == ~mask)
        add(AddressProblem::BroadcastAddress, address + " is the broadcast address of " + subnet);

    for (const auto& a : context.adapters)
        if (a.address == change.ip) {
            add(AddressProblem::ThisComputer, address + " is an address of this computer (" + a.adapter + ")");
            break;
        }
    for (const auto& m : context.discovered) {
        // A known MAC identifies the module wherever it answered; without one, its current address
        // does. Otherwise a change of the mask alone would report the module as a clash with
        // itself.
        const bool itself = change.mac ? m.mac == *change.mac : m.ip == change.current;
        if (m.ip == change.ip && !itself) {
            add(AddressProblem::AnotherModule, "another module answers at " + address + ": " + macText(m.mac));
            break;
        }
    }
    // Without a MAC the module's own entry cannot be told apart, so an entry with this address
    // counts as a clash.
    for (const auto& p : context.planned)
        if (p.ip == change.ip && (!change.mac || p.mac != *change.mac)) {
            add(AddressProblem::GivenTwice,
                address + " is given to two modules" + (change.mac ? ": " + macText(*change.mac) + " and " : ": ")
                    + macText(p.mac));
            break;
        }

    // Only a sound address is worth the question whether it can be reached.
    bool reachable = false;
    // Both directions must hold for the same adapter; two adapters with one direction each do not
    // count.
    for (const auto& a : context.adapters)
        reachable = reachable || (inModuleSubnet(a, ip, mask) && hostOfAdapterSubnet(a, ip));
    if (out.empty() && !reachable)
        add(AddressProblem::Unreachable, unreachableText(change, context, ip, mask, subnet));
    return out;
}

bool onlyUnreachable(const std::vector<AddressFinding>& findings)
{
    // Unreachable is added only to an empty list, so finding it in front means that it stands
    // alone.
    return !findings.empty() && findings.front().problem == AddressProblem::Unreachable;
}

std::string unreachableQuestion(const std::string& reason)
{
    return reason + ".\nChange the address all the same?";
}

std::string findingsText(const std::vector<AddressFinding>& findings)
{
    std::string out;
    for (const auto& f : findings)
        out += (out.empty() ? "" : "; ") + f.reason;
    return out;
}

// `why` comes without a closing full stop, because one is added here.
std::string addressNotChangedText(const std::string& why)
{
    return std::string("The address was not changed: ").append(why).append(".");
}

AddressVerdict judgeAddressChange(const AddressChange& change, const AddressContext& context)
{
    const auto findings = checkAddressChange(change, context);
    if (findings.empty())
        return {AddressVerdict::Step::Send, {}};
    if (onlyUnreachable(findings))
        return {AddressVerdict::Step::Ask, unreachableQuestion(findings.front().reason)};
    return {AddressVerdict::Step::Refuse, addressNotChangedText(findingsText(findings))};
}

} // namespace ruvo::discovery
