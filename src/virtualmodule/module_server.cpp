/*
 * Connects the virtual modules to the network through one shared UDP socket and up to three TCP
 * listeners per module. A datagram is matched to its modules by destination address and answered
 * directly; TCP bytes pass through a Connection to its session, whose actions are queued and
 * carried out in order. After either kind of request, afterRequest() applies what the module did
 * to itself: an address move, log lines, a restart. Requests are handled under the mutex that the
 * HTTP threads also take, and afterRequest() expects its caller to hold it.
 */
#include "module_server.h"

#include "common/network/datagram.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>

#include <malloc.h>

namespace ruvo::vmod {

namespace {

quint32 toKey(const Ip4& ip)
{
    return readBe32(ip, 0);
}

std::optional<quint32> ipv4Of(const QHostAddress& a)
{
    // An IPv4-mapped IPv6 address converts as well; other IPv6 addresses give nothing.
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

bool inSubnet(quint32 address, quint32 network, quint32 mask)
{
    // The network side is masked too, so an interface's own address can be passed as the network.
    return (address & mask) == (network & mask);
}

// Answers leave from the module's own address, although the socket listens on all.
bool sendFrom(int fd, quint32 from, quint32 to, quint16 port, const ByteBuffer& bytes)
{
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr.s_addr = htonl(to);
    DatagramSource source;
    source.address.s_addr = htonl(from);
    return sendDatagramFrom(fd, source, destination, bytes) == ssize_t(bytes.size());
}

} // namespace

// The time is UTC. Each line is flushed so that a reader behind a pipe sees it at once.
void logLine(const std::string& line)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm {};
    gmtime_r(&t, &tm);
    std::printf("%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms), line.c_str());
    std::fflush(stdout);
}

ModuleServer::ModuleServer(const ProgramOptions& options, Clock clock, QObject* parent)
    : QObject(parent)
    , options_(options)
    , clock_(std::move(clock))
{
    for (const auto& config : options_.modules) {
        // The address index, the listener and timer maps and the connections keep pointers to
        // these elements, so they must stay where they are for the server's lifetime. If two
        // modules share an address, the later one takes the index entry.
        modules_.emplace_back(config, clock_);
        byAddress_.insert(toKey(config.ip), &modules_.back());
    }
}

ModuleServer::~ModuleServer()
{
    // Connections have no QObject parent, so they are deleted here, while the modules their
    // destructors report to still exist.
    for (Connection* c : connections_)
        delete c;
}

bool ModuleServer::start(QString& error)
{
    const QHostAddress bindAddress(QString::fromStdString(options_.bindAddress));
    udp_ = new QUdpSocket(this);
    if (!udp_->bind(bindAddress, options_.ports.udp)) {
        error = QStringLiteral("UDP port %1: %2").arg(options_.ports.udp).arg(udp_->errorString());
        return false;
    }
    connect(udp_, &QUdpSocket::readyRead, this, &ModuleServer::readDatagrams);
    for (auto& m : modules_) {
        if (!openListeners(m, error))
            return false;
    }
    return true;
}

namespace {

// A listening socket on one address; IP_FREEBIND lets it be bound before the address
// is on an interface (the address manager adds it, or the module moved there).
int listeningSocket(quint32 address, std::uint16_t port, QString& error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_FREEBIND, &on, sizeof on);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 1000) != 0) {
        // The error text is taken before close(), which may change errno.
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool ModuleServer::openListeners(VirtualModule& module, QString& error)
{
    // Makes a repeated call replace the listeners instead of adding to them, and drops those on an
    // old address after a move.
    closeListeners(module);
    const quint32 address = toKey(module.address());
    // With a listen address of its own, only a module at that address is reachable over TCP.
    const auto bind = ipv4Of(QHostAddress(QString::fromStdString(options_.bindAddress)));
    if (bind && *bind != 0 && *bind != address)
        return true;
    const std::pair<std::uint16_t, TcpService> services[] = {
        { options_.ports.control, TcpService::Control },
        { options_.ports.flash, TcpService::Flash },
        { options_.ports.uart, TcpService::Uart },
    };
    auto& servers = listeners_[&module];
    for (const auto& [port, service] : services) {
        QString why;
        const int fd = listeningSocket(address, port, why);
        auto* server = fd >= 0 ? new QTcpServer(this) : nullptr;
        // The server owns the descriptor only once this call succeeds. On failure it must be
        // closed by hand, and the reason read before the server is deleted.
        if (!server || !server->setSocketDescriptor(fd)) {
            if (server) {
                why = server->errorString();
                delete server;
                ::close(fd);
            }
            error = QStringLiteral("TCP port %1 on %2: %3")
                        .arg(port)
                        .arg(QString::fromStdString(ipText(module.address())))
                        .arg(why);
            closeListeners(module);
            return false;
        }
        server->setMaxPendingConnections(1000);
        // The handler outlives this call and the loop, so it captures a pointer and a copy of the
        // service.
        VirtualModule* m = &module;
        const TcpService s = service;
        connect(server, &QTcpServer::newConnection, this, [this, server, m, s] { acceptConnection(server, m, s); });
        servers.push_back(server);
    }
    return true;
}

void ModuleServer::closeListeners(VirtualModule& module)
{
    const auto it = listeners_.find(&module);
    if (it == listeners_.end())
        return;
    for (QTcpServer* server : it->second) {
        // Connections still waiting in the backlog are reset with the socket.
        server->close();
        server->deleteLater();
    }
    listeners_.erase(it);
}

void ModuleServer::listenAgainWhenAvailable(VirtualModule& module)
{
    closeListeners(module);
    // Each module has one timer, made on first use and then reused; the reference stores the new
    // timer in the map.
    QTimer*& timer = reopen_[&module];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        VirtualModule* m = &module;
        connect(timer, &QTimer::timeout, this, [this, m] {
            std::lock_guard lock(mutex_);
            if (!m->available()) {
                // The module may have restarted again while the timer ran, so the wait begins anew
                // with the time that is left.
                reopen_[m]->start(int(m->silentForMs()) + 1);
                return;
            }
            QString error;
            if (!openListeners(*m, error))
                logLine("module " + ipText(m->address()) + ": cannot listen again: " + error.toStdString());
        });
    }
    // One millisecond extra lets a silence of 3000 ms end before the check at 3001. Starting a
    // running timer replaces its old deadline.
    timer->start(int(module.silentForMs()) + 1);
}

VirtualModule* ModuleServer::moduleAt(const QHostAddress& address)
{
    const auto v = ipv4Of(address);
    if (!v)
        return nullptr;
    // Addresses without a module give null. The index changes when a module moves, so callers on
    // other threads need the mutex.
    return byAddress_.value(*v, nullptr);
}

// A datagram sent to a module's own address reaches that module; a broadcast
// reaches every module on the link it arrived on (whose address lies in a subnet
// of the receiving interface).
std::vector<VirtualModule*> ModuleServer::recipients(const QNetworkDatagram& datagram)
{
    if (VirtualModule* m = moduleAt(datagram.destinationAddress()))
        return { m };
    // Without a known receiving interface this list stays empty, and a broadcast then reaches no
    // module.
    std::vector<std::pair<quint32, quint32>> subnets;
    const QNetworkInterface ifc = QNetworkInterface::interfaceFromIndex(datagram.interfaceIndex());
    for (const QNetworkAddressEntry& e : ifc.addressEntries()) {
        const auto ip = ipv4Of(e.ip());
        const auto mask = ipv4Of(e.netmask());
        if (ip && mask)
            subnets.emplace_back(*ip, *mask);
    }
    const auto dest = ipv4Of(datagram.destinationAddress());
    std::vector<VirtualModule*> out;
    for (auto& m : modules_) {
        const quint32 a = toKey(m.address());
        const quint32 mask = toKey(m.mask());
        const bool broadcastForIt = dest && (*dest == 0xFFFFFFFFu || *dest == ((a & mask) | ~mask));
        if (!broadcastForIt)
            continue;
        for (const auto& [net, netMask] : subnets) {
            if (inSubnet(a, net, netMask)) {
                out.push_back(&m);
                // One match is enough; an interface with several fitting addresses would otherwise
                // list the module twice and make it answer twice.
                break;
            }
        }
    }
    return out;
}

void ModuleServer::readDatagrams()
{
    // Drains the socket, because readyRead is not emitted again while a datagram is left waiting.
    // The 70000-byte limit is above the largest UDP payload, so nothing is cut.
    while (udp_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_->receiveDatagram(70000);
        if (datagram.isValid())
            answerDatagram(datagram);
    }
}

void ModuleServer::answerDatagram(const QNetworkDatagram& datagram)
{
    const QByteArray payload = datagram.data();
    // Only a view into payload, which must therefore live until the modules have handled it.
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size()));
    const auto peer = ipv4Of(datagram.senderAddress());
    if (!peer)
        return;
    const quint16 peerPort = static_cast<quint16>(datagram.senderPort());
    const int fd = int(udp_->socketDescriptor());
    std::lock_guard lock(mutex_);
    for (VirtualModule* m : recipients(datagram)) {
        // Taken before the request so that afterRequest() can tell whether this request caused a
        // restart.
        const std::uint32_t restarts = m->restartCount();
        const OutDatagrams answers = m->handleDatagram(bytes);
        // Read once after the request; a delayed answer captures it and keeps this sender even if
        // the module moves before the answer is due.
        const quint32 from = toKey(m->address());
        for (const OutDatagram& d : answers) {
            if (d.delayMs > 0) {
                // The bytes are copied because the answers are gone when the timer fires. With
                // udp_ as context, a destroyed socket cancels the send, so the descriptor is not
                // used after its owner.
                QTimer::singleShot(d.delayMs, udp_, [fd, from, to = *peer, peerPort, b = d.bytes] {
                    sendFrom(fd, from, to, peerPort, b);
                });
            } else {
                sendFrom(fd, from, *peer, peerPort, d.bytes);
            }
        }
        // Comes after the immediate answers, as it may move the module or close its listeners. The
        // loop runs over its own list, so changes to the address index do not disturb it.
        afterRequest(*m, restarts);
    }
}

