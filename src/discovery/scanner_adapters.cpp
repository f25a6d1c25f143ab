// The local adapters: one record per IPv4 address of an adapter that is up.
#include "devicefields.h"
#include "scanner.h"

#include <netdb.h>
#include <sys/socket.h>

namespace ruvo::discovery {

bool VRKCScanVarnokDevice::scanNetworkBoard()
{
    // Emptied before the query, so a failed one leaves no adapters of an earlier scan behind.
    boardList_.clear();
    const auto addresses = listInterfaceAddresses();
    if (!addresses) {
        report(__LINE__, "scanNetworkBoard", -1, "Call to GetAdaptersAddresses failed.");
        return false;
    }
    return fillBoardList(*addresses);
}

bool VRKCScanVarnokDevice::fillBoardList(const std::vector<InterfaceAddress>& addresses)
{
    // Cleared here too, since this method is public and can be called without scanNetworkBoard.
    boardList_.clear();
    for (const auto& entry : addresses) {
        if (!entry.up || !entry.running)
            continue;
        auto board = std::make_unique<VRKCNetBoard>();
        board->name = entry.name;
        board->description = entry.description;

        // NI_NUMERICHOST asks for the dotted text, so no name lookup can delay the loop.
        char host[NI_MAXHOST] {};
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&entry.address), sizeof entry.address, host, sizeof host,
                nullptr, 0, NI_NUMERICHOST)
            != 0) {
            report(__LINE__, "scanNetworkBoard", -1, "getnameinfo failed for unicast address for adapter :" + board->name);
            // One failing address ends the whole fill; the boards added before it stay in the
            // list.
            return false;
        }
        board->ipAddress = host;
        if (!testIPAddress(board->ipAddress, board->ip)) {
            report(__LINE__, "scanNetworkBoard", -1,
                "testIPAddress failed for adapter :" + board->name + "\n IP Add = " + board->ipAddress);
            return false;
        }
        // The mask is derived from the address alone, not from the interface's configured one, and
        // changeIPAdd later sends it to the module.
        board->mask = classMask(board->ip);
        board->subnetMask = ipText(board->mask);
        board->mac = entry.mac;
        board->macAddress = macText(board->mac);
        if (board->ipAddress != "127.0.0.1")
            boardList_.push_back(std::move(board));
    }
    return true;
}

} // namespace ruvo::discovery
