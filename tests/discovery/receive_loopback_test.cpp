// The reading of answers after a datagram, on loopback sockets: a datagram
// longer than the program's buffer, and the answers queued behind it.
#include "discovery/socketfd.h"
#include "protocol/frame.h"
#include "testsupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

// A bound non-blocking socket on 127.0.0.1 playing the scanner's side, and a
// sender playing the modules.
struct LoopbackPair {
    SocketFd scanner { ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0) };
    SocketFd module { ::socket(AF_INET, SOCK_DGRAM, 0) };
    sockaddr_in scannerAddress {};

    bool open()
    {
        scannerAddress.sin_family = AF_INET;
        scannerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof scannerAddress;
        return scanner.valid() && module.valid()
            && ::bind(scanner.get(), reinterpret_cast<sockaddr*>(&scannerAddress), sizeof scannerAddress) == 0
            && ::getsockname(scanner.get(), reinterpret_cast<sockaddr*>(&scannerAddress), &length) == 0;
    }
    void send(const ByteBuffer& datagram)
    {
        ::sendto(module.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&scannerAddress),
            sizeof scannerAddress);
    }
};

ByteBuffer answer(std::uint8_t macLast)
{
    return protocol::buildFrame(0x0023, 0,
        moduleItems({ 0x00, 0x01, 0x00, 0x02 }, { 0x00, 0x0B, 0x2A, 0x00, 0x00, macLast }, { 0x01, 0x00, 0x02, 0x0A }, "m"));
}

// A frame of `size` bytes whose data only the discovery decoder would refuse.
ByteBuffer longAnswer(std::size_t size, std::uint8_t macLast)
{
    ByteBuffer data = moduleItems({ 0x00, 0x01, 0x00, 0x02 }, { 0x00, 0x0B, 0x2A, 0x00, 0x00, macLast },
        { 0x01, 0x00, 0x02, 0x0A }, "long");
    // Zero filler reads as type items that start records never completed.
    data.resize(size - 8, 0x00);
    return protocol::buildFrame(0x0023, 0, data);
}

} // namespace

TEST(ReceiveAnswers, DatagramLongerThanTheBufferIsReportedAndTheRestStillRead)
{
    struct Case {
        const char* flavour;
        ScannerSettings settings;
        std::vector<std::string> macs;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        { "reflasher", ScannerSettings::reflasher(), { "00-0B-2A-00-00-01", "00-0B-2A-00-00-09", "00-0B-2A-00-00-02" }, {} },
        { "setbench", ScannerSettings::setbench(), { "00-0B-2A-00-00-01", "00-0B-2A-00-00-02" },
            { "WSARecv failed. Eror code = " + std::to_string(EMSGSIZE) } },
    };
    for (const auto& c : cases) {
        LoopbackPair pair;
        ASSERT_TRUE(pair.open());
        pair.send(answer(1));
        pair.send(longAnswer(5000, 9));
        pair.send(answer(2));

        VRKCScanVarnokDevice scanner(0, c.settings);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());
        scanner.receiveAnswers(pair.scanner.get(), 50);

        std::vector<std::string> macs, errors;
        for (const auto& d : scanner.deviceList())
            macs.push_back(d->macAddress);
        for (const auto& r : rec.reports)
            if (r.level == -1)
                errors.push_back(r.message);
        EXPECT_EQ(macs, c.macs) << c.flavour;
        EXPECT_EQ(errors, c.errors) << c.flavour;
        EXPECT_EQ(scanner.pendingFrameBytes(), 0u) << c.flavour;
    }
}
