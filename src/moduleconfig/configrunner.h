#pragma once
// Carries out one ConfigSequence on the event loop: the TCP connection to the
// control port, the one timer, the UDP socket for the discovery requests to a moved
// module and the broadcast of the address change. Shared by ruvo-config and
// Setbench's export and import.
#include "common/runcontrol/modulelock.h"
#include "moduleconfig/configsequence.h"
#include "protocol/reassembler.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;
class QUdpSocket;

namespace ruvo::moduleconfig {

class ConfigRunner : public QObject {
    Q_OBJECT
public:
    // `portOffset` shifts the module's ports (tries on 127.0.0.1).
    ConfigRunner(ConfigJob job, int portOffset = 0, QObject* parent = nullptr);
    ~ConfigRunner() override;

    void start();
    const ConfigResult& result() const { return sequence_.result(); }
    bool finished() const { return sequence_.finished(); }

signals:
    // A line for the user (each difference, the confirmation, the move).
    void note(const QString& text);
    void done();

private:
    void carry(const SequenceActions& actions);
    void openConnection(const std::string& address);
    void closeConnection();
    void sendDatagram(const std::string& address, const ByteBuffer& bytes);
    void readDatagrams();
    SequenceActions lock(const SequenceAction& a);

    ConfigSequence sequence_;
    int portOffset_;
    QTcpSocket* socket_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    QTimer timer_;
    protocol::Reassembler reassembler_;
    ModuleLocks locks_; // held from the first Lock action to the end
};

} // namespace ruvo::moduleconfig
