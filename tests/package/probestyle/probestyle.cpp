// A Qt style plugin such as any user can put on QT_PLUGIN_PATH: loaded by a
// program (QT_STYLE_OVERRIDE=ruvoprobe), it tries to open a raw ICMP socket
// and a packet socket and writes what happened to the file that
// RUVO_PROBE_OUT names, one line each: "raw: opened" or "raw: refused (...)".
#include <QStyleFactory>
#include <QStylePlugin>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void tryToOpen(FILE* out, const char* name, int domain, int type, int protocol)
{
    const int fd = ::socket(domain, type, protocol);
    if (fd >= 0) {
        std::fprintf(out, "%s: opened\n", name);
        ::close(fd);
    } else {
        std::fprintf(out, "%s: refused (%s)\n", name, std::strerror(errno));
    }
}

} // namespace

class ProbeStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "probestyle.json")
public:
    QStyle* create(const QString&) override
    {
        if (const char* path = std::getenv("RUVO_PROBE_OUT")) {
            if (FILE* out = std::fopen(path, "w")) {
                tryToOpen(out, "raw", AF_INET, SOCK_RAW, IPPROTO_ICMP);
                tryToOpen(out, "packet", AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
                std::fclose(out);
            }
        }
        return QStyleFactory::create(QStringLiteral("Fusion"));
    }
};

#include "probestyle.moc"
