#pragma once
// The program's side of the echo helper (ruvo-echo, beside the programs in
// libexec): started on first need and kept for the whole run, it sends each
// echo from its raw socket and answers on a socket of the echo's own, which the
// caller waits on as on any echo socket. The helper holds CAP_NET_RAW where the
// administrator allowed it; the program holds nothing.
#include "discovery/icmppacket.h"
#include "discovery/socketfd.h"

#include <netinet/in.h>

#include <atomic>
#include <string>

namespace ruvo::discovery {

struct EchoOutcome;

class EchoHelperClient {
public:
    // The helper of this process (of the calling thread's network namespace),
    // started on the first call; nothing when it is not installed, cannot send
    // echo (no capability) or has ended.
    static EchoHelperClient* shared();
    // The helper's path beside this program.
    static std::string helperPath();

    // Sends one echo to `destination`. The socket becomes readable with the
    // answer, or closes when `timeoutMs` passed without one. Not valid when the
    // helper could not take the request (it has ended): `error` says why.
    SocketFd request(in_addr destination, int timeoutMs, int& error);
    // The answer waiting on `fd`: true with `out` filled when the echo was
    // answered; false when the helper gave up on it (time-out) or the system
    // refused the send (`out.lastError` then holds its errno).
    static bool readAnswer(int fd, EchoOutcome& out);
    // One message on the helper's socket `control`, carrying the socket
    // `answerFd` along. False with errno set when it was not sent whole.
    static bool sendWithSocket(int control, const void* message, std::size_t size, int answerFd);

private:
    EchoHelperClient(SocketFd control, int pid);
    static EchoHelperClient* start();

    SocketFd control_;
    int pid_ = -1;
    std::atomic<bool> ended_ {false};
};

} // namespace ruvo::discovery
