#pragma once
// The socket layer: one UDP socket for port 7010 and one TCP server per port,
// all on one address, dispatching each datagram or connection to the module
// whose address it was sent to. Everything the modules do is in the core.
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
    // Logs, address moves and restarts that the last request caused; call with stateMutex() held.
    void afterRequest(VirtualModule& module, std::uint32_t restartsBefore);

private:
    void readDatagrams();
    void answerDatagram(const QNetworkDatagram& datagram);
    std::vector<VirtualModule*> recipients(const QNetworkDatagram& datagram);
    void acceptConnection(QTcpServer* server, TcpService service);

    ProgramOptions options_;
    Clock clock_;
    std::mutex mutex_;
    std::deque<VirtualModule> modules_;
    QHash<quint32, VirtualModule*> byAddress_;
    QUdpSocket* udp_ = nullptr;
    std::vector<std::pair<QTcpServer*, TcpService>> servers_;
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

private:
    void readBytes();
    void runActions();
    void restartIdleTimer();

    ModuleServer& server_;
    QTcpSocket* socket_;
    VirtualModule& module_;
    std::unique_ptr<Session> session_;
    std::deque<StreamAction> pending_;
    QTimer* idle_ = nullptr;
    bool waiting_ = false;
    bool closing_ = false;
};

void logLine(const std::string& line);

} // namespace ruvo::vmod
