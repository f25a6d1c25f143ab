#include "setbench/modulelink.h"

#include "protocol/requests.h"

#include <QTcpSocket>
#include <QUdpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <utility>

namespace ruvo::setbench {

using namespace ruvo::protocol;

namespace {

constexpr int kTypeProbeWaitMs = 1000;
constexpr int kTypeProbeMaxBytes = 200;

// Keep-alive probes notice a module that is gone (unplugged, switched off)
// within eight seconds even while nothing is sent, on every port, and so is
// data the module does not take. With a user time-out set, the kernel gives
// the connection up at the first probe that finds it exceeded.
void keepAlive(QTcpSocket* socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0)
        return;
    const int idleSeconds = 2, intervalSeconds = 2, probes = 3;
    const unsigned unackedMs = 8000;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unackedMs, sizeof unackedMs);
}

QHostAddress hostOf(const std::array<std::uint8_t, 4>& a)
{
    return QHostAddress((quint32(a[0]) << 24) | (quint32(a[1]) << 16) | (quint32(a[2]) << 8) | a[3]);
}

QByteArray bytesOf(const ByteBuffer& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

ModuleLink::ModuleLink(LinkTimes times, int portOffset, QObject* parent)
    : QObject(parent)
    , times_(times)
    , portOffset_(portOffset)
{
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &ModuleLink::onConnected);
    connect(socket_, &QTcpSocket::disconnected, this, &ModuleLink::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ModuleLink::onError);
    connect(socket_, &QTcpSocket::readyRead, this, &ModuleLink::onReadyRead);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &ModuleLink::onConnectTimeout);
    answerTimer_.setSingleShot(true);
    connect(&answerTimer_, &QTimer::timeout, this, &ModuleLink::answersLost);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &ModuleLink::idleCheck);
}

ModuleLink::~ModuleLink()
{
    // Leaving without the link's events: the socket goes with its parent.
    socket_->disconnect(this);
}

bool ModuleLink::isIdle() const { return socket_->state() == QAbstractSocket::UnconnectedState; }

bool ModuleLink::isConnected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

QHostAddress ModuleLink::peerAddress() const { return socket_->peerAddress(); }

bool ModuleLink::connectTo(const std::array<std::uint8_t, 4>& address, quint16 port)
{
    if (!isIdle())
        return false;
    established_ = false;
    connectedPort_ = port;
    // The address as the check read it, every field in decimal ("016" is 16).
    socket_->connectToHost(hostOf(address), static_cast<quint16>(port + portOffset_));
    connectTimer_.start(times_.connectTimeoutMs);
    return true;
}

void ModuleLink::close()
{
    if (isConnected())
        socket_->disconnectFromHost();
}

void ModuleLink::send(const QByteArray& bytes)
{
    if (!isConnected())
        return;
    socket_->write(bytes);
    if (connectedPort_ == kPortOfEntry[MainPort]) {
        answers_.requestSent();
        if (!answerTimer_.isActive())
            answerTimer_.start(times_.answerTimeoutMs);
        restartIdleWatch();
    }
}

void ModuleLink::typeProbe(const std::array<std::uint8_t, 4>& address)
{
    QUdpSocket udp;
    const ByteBuffer request = typeProbeRequest();
    udp.writeDatagram(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()), hostOf(address),
        static_cast<quint16>(kDiscoveryPort + portOffset_));
    emit probeSent(bytesOf(request));
    if (!udp.waitForReadyRead(kTypeProbeWaitMs) || !udp.hasPendingDatagrams())
        return;
    QByteArray answer(kTypeProbeMaxBytes, Qt::Uninitialized);
    const qint64 got = udp.readDatagram(answer.data(), answer.size());
    if (got > 0)
        feedMainPort(ByteView(reinterpret_cast<const std::uint8_t*>(answer.constData()), static_cast<std::size_t>(got)));
}

// ---- connection events

void ModuleLink::onConnected()
{
    connectTimer_.stop();
    established_ = true;
    keepAlive(socket_);
    answers_.reset();
    // A frame cut off with the last connection (or the type probe's half
    // answer) would shift every frame of this one: start on a frame boundary.
    reassembler_.reset();
    restartIdleWatch();
    emit connected();
}

void ModuleLink::onDisconnected()
{
    connectTimer_.stop();
    answerTimer_.stop();
    idleTimer_.stop();
    answers_.reset();
    established_ = false;
    emit disconnected(std::exchange(failed_, false));
}

void ModuleLink::onError()
{
    // The module closing its end is an ordinary disconnect, which follows.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    connectTimer_.stop();
    answerTimer_.stop();
    idleTimer_.stop();
    emit errorOccurred();
    if (established_) {
        // The disconnect event runs first and keeps saying why (a lost link,
        // refused data), instead of an ordinary close.
        failed_ = true;
        socket_->abort();
    } else {
        socket_->abort();
        emit connectFailed();
    }
}

void ModuleLink::onConnectTimeout()
{
    if (isConnected())
        return;
    socket_->abort();
    emit connectTimedOut();
}

void ModuleLink::onReadyRead()
{
    const QByteArray bytes = socket_->readAll();
    if (mainPortChosen_)
        feedMainPort(
            ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    else
        emit bytesArrived(bytes);
    watchAnswers(mainPortChosen_);
}

void ModuleLink::feedMainPort(ByteView bytes)
{
    reassembler_.feed(bytes, [this](const Frame& frame) {
        // An idle check's answer only shows that the module is alive: nothing
        // the person edits is touched by it.
        if (answers_.frameArrived() && frame.function == fn::ReadAnswer)
            return;
        emit frameArrived(frame);
    });
}

// ---- the answers the main port owes

bool ModuleLink::onMainPort() const { return connectedPort_ == kPortOfEntry[MainPort] && isConnected(); }

void ModuleLink::watchAnswers(bool cutIntoFrames)
{
    if (!onMainPort())
        return;
    if (!cutIntoFrames)
        answers_.bytesArrivedUncut();
    // The module is alive: what it still owes gets the whole bound again.
    if (answers_.waiting())
        answerTimer_.start(times_.answerTimeoutMs);
    else
        answerTimer_.stop();
    restartIdleWatch();
}

void ModuleLink::restartIdleWatch()
{
    if (onMainPort())
        idleTimer_.start(times_.idleCheckMs);
}

void ModuleLink::idleCheck()
{
    if (!onMainPort())
        return;
    // An answer still owed has its own bound; while the port chooser shows
    // another port, the check's answer would land on that port's page.
    if (answers_.waiting() || !mainPortChosen_) {
        restartIdleWatch();
        return;
    }
    const ByteBuffer request = idleCheckRequest();
    socket_->write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
    answers_.requestSent(true);
    answerTimer_.start(times_.idleAnswerMs);
    emit idleChecked();
}

void ModuleLink::answersLost()
{
    if (!isConnected())
        return;
    // The module stopped answering (stopped, unplugged, its address taken):
    // the connection is given up, and the disconnect says why.
    failed_ = true;
    socket_->abort();
}

} // namespace ruvo::setbench
