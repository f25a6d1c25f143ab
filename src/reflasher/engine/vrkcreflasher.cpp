#include "vrkcreflasher.h"

#include "common/logging/reporter.h"
#include "common/network/blockinghttp.h"
#include "readbackget.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ruvo::reflasher {

VRKCReflasher::VRKCReflasher(UpgradeCallback callback, QObject* parent)
    : QObject(parent)
    , callback_(std::move(callback))
    , report_([](const std::string& text) { reportText(QString::fromStdString(text)); })
{
    connect(&prober_, &discovery::PresenceProber::finished, this,
        [this](bool present) { deliver([this, present] { return sequence_.onPresence(present); }); });
    stepTimer_.setSingleShot(true);
    deadline_.setSingleShot(true);
    comeBackTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { deliver([this] { return sequence_.onTimer(); }); });
    connect(&comeBackTimer_, &QTimer::timeout, this,
        [this] { deliver([this] { return sequence_.onComeBackBound(); }); });
    clock_.start();
    connect(&deadline_, &QTimer::timeout, this, [this] { deadlineTimerFired(); });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        // One small request, one answer: waiting to coalesce writes would only slow each block.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        deliver([this] { return sequence_.onConnected(); });
    });
    connect(&socket_, &QTcpSocket::disconnected, this,
        [this] { deliver([this] { return sequence_.onDisconnected(); }); });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        readBuffer_.resize(static_cast<std::size_t>(socket_.bytesAvailable()));
        readBuffer_.resize(static_cast<std::size_t>(std::max<qint64>(
            0, socket_.read(reinterpret_cast<char*>(readBuffer_.data()), static_cast<qint64>(readBuffer_.size())))));
        // Usually nothing is under way and the bytes are judged at once, from the
        // buffer kept for every read; a read that has to wait takes a copy.
        if (!dispatching_)
            deliver([this] { return sequence_.onBytesRead(readBuffer_); });
        else
            deliver([this, bytes = readBuffer_] { return sequence_.onBytesRead(bytes); });
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError) { deliver([this] { return sequence_.onConnectionError(); }); });
}

VRKCReflasher::~VRKCReflasher()
{
    socket_.disconnect(this);
    socket_.abort();
    if (readBack_)
        readBack_->disconnect(this);
}

void VRKCReflasher::setPortOffset(int offset)
{
    portOffset_ = offset;
    discovery::PresenceSettings settings = prober_.settings();
    settings.tcpPort = kControlPort + offset;
    prober_.setSettings(settings);
}

bool VRKCReflasher::startUpgrade(const std::string& ip, int i2cAddress, const LoadedImage* bin,
    const LoadedImage* bi2, const LoadedImage* web, bool batch)
{
    const UpgradeTarget target {ip, i2cAddress, bin, bi2, web, batch};
    EngineActions actions;
    const bool accepted = sequence_.startUpgrade(target, actions);
    // Called from a notification of this engine, the actions wait for the ones under way.
    deliver([actions = std::move(actions)] { return actions; });
    return accepted;
}

void VRKCReflasher::interrupt()
{
    deliver([this] { return sequence_.interrupt(); });
}

void VRKCReflasher::carryOutAll(const EngineActions& actions)
{
    for (const EngineAction& action : actions)
        carryOut(action);
}

void VRKCReflasher::carryOut(const EngineAction& action)
{
    using Kind = EngineAction::Kind;
    if (trace_)
        trace_(action);
    switch (action.kind) {
    case Kind::CheckPresence:
        checkPresence(action.text);
        break;
    case Kind::Connect:
        socket_.abort();
        socket_.connectToHost(QString::fromStdString(sequence_.target().ip),
            static_cast<quint16>(action.port + portOffset_));
        break;
    case Kind::Send:
        socket_.write(reinterpret_cast<const char*>(action.bytes.data()), static_cast<qint64>(action.bytes.size()));
        // Out now rather than on the next turn of the event loop: each block waits for its answer.
        socket_.flush();
        break;
    case Kind::Close:
        // A graceful close sends what is still queued (the last block) before the FIN.
        if (socket_.state() == QAbstractSocket::ConnectedState)
            socket_.disconnectFromHost();
        else
            socket_.abort();
        break;
    case Kind::StartWait:
        stepTimer_.start(action.ms);
        break;
    case Kind::StopWait:
        stepTimer_.stop();
        break;
    case Kind::ArmDeadline:
        armDeadline(action.ms);
        break;
    case Kind::CancelDeadline:
        deadlineAtMs_ = -1;
        break;
    case Kind::ArmComeBack:
        comeBackTimer_.start(action.ms);
        break;
    case Kind::CancelComeBack:
        comeBackTimer_.stop();
        break;
    case Kind::FetchReadBack:
        fetchReadBack();
        break;
    case Kind::AskQuestion: {
        const bool yes = question_ && question_(action.text, kDowngradeCaption);
        deliver([this, yes] { return sequence_.onQuestionAnswered(yes); });
        break;
    }
    case Kind::Report:
        report_(action.text);
        break;
    case Kind::Notify:
        if (callback_)
            callback_(action.event, action.percent, action.text);
        break;
    }
}

void VRKCReflasher::armDeadline(int ms)
{
    deadlineAtMs_ = clock_.elapsed() + ms;
    if (!deadline_.isActive() || deadlineAtMs_ < timerFiresAtMs_) {
        timerFiresAtMs_ = deadlineAtMs_;
        deadline_.start(ms);
    }
}

void VRKCReflasher::deadlineTimerFired()
{
    if (deadlineAtMs_ < 0)
        return;
    const qint64 left = deadlineAtMs_ - clock_.elapsed();
    if (left > 0) {
        timerFiresAtMs_ = deadlineAtMs_;
        deadline_.start(static_cast<int>(left));
        return;
    }
    deadlineAtMs_ = -1;
    deliver([this] { return sequence_.onDeadline(); });
}

void VRKCReflasher::checkPresence(const std::string& ip)
{
    if (!presence_) {
        prober_.probe(ip);
        return;
    }
    // The result comes on a later turn of the loop, as the prober's does, even
    // when the function answers at once: the caller of startUpgrade sees it after
    // the call returned.
    QPointer<VRKCReflasher> self(this);
    presence_(ip, [self](bool present) {
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [s = self.data(), present] {
            s->deliver([s, present] { return s->sequence_.onPresence(present); });
        }, Qt::QueuedConnection);
    });
}

void VRKCReflasher::fetchReadBack()
{
    if (readBack_)
        readBack_->disconnect(this);
    readBack_ = std::make_unique<QFutureWatcher<ReadBackResult>>();
    auto* watcher = readBack_.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const ReadBackResult result = watcher->result();
        deliver([this, result] { return sequence_.onReadBack(result); });
    });
    // The thread's own limits end a silent server; the sequence's deadline is the last word.
    const std::chrono::milliseconds perStep(5000);
    const LoadedImage* bin = sequence_.target().bin;
    watcher->setFuture(QtConcurrent::run(&httpThreadPool(), getReadBack, sequence_.target().ip, httpPort_,
        bin ? bin->bytes.size() : 0, perStep, std::chrono::milliseconds(sequence_.timeouts().readBackMs)));
}

} // namespace ruvo::reflasher