void ModuleServer::acceptConnection(QTcpServer* server, VirtualModule* m, TcpService service)
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        std::lock_guard lock(mutex_);
        const std::string where = socket->localAddress().toString().toStdString() + " port "
            + std::to_string(socket->localPort());
        if (!m->available()) {
            // Accepted just before the module went silent: it is gone with the restart.
            logLine("connection to " + where + " reset: the module is restarting");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        logLine("module " + where + ": connection from " + socket->peerAddress().toString().toStdString());
        connections_.push_back(new Connection(*this, socket, *m, service));
    }
}

void ModuleServer::connectionEnded(Connection* connection)
{
    std::erase(connections_, connection);
    // Deletion is deferred because this is often called from within the connection's own methods
    // or its socket's signal.
    connection->deleteLater();
    // Once connections stop ending, what they held goes back to the system, not only to the heap.
    if (!trim_) {
        trim_ = new QTimer(this);
        trim_->setSingleShot(true);
        connect(trim_, &QTimer::timeout, this, [] { malloc_trim(0); });
    }
    // Each ending pushes the trim back by 200 ms, so a burst of closing connections costs one
    // malloc_trim instead of one each.
    trim_->start(200);
}

void ModuleServer::afterRequest(VirtualModule& module, std::uint32_t restartsBefore)
{
    const std::string prefix = "module " + ipText(module.address()) + ": ";
    // The index is updated first, so that lookups by the new address work before the listeners are
    // reopened.
    const auto move = module.takeAddressMove();
    if (move) {
        byAddress_.remove(toKey(move->from));
        byAddress_.insert(toKey(move->to), &module);
        if (onMove_)
            onMove_(*move);
    }
    for (const std::string& line : module.takeLog())
        logLine(prefix + line);
    // A restart and a move together need only this branch: openListeners() reads the address when
    // the timer fires, so it already uses the new one.
    if (!module.available()) {
        // Silent after a restart: nothing listens until it is back (on its new address, if it moved).
        listenAgainWhenAvailable(module);
    } else if (move) {
        QString error;
        if (!openListeners(module, error))
            logLine(prefix + "cannot listen on the new address: " + error.toStdString());
    }
    // closeNow() removes the connection from connections_, so the loop walks a copy. The pointers
    // in it stay valid because deletion is deferred.
    if (module.restartCount() != restartsBefore) {
        // A restart drops every connection of the module.
        const auto all = connections_;
        for (Connection* c : all)
            if (&c->module() == &module)
                c->closeNow();
    }
}

