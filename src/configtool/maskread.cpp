#include "configtool/maskread.h"

#include "moduleconfig/settings.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "protocol/variable_decoder.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <array>
#include <variant>

namespace ruvo::configtool {

std::map<std::string, std::string> readMasks(const std::vector<std::string>& addresses, int waitMs)
{
    std::map<std::string, std::string> masks;
    QUdpSocket socket;
    if (addresses.empty() || !socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return masks;
    const std::array<std::uint8_t, 1> ids {0x13};
    const ByteBuffer request = *protocol::buildReadRequest(ids);
    for (const auto& a : addresses)
        socket.writeDatagram(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()),
            QHostAddress(QString::fromStdString(a)), 7010);
    QDeadlineTimer deadline(waitMs);
    while (masks.size() < addresses.size() && !deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            const QByteArray bytes = d.data();
            protocol::Reassembler reassembler(std::max<std::size_t>(static_cast<std::size_t>(bytes.size()), 8));
            reassembler.feed(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())),
                [&](const protocol::Frame& f) {
                    if (f.function != protocol::fn::ReadAnswer)
                        return;
                    for (const auto& item : protocol::decodeVariables(f.data, protocol::Model::DB).items)
                        if (item.id == 0x13)
                            masks[d.senderAddress().toString().toStdString()]
                                = moduleconfig::ipLabel(std::get<protocol::Ipv4Bytes>(item.value).bytes);
                });
        }
    }
    return masks;
}

} // namespace ruvo::configtool
