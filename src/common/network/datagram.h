#pragma once
// Sends one UDP datagram with a chosen source address and outgoing interface
// (IP_PKTINFO), from a socket bound to any address. Discovery uses it to make a
// limited broadcast leave through one interface; the virtual module uses it to
// answer from each module's own address.
#include "common/core/bytes.h"

#include <netinet/in.h>
#include <sys/types.h>

namespace ruvo {

struct DatagramSource {
    in_addr address {};       // INADDR_ANY: the system chooses
    unsigned interfaceIndex = 0; // 0: the route chooses
};

// Returns what sendmsg(2) returns.
ssize_t sendDatagramFrom(int fd, const DatagramSource& source, const sockaddr_in& to, ByteView data);

} // namespace ruvo