// ---- Connection ----

Connection::Connection(ModuleServer& server, QTcpSocket* socket, VirtualModule& module, TcpService service)
    : server_(server)
    , socket_(socket)
    , module_(module)
    , session_(makeSession(service, module))
{
    // The socket starts as a child of its QTcpServer and would be deleted with it when the
    // listeners close; from here it lives as long as the connection.
    socket_->setParent(this);
    // Unread input stays in the kernel past this, so the sender is slowed by TCP itself.
    socket_->setReadBufferSize(64 * 1024);
    // Paired with connectionClosed() in the destructor, which keeps the module's count balanced.
    module_.connectionOpened();
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::readBytes);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::written);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { server_.connectionEnded(this); });
    // The module's TCP time-out closes a connection that stays silent that long.
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    connect(idle_, &QTimer::timeout, this, [this] {
        logLine("module " + ipText(module_.address()) + ": idle connection closed after its TCP time-out");
        // Queued answers are dropped, but disconnectFromHost() still sends what was already
        // written to the socket.
        closing_ = true;
        pending_.clear();
        pendingBytes_ = 0;
        socket_->disconnectFromHost();
    });
    restartIdleTimer();
}

void Connection::restartIdleTimer()
{
    // Read anew after each input, so a changed setting applies from the next one. A value of 5
    // allows 5000 ms, and 0 turns the time-out off. Only input restarts it, not answers going out.
    const int seconds = module_.tcpTimeout();
    if (seconds > 0)
        idle_->start(seconds * 1000);
    else
        idle_->stop();
}

