#pragma once
// The socket layer: one UDP socket for port 7010, dispatching each datagram to
// the module whose address it was sent to, and for each module one TCP server
// per port on the module's own address. A module that restarts or flashes closes
// its servers, so connections to it are refused as by a real module that is not
// listening. Everything the modules do is in the core.
#include "options.h"
#include "sessions.h"
#include "virtual_module.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class QNetworkDatagram;
class QTimer;

namespace ruvo::vmod {

class Connection;

class ModuleServer : public QObject {
    Q_OBJECT
public:
    // Called with each address move so the addresses on the interfaces follow the modules.
    using MoveHandler = std::function<void(const AddressMove&)>;

    ModuleServer(const ProgramOptions& options, Clock clock, QObject* parent = nullptr);
    ~ModuleServer() override;

    // Binds every socket; false (with `error`) when one of them cannot be bound.
    bool start(QString& error);
    void setMoveHandler(MoveHandler handler) { onMove_ = std::move(handler); }

    std::size_t moduleCount() const { return modules_.size(); }
    // Guards the modules' state; the HTTP thread takes it too.
    std::mutex& stateMutex() { return mutex_; }
    // The module at `address`, or null; call with stateMutex() held.
    VirtualModule* moduleAt(const QHostAddress& address);

    void connectionEnded(Connection* connection);
    // Closes the servers of a module that went silent and opens them again when it is back;
    // call with stateMutex() held, before the connection that restarted it is closed.
    void listenAgainWhenAvailable(VirtualModule& module);
    // Logs, address moves and restarts that the last request caused; call with stateMutex() held.
    void afterRequest(VirtualModule& module, std::uint32_t restartsBefore);

private:
    void readDatagrams();
    void answerDatagram(const QNetworkDatagram& datagram);
    std::vector<VirtualModule*> recipients(const QNetworkDatagram& datagram);
    void acceptConnection(QTcpServer* server, VirtualModule* module, TcpService service);
    // The module's TCP servers: opened on its current address, closed while it is silent.
    bool openListeners(VirtualModule& module, QString& error);
    void closeListeners(VirtualModule& module);

    ProgramOptions options_;
    Clock clock_;
    std::mutex mutex_;
    std::deque<VirtualModule> modules_;
    QHash<quint32, VirtualModule*> byAddress_;
    QUdpSocket* udp_ = nullptr;
    std::unordered_map<VirtualModule*, std::vector<QTcpServer*>> listeners_;
    std::unordered_map<VirtualModule*, QTimer*> reopen_;
    QTimer* trim_ = nullptr;
    std::vector<Connection*> connections_;
    MoveHandler onMove_;
};

// One accepted connection: feeds its session and carries out the actions in order.
class Connection : public QObject {
    Q_OBJECT
public:
    Connection(ModuleServer& server, QTcpSocket* socket, VirtualModule& module, TcpService service);
    ~Connection() override;

    VirtualModule& module() { return module_; }
    void closeNow();

    // Most output a connection holds for a peer that does not read: past it the
    // connection stops reading until the peer has taken half of it.
    static constexpr qint64 kMaxBacklog = 256 * 1024;

private:
    void readBytes();
    void runActions();
    void restartIdleTimer();
    void written();
    qint64 backlog() const; // output not yet taken by the peer

    ModuleServer& server_;
    QTcpSocket* socket_;
    VirtualModule& module_;
    std::unique_ptr<Session> session_;
    std::deque<StreamAction> pending_;
    qint64 pendingBytes_ = 0; // bytes of the writes in pending_
    QTimer* idle_ = nullptr;
    bool waiting_ = false;
    bool closing_ = false;
    bool paused_ = false; // reading stopped until the peer takes its answers
    bool pausedOnce_ = false; // logged once per connection
};

void logLine(const std::string& line);

} // namespace ruvo::vmod
