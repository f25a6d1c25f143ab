/*
 * Connects a ConfigSequence, which decides what happens next, to real sockets, a timer and module
 * locks. Each event, such as a connection, a frame, a datagram or a timeout, is handed to the
 * sequence, and carry performs the actions it returns in order. A lock is answered on the spot, so
 * carry can call itself before the outer list is done. The run begins with start and ends with the
 * Finished action, which stops the timer, releases the locks and queues the done signal.
 */
#include "moduleconfig/configrunner.h"

#include "common/network/iptext.h"
#include "discovery/scanner.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

namespace ruvo::moduleconfig {

namespace {
} // namespace

ConfigRunner::ConfigRunner(ConfigJob job, int portOffset, QObject* parent)
    : QObject(parent)
    , sequence_(std::move(job))
    , portOffset_(portOffset)
    // Empty answers count: a write may be acknowledged with no items.
    , reassembler_(protocol::Reassembler::kDefaultCapacity, true)
{
    // One timer serves all waits: arming it again replaces the earlier deadline, so just the
    // latest one can fire.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { carry(sequence_.timer()); });
}

ConfigRunner::~ConfigRunner()
{
    // abort drops the connection at once instead of waiting for unsent bytes, as no event loop
    // turn may follow for this object.
    if (socket_)
        socket_->abort();
}

void ConfigRunner::start()
{
    carry(sequence_.start());
}

void ConfigRunner::carry(const SequenceActions& actions)
{
    for (const auto& a : actions) {
        switch (a.kind) {
        case SequenceAction::Kind::Connect:
            openConnection(a.address);
            break;
        case SequenceAction::Kind::Send:
            // With no open connection the bytes are dropped without an error. The sequence arms
            // the timer along with its requests, so a missing answer still ends the run.
            if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
                socket_->write(reinterpret_cast<const char*>(a.bytes.data()), static_cast<qint64>(a.bytes.size()));
            break;
        case SequenceAction::Kind::Close:
            closeConnection();
            break;
        case SequenceAction::Kind::ArmTimer:
            timer_.start(a.ms);
            break;
        case SequenceAction::Kind::Broadcast: {
            // Out of every adapter as the address dialog sends it; nothing is awaited.
            discovery::VRKCScanVarnokDevice scanner(0);
            scanner.sendBroadcast(a.bytes);
            break;
        }
        case SequenceAction::Kind::SendDatagram:
            sendDatagram(a.address, a.bytes);
            break;
        case SequenceAction::Kind::Note:
            emit note(QString::fromStdString(a.text));
            break;
        case SequenceAction::Kind::Lock:
            // The reply to a lock comes back as further actions: the next lock, the work that
            // waited for it, or the end of the run.
            carry(lock(a));
            break;
        case SequenceAction::Kind::Finished:
            timer_.stop();
            locks_.releaseAll();
            // Queued, so that done is emitted after the carry calls now on the stack have
            // returned. A receiver that deletes the runner then does not pull it from under them.
            QMetaObject::invokeMethod(this, &ConfigRunner::done, Qt::QueuedConnection);
            break;
        }
    }
}

// An action with no address and exactly 6 bytes locks by MAC address, any other by IPv4 address.
// The port offset is part of the key, so runs with different offsets are kept apart.
SequenceActions ConfigRunner::lock(const SequenceAction& a)
{
    std::string key;
    std::string module = a.address;
    if (a.address.empty() && a.bytes.size() == 6) {
        Mac mac {};
        std::copy(a.bytes.begin(), a.bytes.end(), mac.begin());
        key = moduleMacKey(mac, portOffset_);
        module = macLabel(mac);
    } else if (const auto ip = parseIpText(a.address)) {
        key = moduleAddressKey(*ip, portOffset_);
    } else {
        return sequence_.lockRefused("cannot lock " + a.address + ": not an IPv4 address");
    }
    const LockAttempt got = locks_.take(key, module);
    return got.taken ? sequence_.lockTaken() : sequence_.lockRefused(got.refusal);
}

void ConfigRunner::openConnection(const std::string& address)
{
    closeConnection();
    // Half a frame left from the previous connection would otherwise be joined to the first bytes
    // of this one.
    reassembler_.reset();
    socket_ = new QTcpSocket(this);
    QTcpSocket* socket = socket_;
    // Each handler captures its own socket and compares it with socket_, so a late signal from a
    // replaced connection does not reach the sequence.
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket != socket_)
            return;
        // Each request waits for its answer: small frames go out at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        carry(sequence_.connected());
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket != socket_)
            return;
        const QByteArray bytes = socket->readAll();
        // TCP keeps no frame borders: one read may hold part of a frame or several, and the
        // sequence is called once per complete frame.
        reassembler_.feed(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())),
            [this](const protocol::Frame& f) { carry(sequence_.frame(f)); });
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket != socket_)
            return;
        const std::string why = socket->error() == QAbstractSocket::RemoteHostClosedError
            ? "the module closed the connection"
            : socket->errorString().toStdString();
        carry(sequence_.connectionLost(why));
    });
    socket->connectToHost(QHostAddress(QString::fromStdString(address)),
        static_cast<quint16>(kControlPort + portOffset_));
}

void ConfigRunner::closeConnection()
{
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr; // its events from now on are not the sequence's
    socket->disconnectFromHost();
    // Deletion is deferred in both branches because this can run inside one of the socket's own
    // signals. A socket still closing lives on until it is disconnected.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void ConfigRunner::sendDatagram(const std::string& address, const ByteBuffer& bytes)
{
    // The socket is made on first use and kept for later probes, so a slow answer to an earlier
    // one can still arrive. Port 0 lets the system pick a free port. Binding to IPv4 makes the
    // sender print as a plain dotted address, the form the sequence compares.
    if (!udp_) {
        udp_ = new QUdpSocket(this);
        udp_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
        connect(udp_, &QUdpSocket::readyRead, this, &ConfigRunner::readDatagrams);
    }
    udp_->writeDatagram(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()),
        QHostAddress(QString::fromStdString(address)), static_cast<quint16>(kDiscoveryPort + portOffset_));
}

void ConfigRunner::readDatagrams()
{
    // Qt does not signal readyRead again while datagrams are left unread, so the queue is emptied
    // here.
    while (udp_ && udp_->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_->receiveDatagram();
        const QByteArray bytes = d.data();
        carry(sequence_.datagram(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                     static_cast<std::size_t>(bytes.size())),
            d.senderAddress().toString().toStdString()));
    }
}

} // namespace ruvo::moduleconfig
