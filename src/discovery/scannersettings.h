#pragma once
// The few points where the two programs' scanners differ.
#include "devicefields.h"

#include <cstddef>

namespace ruvo::discovery {

struct ScannerSettings {
    // One received datagram is read into a buffer of this size; a longer one is
    // not decoded (the receive reports an oversized message).
    std::size_t receiveBufferSize = 66000;
    // After a frame with a bad checksum, drop the rest of that datagram (true) or
    // go on reassembling from the next byte (false).
    bool dropDatagramAfterBadChecksum = true;
    I2CAddressStyle i2cAddressStyle = I2CAddressStyle::HexAndDecimal;

    static ScannerSettings reflasher() { return {}; }
    static ScannerSettings setbench() { return { 4096, false, I2CAddressStyle::Decimal }; }
};

// How ICMP echo is sent: a datagram socket where the system allows it, a raw
// one where the process may open it (root), otherwise the package's echo
// helper (Auto); DatagramOnly, RawOnly and HelperOnly force one way. NoEcho
// sends none, as on a computer that allows none of them: the presence check is
// then a TCP connection to the module.
enum class PingSocket { Auto, DatagramOnly, RawOnly, HelperOnly, NoEcho };

} // namespace ruvo::discovery
