/*
 * Starts the echo helper as a child process and passes echo requests to it. The first call for a
 * network namespace spawns the helper, waits for its hello and keeps the result in a map under a
 * mutex. Each request then sends one message over the shared control socket together with one end
 * of a fresh socket pair; the caller waits on the other end and hands it to the answer reader.
 * Once a send shows that the helper is gone, the client is marked as ended and is no longer handed
 * out.
 */
#include "echohelperclient.h"

#include "echohelperprotocol.h"
#include "icmpecho.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace ruvo::discovery {

namespace {

// The helper opens one socket and says whether it can send: a few
// milliseconds, or the program goes on without it.
constexpr int kHelloTimeoutMs = 2000;

// Guards the map and is held during a start as well, so two threads cannot start two helpers for
// one namespace; the second may wait for the hello time-out.
std::mutex startMutex;
// One helper per network namespace that asked for one: the helper sends from
// the namespace it was started in, and a test thread may move between labs.
std::map<ino_t, EchoHelperClient*> helpers;

// The inode number identifies the namespace. Threads for which the lookup fails share the key 0.
ino_t networkNamespaceOfThisThread()
{
    struct stat st {};
    return ::stat("/proc/thread-self/ns/net", &st) == 0 ? st.st_ino : 0;
}

bool readHello(int control)
{
    pollfd watch {control, POLLIN, 0};
    if (::poll(&watch, 1, kHelloTimeoutMs) <= 0)
        return false;
    echohelper::Hello hello;
    // The struct presets the right magic, so it is cleared to let only received bytes match. A
    // helper that exits early makes the socket readable with 0 bytes, which fails the size check
    // without waiting out the time.
    hello.magic = 0;
    const ssize_t n = ::recv(control, &hello, sizeof hello, MSG_DONTWAIT);
    return n == static_cast<ssize_t>(sizeof hello) && hello.magic == echohelper::kMagic && hello.error == 0;
}

} // namespace

EchoHelperClient::EchoHelperClient(SocketFd control, int pid)
    : control_(std::move(control))
    , pid_(pid)
{
}

std::string EchoHelperClient::helperPath()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    // A program in /usr/bin gives /usr/libexec/ruvo-tcp-tools/ruvo-echo.
    return (self.parent_path() / echohelper::kPathFromProgramFolder).lexically_normal().string();
}

EchoHelperClient* EchoHelperClient::shared()
{
    const ino_t space = networkNamespaceOfThisThread();
    std::lock_guard lock(startMutex);
    // The null entry goes in before the start, so a failed start is remembered and not tried again
    // on each echo. An ended helper is not replaced either. Clients are never deleted, so the
    // returned pointer stays valid and the caller must not free it.
    const auto [found, first] = helpers.try_emplace(space, nullptr);
    if (first)
        found->second = start();
    EchoHelperClient* helper = found->second;
    return helper && !helper->ended_ ? helper : nullptr;
}

EchoHelperClient* EchoHelperClient::start()
{
    const std::string path = helperPath();
    if (path.empty() || ::access(path.c_str(), X_OK) != 0)
        return nullptr;
    int pair[2];
    // Close-on-exec keeps both original descriptors out of the helper; the copy made by dup2 as
    // descriptor 0 loses that flag and survives the exec.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return nullptr;
    SocketFd mine(pair[0]);
    SocketFd theirs(pair[1]);

    // The helper gets its socket as standard input, no environment and the
    // default signal handling.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals would otherwise carry over from the calling thread into the
    // helper.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* const argv[] = {const_cast<char*>(echohelper::kProgramName), nullptr};
    char* const envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With this copy left open, the program would not notice on its own end that the helper has
    // exited.
    theirs.close();
    if (spawned != 0)
        return nullptr;
    if (!readHello(mine.get())) {
        // It could not open its socket (no capability): it ends by itself, or now.
        mine.close();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return nullptr;
    }
    return new EchoHelperClient(std::move(mine), pid);
}

SocketFd EchoHelperClient::request(in_addr destination, int timeoutMs, int& error)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        error = errno;
        return {};
    }
    SocketFd mine(pair[0]);
    SocketFd theirs(pair[1]);

    echohelper::Request r;
    std::memcpy(r.destination, &destination.s_addr, 4);
    // A negative time is raised to 0 first; cast directly, -1 would become 4294967295 ms.
    r.timeoutMs = static_cast<std::uint32_t>(std::max(timeoutMs, 0));
    // Whole messages from any thread: the kernel keeps them apart.
    if (!sendWithSocket(control_.get(), &r, sizeof r, theirs.get())) {
        error = errno;
        // These errors mean the other end is gone. Any other error fails just this echo and leaves
        // the helper in use.
        if (error == EPIPE || error == ECONNRESET || error == ENOTCONN) {
            // The helper has ended: the checks after this one go without it.
            ended_ = true;
            ::waitpid(pid_, nullptr, WNOHANG);
        }
        return {};
    }
    return mine;
}

bool EchoHelperClient::sendWithSocket(int control, const void* message, std::size_t size, int answerFd)
{
    // The buffer needs the alignment of cmsghdr because the macros below place a header in it.
    // CMSG_SPACE counts the trailing padding, CMSG_LEN does not.
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] {};
    iovec part {const_cast<void*>(message), size};
    msghdr header {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = space;
    header.msg_controllen = sizeof space;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &answerFd, sizeof answerFd);
    // MSG_NOSIGNAL turns a vanished helper into EPIPE, which the caller handles, instead of a
    // SIGPIPE that could end the program.
    return ::sendmsg(control, &header, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool EchoHelperClient::readAnswer(int fd, EchoOutcome& out)
{
    echohelper::Answer a;
    a.magic = 0;
    const ssize_t n = ::recv(fd, &a, sizeof a, MSG_DONTWAIT);
    // A closed socket (0 bytes), an empty one (-1) and a malformed message all count as a
    // time-out.
    if (n != static_cast<ssize_t>(sizeof a) || a.magic != echohelper::kMagic) {
        out.lastError = echostatus::RequestTimedOut;
        return false;
    }
    if (a.sendError != 0) {
        out.lastError = a.sendError;
        return false;
    }
    std::copy(std::begin(a.from), std::end(a.from), out.from.begin());
    out.status = a.status;
    // The round trip is the helper's figure, so the detour over the sockets is not added here.
    out.roundTripMs = a.roundTripMs;
    out.replies = 1;
    out.lastError = 0;
    return true;
}

} // namespace ruvo::discovery
