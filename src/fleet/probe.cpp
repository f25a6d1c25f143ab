/*
 * Reads one module in stages driven by the event loop: identity, then the I2C device and the web
 * files if the settings ask for them. start() connects and sets the timer, the connected signal
 * sends the first request, onBytes cuts the answers into frames, and handleFrame moves to the next
 * stage. closeAndCompareWeb ends the control-port exchange and passes the file comparison to a
 * pool thread, whose result returns through a watcher. Both success and failure end in finish(),
 * and the reading is complete only once finished() is emitted.
 */
#include "probe.h"

#include "common/network/blockinghttp.h"
#include "protocol/frame.h"
#include "protocol/ports.h"
#include "reflasher/engine/i2cflash.h"
#include "reflasher/engine/upgradeaction.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace ruvo::fleet {

namespace {

// A module serves its few small files in well under a second; one that has not
// answered them all by then is upgraded as if they differed.
constexpr std::chrono::seconds kComparisonStep {5};
constexpr std::chrono::seconds kWholeComparison {20};

// Each file is read no further than its length in the image plus a margin: a
// longer answer differs, whatever it goes on to send.
bool compareServedFiles(const std::string& ip, int port, const std::vector<WebEntry>& entries)
{
    BoundedHttpClient client(ip, port, kComparisonStep, kWholeComparison);
    return servedFilesMatch(entries, [&client](const WebEntry& entry) -> std::optional<ByteBuffer> {
        BoundedAnswer answer = client.get(entry.path, {}, entry.content.size() + kHttpBodyMargin);
        // A failed, non-200 or overlong answer counts as no file, which makes the comparison false
        // and so lets the web image be sent.
        if (!answer.answered || answer.status != 200 || answer.overLong)
            return std::nullopt;
        return std::move(answer.body);
    });
}

} // namespace

ModuleProbe::ModuleProbe(std::string ip, ProbeSettings settings, QObject* parent)
    : QObject(parent)
    , settings_(settings)
{
    reading_.ip = std::move(ip);
    timeout_.setSingleShot(true);
    // The timer is started once, in start(), so connecting, the identity answer and the I2C answer
    // share one time limit. The stage tells which of them was still awaited.
    connect(&timeout_, &QTimer::timeout, this, [this] {
        const std::string port = std::to_string(kControlPort);
        fail(stage_ == Stage::I2C ? "Time-out: no answer from the I2C device through TCP port " + port
                                  : "Time-out: no answer from the module on TCP port " + port);
    });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        const ByteBuffer request = identityRequest();
        socket_.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { onBytes(); });
    // The module closing the connection also arrives here as an error, so a hang-up before the
    // answer fails at once and does not wait for the timer.
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (stage_ == Stage::Identity || stage_ == Stage::I2C)
            fail("Error of connection on TCP port " + std::to_string(kControlPort));
    });
}

ModuleProbe::~ModuleProbe()
{
    // Signals are cut first, so abort() cannot call back into an object being destroyed. A
    // comparison still running in the pool is not waited for; its result is simply no longer
    // received.
    socket_.disconnect(this);
    socket_.abort();
    if (web_)
        web_->disconnect(this);
}

void ModuleProbe::start()
{
    timeout_.start(settings_.timeoutMs);
    socket_.connectToHost(QString::fromStdString(reading_.ip),
        static_cast<quint16>(kControlPort + settings_.portOffset));
}

void ModuleProbe::onBytes()
{
    const QByteArray bytes = socket_.readAll();
    // One read may bring part of a frame or several frames, so bytes are collected until a frame
    // is whole.
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // Answers are cut by their length field; a frame whose checksum is wrong is dropped.
    while (pending_.size() >= protocol::kHeaderSize && stage_ != Stage::Done && stage_ != Stage::Web) {
        // The data length stands in bytes 4 and 5, high byte first: 0x01 and 0x04 give 260. The
        // overhead is added to get the whole frame, and an incomplete one waits for the next read.
        const std::size_t length = (std::size_t(pending_[4]) << 8) | pending_[5];
        const std::size_t total = length + protocol::kFrameOverhead;
        if (pending_.size() < total)
            return;
        const auto frame = protocol::parseFrame(ByteView(pending_.data(), total));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
        if (frame)
            handleFrame(frame->function, frame->data);
    }
}

void ModuleProbe::handleFrame(std::uint16_t function, ByteView data)
{
    if (stage_ == Stage::Identity && function == protocol::fn::ReadAnswer) {
        if (!applyIdentityAnswer(reading_, data)) {
            fail(reading_.error);
            return;
        }
        if (settings_.i2cAddress < 0) {
            closeAndCompareWeb();
            return;
        }
        stage_ = Stage::I2C;
        const ByteBuffer request
            = reflasher::i2cflash::readTypeVersionRequest(static_cast<std::uint8_t>(settings_.i2cAddress));
        socket_.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
        return;
    }
    if (stage_ == Stage::I2C) {
        applyI2CAnswer(reading_, function, data);
        // A frame that is no I2C answer sets neither field, so the probe stays in this stage and
        // the timer keeps running.
        if (reading_.i2c || !reading_.i2cError.empty())
            closeAndCompareWeb();
    }
}

void ModuleProbe::fail(const std::string& text)
{
    if (stage_ == Stage::Done)
        return;
    if (stage_ == Stage::I2C) {
        // The module itself was read; only its I2C device stays unknown.
        reading_.i2cError = text;
        closeAndCompareWeb();
        return;
    }
    reading_.reached = false;
    reading_.error = text;
    finish();
}

void ModuleProbe::closeAndCompareWeb()
{
    // The timer stops because its limit does not cover the web comparison. The signals are cut
    // before the connection closes, so that closing is not reported as an error.
    timeout_.stop();
    socket_.disconnect(this);
    socket_.disconnectFromHost();
    if (!settings_.web) {
        finish();
        return;
    }
    stage_ = Stage::Web;
    web_ = std::make_unique<QFutureWatcher<bool>>();
    // Connected before setFuture, so that a comparison that ends at once is not missed.
    connect(web_.get(), &QFutureWatcherBase::finished, this, [this] {
        reading_.webCurrent = web_->result();
        finish();
    });
    // QtConcurrent::run copies its arguments, the entries included, so the pool thread uses no
    // member of the probe and may outlast it.
    web_->setFuture(QtConcurrent::run(&httpThreadPool(), compareServedFiles, reading_.ip, 80 + settings_.portOffset,
        *settings_.web));
}

void ModuleProbe::finish()
{
    // The stage is set to Done before anything else happens, so finished() is emitted at most
    // once.
    if (stage_ == Stage::Done)
        return;
    stage_ = Stage::Done;
    timeout_.stop();
    socket_.disconnect(this);
    socket_.abort();
    emit finished();
}

} // namespace ruvo::fleet
