/*
 * Packs one buffer and an IP_PKTINFO control message into a single sendmsg call, so source address
 * and interface are chosen per datagram, not per socket.
 */
#include "common/network/datagram.h"

#include <sys/socket.h>

#include <cstring>

namespace ruvo {

ssize_t sendDatagramFrom(int fd, const DatagramSource& source, const sockaddr_in& to, ByteView data)
{
    sockaddr_in destination = to;
    iovec part { const_cast<std::uint8_t*>(data.data()), data.size() };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] {};
    msghdr message {};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR gives null unless msg_control and msg_controllen are already set, so it comes
    // after them.
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info {};
    info.ipi_ifindex = static_cast<int>(source.interfaceIndex);
    // On sending, ipi_spec_dst is the source address.
    info.ipi_spec_dst = source.address;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return ::sendmsg(fd, &message, 0);
}

} // namespace ruvo
