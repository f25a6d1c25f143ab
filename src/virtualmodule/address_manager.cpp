/*
 * Plans address changes as lines for `ip -batch`, runs them in one process and remembers what to
 * take away later. addCommand chooses the interface for an address and records the plan in a list
 * its caller supplies; keepSecondaries then prepares the interfaces before runBatch applies the
 * lines. added_ is the shared record from which move and removeAll build their delete commands, so
 * it must keep the prefix and device each address was added with.
 */
#include "address_manager.h"

#include "module_server.h"

#include <QNetworkInterface>
#include <QProcess>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>

namespace ruvo::vmod {

namespace {

int prefixOf(const Ip4& mask)
{
    return std::popcount(readBe32(mask, 0));
}

} // namespace

bool inNamedNetworkNamespace()
{
    struct stat self {};
    if (stat("/proc/self/ns/net", &self) != 0)
        return false;
    std::error_code ec;
    // `ip netns add` mounts the namespace's file under /run/netns, so the same inode on the same
    // device means the same namespace. A missing directory sets `ec` and leaves nothing to walk,
    // which gives false.
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
        struct stat named {};
        if (stat(entry.path().c_str(), &named) == 0 && named.st_ino == self.st_ino && named.st_dev == self.st_dev)
            return true;
    }
    return false;
}

std::string AddressManager::addCommand(const Ip4& ip, const Ip4& mask, std::vector<Added>& added)
{
    const quint32 a = readBe32(ip, 0);
    // All interfaces are searched for the address itself before a subnet is matched. An address
    // that was already there is not recorded, so removeAll will not delete it.
    for (const QNetworkInterface& ifc : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& e : ifc.addressEntries()) {
            bool ok = false;
            const quint32 local = e.ip().toIPv4Address(&ok);
            if (ok && local == a) {
                logLine("address " + ipText(ip) + " is already on " + ifc.name().toStdString());
                return {};
            }
        }
    }
    for (const QNetworkInterface& ifc : QNetworkInterface::allInterfaces()) {
        if (!(ifc.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : ifc.addressEntries()) {
            bool ok = false;
            const quint32 local = e.ip().toIPv4Address(&ok);
            const quint32 netmask = e.netmask().toIPv4Address();
            // The interface's subnet holds the module, or the module's subnet holds the interface.
            const quint32 moduleMask = readBe32(mask, 0);
            const bool sameLink = (local & netmask) == (a & netmask) || (local & moduleMask) == (a & moduleMask);
            // Entries that are not IPv4 are skipped, and so are /32 entries, which describe a
            // single host and no shared subnet.
            if (!ok || netmask == 0xFFFFFFFFu || !sameLink)
                continue;
            // Loopback addresses are local already; nothing to add.
            if (ifc.flags() & QNetworkInterface::IsLoopBack)
                return {};
            const std::string device = ifc.name().toStdString();
            added.push_back({ ip, prefixOf(mask), device });
            return "address add " + ipText(ip) + "/" + std::to_string(prefixOf(mask)) + " dev " + device + "\n";
        }
    }
    logLine("no interface for " + ipText(ip) + "; its address is not added");
    return {};
}

bool AddressManager::runBatch(const std::string& commands)
{
    if (commands.empty())
        return true;
    QProcess ip;
    ip.setProgram(QStringLiteral("ip"));
    // The commands are read from standard input. With -force a failing line does not stop the ones
    // after it, but the exit code still reports the failure.
    ip.setArguments({ QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-") });
    ip.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ip.start();
    if (!ip.waitForStarted(5000))
        return false;
    ip.write(commands.data(), qint64(commands.size()));
    // `ip` reads until end of input, so without this close it would keep waiting for more
    // commands.
    ip.closeWriteChannel();
    ip.waitForFinished(60000);
    return ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

void AddressManager::keepSecondaries(const std::vector<Added>& added)
{
    for (const Added& a : added) {
        if (std::find(promoting_.begin(), promoting_.end(), a.device) != promoting_.end())
            continue;
        // The file belongs to the network namespace this process runs in (the lab's).
        std::ofstream setting("/proc/sys/net/ipv4/conf/" + a.device + "/promote_secondaries");
        setting << "1\n";
        // The write is buffered; flushing makes a refusal by the kernel show in the stream state
        // tested next.
        setting.flush();
        if (!setting)
            logLine("promote_secondaries cannot be switched on for " + a.device
                + ": a module's address change there may take the other modules' addresses with it");
        // Recorded even when the write failed, so the warning appears once per interface and the
        // write is not tried again.
        promoting_.push_back(a.device);
    }
}

std::size_t AddressManager::addAll(const std::vector<std::pair<Ip4, Ip4>>& addressesAndMasks)
{
    std::string commands;
    std::vector<Added> added;
    for (const auto& [ip, mask] : addressesAndMasks)
        commands += addCommand(ip, mask, added);
    // Must come before the batch, so the setting is in place before any of these addresses can be
    // deleted.
    keepSecondaries(added);
    if (!runBatch(commands))
        logLine("ip reported errors while adding addresses");
    // Kept even if `ip` reported errors, since some lines may have succeeded and those addresses
    // must be removed later.
    added_.insert(added_.end(), added.begin(), added.end());
    return added.size();
}

void AddressManager::move(const Ip4& from, const Ip4& to, const Ip4& mask)
{
    std::string commands;
    const auto it = std::find_if(added_.begin(), added_.end(), [&](const Added& a) { return a.ip == from; });
    // addCommand cannot serve this case: it would find the address still present and return
    // nothing. A change from /24 to /16 therefore deletes the old prefix and adds the new one on
    // the same device.
    if (it != added_.end() && from == to) {
        // The module keeps its address (perhaps with another mask): it stays on its interface.
        const int prefix = prefixOf(mask);
        if (it->prefix == prefix)
            return;
        const std::string device = it->device;
        commands += "address del " + ipText(from) + "/" + std::to_string(it->prefix) + " dev " + device + "\n";
        commands += "address add " + ipText(to) + "/" + std::to_string(prefix) + " dev " + device + "\n";
        it->prefix = prefix;
        if (!runBatch(commands))
            logLine("ip reported errors while changing the mask of " + ipText(to));
        return;
    }
    if (it != added_.end()) {
        commands += "address del " + ipText(it->ip) + "/" + std::to_string(it->prefix) + " dev " + it->device + "\n";
        // The delete command above reads through `it`, so the entry can be erased only now.
        added_.erase(it);
    }
    std::vector<Added> added;
    commands += addCommand(to, mask, added);
    keepSecondaries(added);
    if (!runBatch(commands))
        logLine("ip reported errors while moving " + ipText(from) + " to " + ipText(to));
    added_.insert(added_.end(), added.begin(), added.end());
}

void AddressManager::removeAll()
{
    std::string commands;
    for (const Added& a : added_)
        commands += "address del " + ipText(a.ip) + "/" + std::to_string(a.prefix) + " dev " + a.device + "\n";
    // Clearing the record makes a second call, such as the destructor's, produce an empty batch
    // that starts no process.
    added_.clear();
    runBatch(commands);
}

} // namespace ruvo::vmod
