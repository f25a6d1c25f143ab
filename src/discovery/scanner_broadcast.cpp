// Discovery and the address change: one broadcast datagram out of every
// qualifying local interface, each followed by the wait for answers.
#include "common/network/datagram.h"
#include "devicefields.h"
#include "requests.h"
#include "scanner.h"
#include "socketfd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ruvo::discovery {

namespace {

// Room for the answers of 1,000 modules arriving at once (each small datagram
// costs the kernel about 1-2 KB of buffer).
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

void enlargeReceiveBuffer(int fd)
{
    const int size = kReceiveBufferBytes;
    // The forced form ignores the system's limit where the process may do so.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// The limited broadcast leaves through the interface named here even when the
// namespace has no route for it.
ssize_t sendThroughInterface(int fd, const InterfaceAddress& entry, ByteView data)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return sendDatagramFrom(fd, { entry.address.sin_addr, entry.index }, to, data);
}

} // namespace

bool VRKCScanVarnokDevice::scanVarnokDevice()
{
    deviceList_.clear();
    if (!sendBroadcast(discoveryRequest())) {
        report(__LINE__, "scanVarnokDevice", -1, "sendSocket failed.");
        return false;
    }
    return true;
}

AddressedRequest VRKCScanVarnokDevice::scanVarnokDeviceAt(const std::string& address)
{
    static constexpr const char* kFunction = "scanVarnokDeviceAt";
    deviceList_.clear();
    // Only a dotted address: the text is never looked up as a host name.
    std::array<std::uint8_t, 4> ip {};
    if (!testIPAddress(address, ip)) {
        report(__LINE__, kFunction, -1, "IP Address bad format : " + address);
        return AddressedRequest::NotAnAddress;
    }
    // The limited broadcast is one whatever the routes; a subnet's broadcast
    // address is refused by the system below.
    if (ip == std::array<std::uint8_t, 4> {255, 255, 255, 255}) {
        report(__LINE__, kFunction, -1, "Broadcast address refused : " + address);
        return AddressedRequest::Broadcast;
    }
    SocketFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        report(__LINE__, kFunction, -1, "WSASocket returns invalid socket failed");
        return AddressedRequest::NotSent;
    }
    enlargeReceiveBuffer(socket.get());
    sockaddr_in module {};
    module.sin_family = AF_INET;
    module.sin_port = htons(kDiscoveryPort);
    std::memcpy(&module.sin_addr.s_addr, ip.data(), 4);
    // Broadcast is not allowed on this socket: a broadcast address is refused by the system.
    report(__LINE__, kFunction, 0, "Sending a datagram...");
    const ByteBuffer request = discoveryRequest();
    if (::sendto(socket.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&module),
            sizeof module)
        < 0) {
        const int error = errno;
        report(__LINE__, kFunction, -1, "WSASendTo failed, Error Code = " + std::to_string(error));
        return error == EACCES ? AddressedRequest::Broadcast : AddressedRequest::NotSent;
    }
    receiveAnswers(socket.get(), waitTime_);
    return AddressedRequest::Sent;
}

bool VRKCScanVarnokDevice::sendBroadcast(ByteView data)
{
    const auto addresses = listInterfaceAddresses();
    if (!addresses) {
        report(__LINE__, "sendBroadcast", -1, "GetIpForwardTable failed.");
        return false;
    }
    for (const auto& entry : *addresses)
        report(__LINE__, "sendBroadcast", 0, "ForwardDest = " + ipText(addressBytes(entry.address)));
    for (const auto& entry : *addresses) {
        if (!qualifiesForBroadcast(entry))
            continue;
        if (!sendFromInterface(entry, data)) {
            report(__LINE__, "sendBroadcast", -1, "sendBroadcast_Add failed.");
            return false;
        }
    }
    return true;
}

bool VRKCScanVarnokDevice::sendBroadcast_Add(const std::array<std::uint8_t, 4>& localAddress, ByteView data)
{
    InterfaceAddress entry;
    entry.address.sin_family = AF_INET;
    std::memcpy(&entry.address.sin_addr.s_addr, localAddress.data(), 4);
    if (const auto addresses = listInterfaceAddresses()) {
        for (const auto& candidate : *addresses)
            if (candidate.address.sin_addr.s_addr == entry.address.sin_addr.s_addr) {
                entry = candidate;
                break;
            }
    }
    return sendFromInterface(entry, data);
}

bool VRKCScanVarnokDevice::sendFromInterface(const InterfaceAddress& entry, ByteView data)
{
    static constexpr const char* kFunction = "sendBroadcast_Add";
    SocketFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        report(__LINE__, kFunction, -1, "WSASocket returns invalid socket failed");
        return false;
    }
    enlargeReceiveBuffer(socket.get());

    sockaddr_in local = entry.address;
    local.sin_family = AF_INET;
    local.sin_port = 0;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        report(__LINE__, kFunction, -1, "bind returns invalid socket failed");
        return false;
    }
    const int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        report(__LINE__, kFunction, -1, "setsockopt failed");
        return false;
    }
    report(__LINE__, kFunction, 0, "Sending a datagram...");
    if (sendThroughInterface(socket.get(), entry, data) < 0) {
        report(__LINE__, kFunction, -1, "WSASendTo failed, Error Code = " + std::to_string(errno));
        return false;
    }
    receiveAnswers(socket.get(), waitTime_);
    return true; // closing the socket loses what arrives later
}

void VRKCScanVarnokDevice::receiveAnswers(int fd, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    ByteBuffer buffer(settings_.receiveBufferSize);

    // Reads every queued datagram; false when the receive failed.
    const auto drain = [&]() {
        for (;;) {
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC,
                reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                if (errno == EINTR)
                    continue;
                report(__LINE__, "sendBroadcast_Add", -1, "WSARecv failed. Eror code = " + std::to_string(errno));
                return false;
            }
            if (static_cast<std::size_t>(n) > buffer.size()) {
                // Too long for the buffer: not decoded. The datagrams queued
                // behind it are still read, so no other module's answer is lost.
                report(__LINE__, "sendBroadcast_Add", -1, "WSARecv failed. Eror code = " + std::to_string(EMSGSIZE));
                continue;
            }
            receiveUDPData(ByteView(buffer.data(), static_cast<std::size_t>(n)), ipText(addressBytes(from)), -1);
        }
    };

    // Answers are taken as they arrive during the wait, so that their number is
    // not limited by the socket's buffer; those after the wait are lost.
    for (;;) {
        if (!drain())
            return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd watch { fd, POLLIN, 0 };
        ::poll(&watch, 1, static_cast<int>(left));
    }
}

bool VRKCScanVarnokDevice::changeIPAdd(const VRKCVarnokDevice& device, const VRKCNetBoard& board,
    const std::string& newAddress)
{
    std::array<std::uint8_t, 4> ip {};
    if (!testIPAddress(newAddress, ip)) {
        report(__LINE__, "changeIPAdd", -1, "IP Address bad format : " + newAddress);
        return false;
    }
    if (!sendBroadcast(changeIpRequest(device.mac, ip, board.mask))) {
        report(__LINE__, "changeIPAdd", -1, "sendSocket failed.");
        return false;
    }
    return true;
}

} // namespace ruvo::discovery
