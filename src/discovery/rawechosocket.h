#pragma once
// The raw ICMP socket of an echo sender (the process needs CAP_NET_RAW to open
// it), which the kernel lets see only the replies to its own echoes.
#include "socketfd.h"

#include <cstdint>

namespace ruvo::discovery {

// Not valid when the socket cannot be opened (errno says why). The filter that
// keeps only replies carrying `identifier` and the error messages about an
// echo is locked: nothing in the process can take it off again.
SocketFd openRawEchoSocket(std::uint16_t identifier);

} // namespace ruvo::discovery
