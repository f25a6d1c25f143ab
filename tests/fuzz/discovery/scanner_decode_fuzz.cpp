// Feeds arbitrary datagrams to the scanner's stream decoder and its answer
// decoders, in both programs' settings. Every listed module must have a MAC
// address of its own and every I2C record a text for its address.
#include "discovery/scanner.h"

#include <cstdlib>
#include <set>

using namespace ruvo;
using namespace ruvo::discovery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool setbench = (data[0] & 1) != 0;
    VRKCScanVarnokDevice scanner(0, setbench ? ScannerSettings::setbench() : ScannerSettings::reflasher());
    scanner.setReportSink([](const Report&) {});

    // Direct calls of the answer decoders on the whole input.
    const ByteView all(data + 1, size - 1);
    scanner.receiveUDP_IPData(all, "10.0.0.1");
    scanner.receiveUDP_I2CList(all.first(std::min<std::size_t>(all.size(), 8)), "10.0.0.1");
    scanner.receiveUDP_I2CData(all, "10.0.0.1", static_cast<int>(data[0] >> 1) - 2);

    // Then as datagrams from three senders; the first byte of each chunk gives
    // its length, its sender and the I2C record index passed along.
    std::size_t pos = 1;
    while (pos < size) {
        const std::uint8_t control = data[pos++];
        static const std::string senders[] = { "192.168.16.100", "192.168.16.101", "10.16.0.100" };
        const std::size_t take = std::min<std::size_t>(1 + control % 64, size - pos);
        scanner.receiveUDPData(ByteView(data + pos, take), senders[(control >> 2) % 3], static_cast<int>(control >> 6) - 1);
        pos += take;
    }

    // An unfinished frame never holds more than the longest frame, per sender.
    if (scanner.pendingFrameBytes() > 3 * (8 + 65535))
        std::abort();
    std::set<std::string> macs;
    for (const auto& d : scanner.deviceList())
        if (!macs.insert(d->macAddress).second || d->name.size() != 16)
            std::abort();
    for (const auto& d : scanner.i2cDeviceList())
        if (d->i2cAddressText == "Not defined")
            std::abort();
    return 0;
}