Connection::~Connection()
{
    module_.connectionClosed();
}

qint64 Connection::backlog() const
{
    // Counts both what the socket has not sent yet and what still waits in the queue, for example
    // behind a delay.
    return socket_->bytesToWrite() + pendingBytes_;
}

void Connection::written()
{
    // Resuming only at half the limit avoids switching on and off with every write. readBytes() is
    // called directly because input that is already buffered raises no new readyRead.
    if (paused_ && backlog() <= kMaxBacklog / 2) {
        paused_ = false;
        readBytes();
    }
}

void Connection::closeNow()
{
    // A connection that is already closing ends through its socket's disconnected signal instead.
    if (closing_)
        return;
    closing_ = true;
    pending_.clear();
    pendingBytes_ = 0;
    // Must precede abort(), whose disconnected signal would otherwise call connectionEnded() a
    // second time.
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    server_.connectionEnded(this);
}

void Connection::readBytes()
{
    constexpr qint64 kChunk = 16 * 1024;
    while (!closing_ && socket_->bytesAvailable() > 0) {
        // Checked before each chunk, so one chunk's answers may take the backlog past the limit,
        // but nothing more is read after that.
        if (backlog() >= kMaxBacklog) {
            // The peer is not reading its answers: leave the rest unread until it does.
            if (!pausedOnce_)
                logLine("module " + ipText(module_.address()) + ": the peer does not read its answers; reading paused");
            pausedOnce_ = true;
            paused_ = true;
            return;
        }
        const QByteArray bytes = socket_->read(kChunk);
        // Held for one chunk of at most 16 KiB at a time, which lets the HTTP threads in between
        // chunks.
        std::lock_guard lock(server_.stateMutex());
        const std::uint32_t restarts = module_.restartCount();
        const StreamActions actions = session_->feed(
            ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        // A module that went silent stops listening before its peer sees the connection end.
        if (module_.restartCount() != restarts)
            server_.listenAgainWhenAvailable(module_);
        for (const StreamAction& a : actions) {
            // New actions go behind those still waiting, so answers keep their order across a
            // delay. pendingBytes_ must change with every push and pop, or backlog() would pause
            // at the wrong point.
            pendingBytes_ += qint64(a.bytes.size());
            pending_.push_back(a);
        }
        runActions();
        restartIdleTimer();
        // This may close the very connection being read. The object survives until control returns
        // to the event loop, and closing_ then ends the loop.
        server_.afterRequest(module_, restarts);
    }
    if (closing_)
        socket_->readAll(); // discarded
}

void Connection::runActions()
{
    // A running delay holds back everything behind it; calls made meanwhile return at once, and
    // the timer picks the queue up again.
    while (!waiting_ && !closing_ && !pending_.empty()) {
        StreamAction a = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= qint64(a.bytes.size());
        switch (a.kind) {
        case StreamAction::Kind::Write:
            socket_->write(reinterpret_cast<const char*>(a.bytes.data()), qint64(a.bytes.size()));
            // Hands the bytes to the system now, so that two Write actions in a row are not merged
            // in the socket's buffer.
            socket_->flush();
            break;
        case StreamAction::Kind::Delay:
            waiting_ = true;
            // The timer is bound to this connection and dies with it. It continues without the
            // mutex, since the queue holds finished bytes and the module is not consulted.
            QTimer::singleShot(a.delayMs, this, [this] {
                waiting_ = false;
                runActions();
            });
            break;
        case StreamAction::Kind::Close:
            // Actions queued after a Close are discarded, while bytes written before it still go
            // out.
            closing_ = true;
            pending_.clear();
            pendingBytes_ = 0;
            socket_->disconnectFromHost();
            break;
        }
    }
}

} // namespace ruvo::vmod
