#pragma once
// What a program and its echo helper (ruvo-echo, the one program of the
// package that may be given CAP_NET_RAW) say to each other over the
// SOCK_SEQPACKET socket that is the helper's standard input. One message per
// record, in the machine's byte order: both ends come from the same build.
//
//   helper -> program   Hello once at start: ready, or why it cannot send echo
//   program -> helper   Request, with the socket for its answer (SCM_RIGHTS)
//   helper -> that socket   Answer when the reply or an error about the echo
//                       arrives; closed without one when the time-out passed
#include <cstdint>

namespace ruvo::discovery::echohelper {

constexpr std::uint32_t kMagic = 0x52564531; // "RVE1"
constexpr const char* kProgramName = "ruvo-echo";
// Where the helper lies, from the folder of the programs (usr/bin).
constexpr const char* kPathFromProgramFolder = "../libexec/ruvo-tcp-tools/ruvo-echo";
// A longer wait than a presence check's is never asked; the helper holds at
// most this many echoes at once (one socket each).
constexpr std::uint32_t kMaxTimeoutMs = 10000;
constexpr std::size_t kMaxPending = 4096;

struct Hello {
    std::uint32_t magic = kMagic;
    std::int32_t error = 0; // 0: ready; else the errno of opening the raw socket
};

struct Request {
    std::uint32_t magic = kMagic;
    std::uint8_t destination[4] {};
    std::uint32_t timeoutMs = 0;
};

struct Answer {
    std::uint32_t magic = kMagic;
    std::int32_t sendError = 0; // the errno of a send the system refused; nothing came back then
    std::uint8_t from[4] {};
    std::int32_t status = 0; // echostatus of the reply or of the error message
    std::uint32_t roundTripMs = 0;
};

} // namespace ruvo::discovery::echohelper
