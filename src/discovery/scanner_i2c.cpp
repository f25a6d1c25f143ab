// The I2C devices behind one module: a bus scan, then type, versions and name
// of each device found, over unicast datagrams to the module's port 7010.
#include "devicefields.h"
#include "requests.h"
#include "scanner.h"
#include "socketfd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace ruvo::discovery {

namespace {

constexpr int kI2CReceiveTimeoutMs = 200;
constexpr std::size_t kI2CReceiveBufferSize = 500;

} // namespace

bool VRKCScanVarnokDevice::scanI2CDevice(const std::string& moduleAddress)
{
    i2cDeviceList_.clear();
    // Only a dotted address: the text is never looked up as a host name.
    std::array<std::uint8_t, 4> ip {};
    if (!testIPAddress(moduleAddress, ip))
        return true;
    SocketFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return true;
    sockaddr_in module {};
    module.sin_family = AF_INET;
    module.sin_port = htons(kDiscoveryPort);
    std::memcpy(&module.sin_addr.s_addr, ip.data(), 4);

    const auto send = [&](const ByteBuffer& request) {
        ::sendto(socket.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&module),
            sizeof module);
    };
    // Takes datagrams until 200 ms pass in silence.
    const auto receiveUntilSilent = [&](int deviceIndex) {
        std::uint8_t buffer[kI2CReceiveBufferSize];
        for (;;) {
            pollfd watch { socket.get(), POLLIN, 0 };
            const int ready = ::poll(&watch, 1, kI2CReceiveTimeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return;
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socket.get(), buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return;
            // A cut datagram would put the reassembler out of step: not decoded.
            if (static_cast<std::size_t>(n) > sizeof buffer)
                continue;
            receiveUDPData(ByteView(buffer, static_cast<std::size_t>(n)), ipText(addressBytes(from)), deviceIndex);
        }
    };

    send(i2cBusScanRequest());
    receiveUntilSilent(-1);
    // The list is looked at afresh each round: a late scan answer may replace it.
    for (std::size_t j = 0; j < i2cDeviceList_.size(); ++j) {
        send(i2cInformationRequest(i2cDeviceList_[j]->i2cAddress));
        receiveUntilSilent(static_cast<int>(j));
    }
    return true;
}

} // namespace ruvo::discovery
