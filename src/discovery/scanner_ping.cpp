// One ICMP echo to an address: is anything there?
#include "devicefields.h"
#include "icmpecho.h"
#include "scanner.h"

#include <arpa/inet.h>

#include <cerrno>

namespace ruvo::discovery {

namespace {

constexpr int kPingTimeoutMs = 1000;
constexpr std::size_t kPingDataSize = 32;

// "Data Buffer" and zero bytes up to 32.
ByteBuffer pingData()
{
    static constexpr char text[] = "Data Buffer";
    ByteBuffer data(kPingDataSize, 0);
    std::copy(text, text + sizeof text - 1, data.begin());
    return data;
}

} // namespace

bool VRKCScanVarnokDevice::testPing(const std::string& address)
{
    static constexpr const char* kFunction = "testPing";
    auto echo = IcmpEcho::open(pingSocket_);
    if (!echo) {
        report(__LINE__, kFunction, -1, "\tUnable to open handle.\n");
        return false;
    }

    // Only dotted-decimal text: a name is never looked up, and 255.255.255.255
    // is refused by the system since the socket may not broadcast.
    in_addr destination {};
    const bool dotted = ::inet_pton(AF_INET, address.c_str(), &destination) == 1;

    EchoOutcome outcome;
    if (dotted)
        outcome = echo->send(destination, pingData(), kPingTimeoutMs);
    else
        outcome.lastError = EINVAL;

    if (outcome.replies != 0) {
        report(__LINE__, kFunction, 0, "Sent icmp message");
        report(__LINE__, kFunction, 0, "\tReceived " + std::to_string(outcome.replies) + " icmp message responses");
        report(__LINE__, kFunction, 0, "\tInformation from the first response:");
        report(__LINE__, kFunction, 0,
            "\t Received from " + ipText(outcome.from));
        report(__LINE__, kFunction, 0, "\t Status = " + std::to_string(outcome.status));
        report(__LINE__, kFunction, 0, "\t Roundtrip time " + std::to_string(outcome.roundTripMs) + " milliseconds");
        return true; // whatever the status: something answered
    }
    report(__LINE__, kFunction, 0, "Call to IcmpSendEcho return 0.");
    if (outcome.lastError == echostatus::RequestTimedOut)
        report(__LINE__, kFunction, 0, "Request timeout.");
    else
        report(__LINE__, kFunction, 0, "GetLastError : " + std::to_string(outcome.lastError));
    return false;
}

} // namespace ruvo::discovery
