#include "rawechosocket.h"

#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>

#include <cerrno>

namespace ruvo::discovery {

namespace {

// A raw socket sees every ICMP message of the namespace: with a thousand
// checks at once each socket would queue everyone's replies (and drop its own
// when its buffer is full). The kernel keeps only the replies carrying our
// identifier, and the error messages (unreachable, time exceeded, parameter
// problem, source quench), which quote the echo they are about.
void keepOnlyOurReplies(int fd, std::uint16_t id)
{
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                          // X = length of the IP header
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                           // A = ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 2),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                           // A = identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 5, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_DEST_UNREACH, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TIME_EXCEEDED, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_PARAMETERPROB, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_SOURCE_QUENCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, 0),      // drop
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF), // keep
    };
    const sock_fprog program {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Without the filter the socket still works, only with more to read.
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on);
    }
}

} // namespace

SocketFd openRawEchoSocket(std::uint16_t identifier)
{
    SocketFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.valid()) {
        const int saved = errno;
        keepOnlyOurReplies(fd.get(), identifier);
        errno = saved;
    }
    return fd;
}

} // namespace ruvo::discovery
