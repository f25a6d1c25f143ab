// One presence check of an address: an ICMP echo, or without an echo socket a
// TCP connection to the module's port. Is anything there?
#include "common/logging/reporter.h"
#include "devicefields.h"
#include "presence.h"
#include "scanner.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

namespace ruvo::discovery {

// Turns an address into a yes or no in three steps: the text is parsed, a check is begun with the
// settings in `presence_`, and its wait gives the result. A malformed address and a check that
// cannot open both give false, just as an absent device does; only the reported lines tell them
// apart.
bool VRKCScanVarnokDevice::testPing(const std::string& address)
{
    static constexpr const char* kFunction = "testPing";
    // Only dotted-decimal text: a name is never looked up.
    in_addr destination {};
    if (::inet_pton(AF_INET, address.c_str(), &destination) != 1) {
        report(__LINE__, kFunction, 0, "Call to IcmpSendEcho return 0.");
        // inet_pton returns 0 for malformed text without setting errno, so EINVAL is named here
        // rather than a stale errno.
        report(__LINE__, kFunction, 0, "GetLastError : " + std::to_string(EINVAL));
        return false;
    }

    PresenceCheck check = PresenceCheck::begin(destination, presence_);
    if (!check.opened()) {
        report(__LINE__, kFunction, -1, "\tUnable to open handle.\n");
        return false;
    }
    if (firstUseOfPresenceMethod(check.method()))
        report(__LINE__, kFunction, -1, "Presence check: " + presenceMethodText(check.method(), presence_),
            output::File);
    // The wait comes before connectError() and echo() are read, since both tell how it ended.
    const bool present = check.waitFor();

    if (check.method() == PresenceMethod::TcpConnect) {
        const std::string port = "TCP port " + std::to_string(presence_.tcpPort);
        // These branches only word the report; the result is already in `present`. With
        // tcpTimeoutMs at 500, ETIMEDOUT reads "within 500 ms."
        if (check.connectError() == 0)
            report(__LINE__, kFunction, 0, "Connected to " + port);
        else if (check.connectError() == ETIMEDOUT)
            report(__LINE__, kFunction, 0, "No answer on " + port + " within "
                + std::to_string(presence_.tcpTimeoutMs) + " ms.");
        else
            report(__LINE__, kFunction, 0, port + ": " + std::strerror(check.connectError()));
        return present;
    }

    const EchoOutcome& outcome = check.echo();
    if (present) {
        report(__LINE__, kFunction, 0, "Sent icmp message");
        report(__LINE__, kFunction, 0, "\tReceived " + std::to_string(outcome.replies) + " icmp message responses");
        report(__LINE__, kFunction, 0, "\tInformation from the first response:");
        report(__LINE__, kFunction, 0, "\t Received from " + ipText(outcome.from));
        report(__LINE__, kFunction, 0, "\t Status = " + std::to_string(outcome.status));
        report(__LINE__, kFunction, 0, "\t Roundtrip time " + std::to_string(outcome.roundTripMs) + " milliseconds");
        return true; // whatever the status: something answered
    }
    // The first line is the same as for a malformed address; the second gives the cause, a timeout
    // in words and other errors as a number.
    report(__LINE__, kFunction, 0, "Call to IcmpSendEcho return 0.");
    if (outcome.lastError == echostatus::RequestTimedOut)
        report(__LINE__, kFunction, 0, "Request timeout.");
    else
        report(__LINE__, kFunction, 0, "GetLastError : " + std::to_string(outcome.lastError));
    return false;
}

} // namespace ruvo::discovery
