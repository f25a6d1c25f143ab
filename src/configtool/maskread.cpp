/*
 * Reads one variable from many modules over a single UDP socket and returns the masks by address.
 * ReadWindow decides whom to ask, when to ask again and when to give up, while the loop here owns
 * the socket and the clock: it sends what `due` gives, sleeps until a datagram or the next
 * deadline, and reports each usable answer back. The call blocks its thread until the window has
 * nothing left to send or await.
 */
#include "configtool/maskread.h"

#include "configtool/readwindow.h"
#include "moduleconfig/settings.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "protocol/variable_decoder.h"
#include "protocol/ports.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>
#include <array>
#include <set>
#include <variant>

namespace ruvo::configtool {

namespace {

// Room for the answers of the largest window.
constexpr int kReceiveBufferBytes = 256 * 1024;

// The mask a read answer carries, or empty.
std::string maskOf(const QByteArray& bytes)
{
    std::string mask;
    // Sized from the datagram, with 8 as the floor for an empty or very short one.
    protocol::Reassembler reassembler(std::max<std::size_t>(static_cast<std::size_t>(bytes.size()), 8));
    reassembler.feed(
        ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        [&](const protocol::Frame& f) {
            // A datagram without a read answer leaves the mask empty, which the caller takes as no
            // answer.
            if (f.function != protocol::fn::ReadAnswer)
                return;
            for (const auto& item : protocol::decodeVariables(f.data, protocol::Model::DB).items)
                if (item.id == 0x13)
                    mask = moduleconfig::ipLabel(std::get<protocol::Ipv4Bytes>(item.value).bytes);
        });
    return mask;
}

} // namespace

std::map<std::string, std::string> readMasks(const std::vector<std::string>& addresses)
{
    std::map<std::string, std::string> masks;
    QUdpSocket socket;
    // Port 0 lets the system choose a free port. A failed bind gives the same empty map as modules
    // that stay silent.
    if (addresses.empty() || !socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return masks;
    // The system may grant less than asked for: the window follows what it granted.
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(kReceiveBufferBytes));
    ReadWindowSettings settings;
    settings.window = windowForBuffer(socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt());
    const std::array<std::uint8_t, 1> ids {0x13};
    const ByteBuffer request = *protocol::buildReadRequest(ids);
    // Senders are matched as text, so the addresses must be written as QHostAddress prints them,
    // like 10.16.0.7.
    const std::set<std::string> asked(addresses.begin(), addresses.end());
    ReadWindow window(addresses, settings);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        for (const auto& a : window.due(clock.elapsed()))
            socket.writeDatagram(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()),
                QHostAddress(QString::fromStdString(a)), kDiscoveryPort);
        // Tested after `due`, because that call also drops the addresses whose last try ran out.
        if (window.finished())
            break;
        // Sending may have used up the time: with a deadline at 200 and the clock at 215 this
        // gives 0. A negative value would make waitForReadyRead wait without limit.
        const std::int64_t wait = std::max<std::int64_t>(window.nextDueMs() - clock.elapsed(), 0);
        if (!socket.hasPendingDatagrams())
            socket.waitForReadyRead(static_cast<int>(wait));
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            const std::string from = d.senderAddress().toString().toStdString();
            const std::string mask = maskOf(d.data());
            // An answer after its module was given up still counts; a stranger's does not.
            if (mask.empty() || !asked.count(from))
                continue;
            masks[from] = mask;
            window.answered(from);
        }
    }
    return masks;
}

} // namespace ruvo::configtool
