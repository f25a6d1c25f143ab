#pragma once
// Setbench's one TCP connection to a module, without widgets: the connect and
// its bound, keep-alive, the main port's reassembly and the answers it owes,
// the harmless read that checks a quiet main-port connection, and the type
// probe of the web files port. The main window wires its signals to widgets.
#include "common/core/bytes.h"
#include "protocol/frame.h"
#include "protocol/reassembler.h"
#include "setbench/mainport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>

class QTcpSocket;

namespace ruvo::setbench {

// How long the link waits; SetbenchSettings gives the window's values.
struct LinkTimes {
    int connectTimeoutMs = 10000;
    int answerTimeoutMs = 10000;
    int idleCheckMs = 2000;
    int idleAnswerMs = 5000;
};

class ModuleLink : public QObject {
    Q_OBJECT
public:
    // `portOffset` shifts the module's ports (tries on 127.0.0.1).
    explicit ModuleLink(LinkTimes times = {}, int portOffset = 0, QObject* parent = nullptr);
    ~ModuleLink() override;

    void setTimes(const LinkTimes& times) { times_ = times; }
    // Whether the port chooser shows the main port: only then are the bytes read
    // cut into frames, and only then does a quiet connection get its check.
    void setMainPortChosen(bool chosen) { mainPortChosen_ = chosen; }

    // Starts a connection to the module's `port`; false while one is open or under way.
    bool connectTo(const std::array<std::uint8_t, 4>& address, quint16 port);
    // A graceful close of an open connection: bytes already sent still reach the module.
    void close();
    // No connection open, under way or closing.
    bool isIdle() const;
    bool isConnected() const;
    // The module port of the last connect, before any offset.
    quint16 port() const { return connectedPort_; }
    QHostAddress peerAddress() const;
    // Sends on an open connection; a main-port request is owed its answer.
    void send(const QByteArray& bytes);
    // The discovery port's type request, waited for a moment; its answer goes
    // through the main port's reassembly.
    void typeProbe(const std::array<std::uint8_t, 4>& address);

signals:
    void connected();
    // The connection ended; `failed`: by a failure (a lost link, refused data,
    // answers that did not come), not by a close.
    void disconnected(bool failed);
    // A socket error, told before the connection is given up.
    void errorOccurred();
    // The connect failed before a connection was made.
    void connectFailed();
    // The connect was neither made nor refused within its bound.
    void connectTimedOut();
    // A complete main-port frame, answers to idle checks aside.
    void frameArrived(const protocol::Frame& frame);
    // Bytes read while the chooser shows another port than the main port.
    void bytesArrived(const QByteArray& bytes);
    // The type probe's request went out.
    void probeSent(const QByteArray& bytes);
    // The harmless read of a quiet main-port connection went out.
    void idleChecked();

private:
    void onConnected();
    void onDisconnected();
    void onError();
    void onConnectTimeout();
    void onReadyRead();
    void feedMainPort(ByteView bytes);
    void answersLost();
    void watchAnswers(bool cutIntoFrames);
    bool onMainPort() const;
    void restartIdleWatch();
    void idleCheck();

    LinkTimes times_;
    int portOffset_;
    QTcpSocket* socket_ = nullptr;
    QTimer connectTimer_;
    bool established_ = false;
    quint16 connectedPort_ = 0;
    bool mainPortChosen_ = true;
    AnswerWatch answers_;
    QTimer answerTimer_;
    QTimer idleTimer_;
    // The connection ends by a failure: the disconnect says so.
    bool failed_ = false;
    protocol::Reassembler reassembler_;
};

} // namespace ruvo::setbench
