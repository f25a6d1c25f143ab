#pragma once
// Reads one module before the plan: type, versions, MAC address and name on
// the control port, the I2C device's type and version through the pass-through, and
// (with a web image) the files its web server serves. One short connection;
// everything on the event loop except the HTTP reads, which block in a pool thread.
#include "reading.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

template <typename T>
class QFutureWatcher;

namespace ruvo::fleet {

struct ProbeSettings {
    int portOffset = 0;
    int i2cAddress = -1;                          // -1: no I2C device to read
    const std::vector<WebEntry>* web = nullptr;  // null: no served files to compare
    int timeoutMs = 5000;                         // for the exchange on the control port
};

class ModuleProbe : public QObject {
    Q_OBJECT
public:
    ModuleProbe(std::string ip, ProbeSettings settings, QObject* parent = nullptr);
    ~ModuleProbe() override;

    void start();
    const ModuleReading& reading() const { return reading_; }

signals:
    void finished();

private:
    void onBytes();
    void handleFrame(std::uint16_t function, ByteView data);
    void fail(const std::string& text);
    void closeAndCompareWeb();
    void finish();

    ProbeSettings settings_;
    ModuleReading reading_;
    QTcpSocket socket_;
    QTimer timeout_;
    ByteBuffer pending_;
    enum class Stage { Identity, I2C, Web, Done } stage_ = Stage::Identity;
    std::unique_ptr<QFutureWatcher<bool>> web_;
};

} // namespace ruvo::fleet
