// Upload rate of a 60 KiB web image through the upgrade engine against a minimal
// stop-and-wait client, both against the same virtual module on 127.0.0.1 (no
// root needed) in one run. Prints blocks per second and the slowest block of
// each, and the ratio engine / client. Asserts nothing.
#include "benchoptions.h"
#include "protocol/frame.h"
#include "reflasher/engine/vrkcreflasher.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ruvo;
using namespace ruvo::reflasher;
using Clock = std::chrono::steady_clock;

namespace {

// Added to the flash port by all three uploaders and handed to the module as --port-offset, so it
// has to be the same value in every place.
constexpr int kPortOffset = 21000;
// An odd number gives the median a true middle: the 8th of 15 sorted values, at index 7.
constexpr int kRounds = 15;

// All zeros stands for a run that failed before its first block; main() still adds such a run to
// the medians.
struct Figures {
    std::size_t blocks = 0;
    double seconds = 0;
    double slowestMs = 0;
    // `seconds` is zero without blocks and negative when the end was not recorded (a default time
    // point lies before the sends); both give a rate of 0.
    double blocksPerSecond() const { return seconds > 0 ? static_cast<double>(blocks) / seconds : 0; }
};

// From the times each block went out and the time the last answer came.
Figures figuresOf(const std::vector<Clock::time_point>& sends, Clock::time_point end)
{
    // Sends at 0, 2 and 7 ms with an end at 10 ms give 3 blocks in 0.010 s, so 300 blocks/s, and a
    // slowest block of 5 ms.
    Figures f;
    if (sends.empty())
        return f;
    f.blocks = sends.size();
    f.seconds = std::chrono::duration<double>(end - sends.front()).count();
    for (std::size_t i = 0; i < sends.size(); ++i) {
        // A block lasts until the next one goes out, so the wait for its answer and the uploader's
        // own work in between both count. The last one lasts until `end`.
        const auto next = i + 1 < sends.size() ? sends[i + 1] : end;
        f.slowestMs = std::max(f.slowestMs, std::chrono::duration<double, std::milli>(next - sends[i]).count());
    }
    return f;
}

LoadedImage webImage()
{
    CWWWFile file;
    file.fileName = "data.bin";
    file.content.resize(60 * 1024 - 32);
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats, and
    // neighbouring 64-byte blocks differ.
    for (std::size_t i = 0; i < file.content.size(); ++i)
        file.content[i] = static_cast<std::uint8_t>(i * 31);
    file.length = static_cast<std::int32_t>(file.content.size());
    LoadedImage image;
    buildWebImage(std::span(&file, 1), WebLayout::Standard, image.bytes);
    image.fileName = "bench.web";
    return image;
}

Figures runEngine(QCoreApplication& app, const LoadedImage& image)
{
    // Both are declared before the engine because its callbacks refer to them: the engine is
    // destroyed first.
    std::vector<Clock::time_point> sends;
    Clock::time_point end {};
    VRKCReflasher engine(
        [&](UpgradeEvent kind, int, const std::string& text) {
            // Compared letter for letter with the engine's message: if the texts differ, `end`
            // keeps its default and the rate comes out as 0. Taking the time here leaves out what
            // the engine does between this message and its last event.
            if (kind == UpgradeEvent::Message && text == "Web file uploaded succesfully.")
                end = Clock::now();
            if (kind == UpgradeEvent::Succeeded || kind == UpgradeEvent::Failed)
                app.quit();
        });
    // Reports the module as present at once, so no time goes into a probe.
    engine.setPresenceFunction([](const std::string&, const auto& done) { done(true); });
    engine.setPortOffset(kPortOffset);
    engine.setReportFunction([](const std::string& text) { std::fprintf(stderr, "engine: %s\n", text.c_str()); });
    engine.setTraceFunction([&](const EngineAction& a) {
        // The frame size is what marks a block; sends of another size are not counted.
        if (a.kind == EngineAction::Kind::Send && a.bytes.size() == kBlockFrameSize)
            sends.push_back(Clock::now());
    });
    // A refused start returns before exec(), which ends only when an event calls quit().
    if (!engine.startUpgrade("127.0.0.1", -1, nullptr, nullptr, &image, true))
        return {};
    app.exec();
    return figuresOf(sends, end);
}

// Reads one whole answer and drops its contents; false when the connection closes or fails. The
// 6-byte header holds the big-endian payload length at offset 4, and 2 more bytes follow the
// payload: a length of 3 leaves 5 bytes to read, 11 in all.
bool readFrame(int fd)
{
    std::uint8_t header[6];
    std::size_t got = 0;
    // TCP may deliver the header in pieces, so one read() is not enough.
    while (got < sizeof header) {
        const ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    std::size_t rest = readBe16(ByteView(header, 6), 4) + 2u;
    std::uint8_t buf[512];
    while (rest > 0) {
        // Asking for at most `rest` bytes keeps the read out of the next answer; a longer payload
        // is taken in steps of up to 512.
        const ssize_t n = ::read(fd, buf, std::min(rest, sizeof buf));
        if (n <= 0)
            return false;
        rest -= static_cast<std::size_t>(n);
    }
    return true;
}

// The same exchange on a QTcpSocket in the same event loop as the engine: erase,
// then one block per answer, with nothing else in between. What the engine costs
// beyond this is its own.
Figures runMinimalQtClient(QCoreApplication& app, const LoadedImage& image)
{
    QTcpSocket socket;
    std::vector<Clock::time_point> sends;
    Clock::time_point end {};
    // Rounds up: with 64-byte blocks, 130 bytes give (130 + 63) / 64 = 3.
    const std::size_t blocks = (image.bytes.size() + kUploadBlockSize - 1) / kUploadBlockSize;
    std::size_t next = 0;
    // Bytes received but not yet used: one readyRead can bring part of an answer or several at
    // once.
    ByteBuffer pending;
    const auto sendBytes = [&socket](const ByteBuffer& b) {
        socket.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
        // Hands the bytes to the system now instead of when the event loop next runs.
        socket.flush();
    };
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        // Turns off Nagle's algorithm, which could hold back a small frame until earlier data is
        // acknowledged.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sendBytes(eraseRequest());
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = socket.readAll();
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        // The length sits in bytes 4 and 5, so six bytes must be there before it is read; the
        // order of the two tests matters.
        while (pending.size() >= 6 && pending.size() >= 8u + readBe16(pending, 4)) {
            pending.erase(pending.begin(), pending.begin() + 8 + readBe16(pending, 4));
            // The first answer belongs to the erase and releases block 0, so n blocks need n + 1
            // answers. When the last one arrives, `next` already equals `blocks`.
            if (next == blocks) {
                end = Clock::now();
                socket.disconnectFromHost();
                app.quit();
                return;
            }
            // Stamped before the frame is built, so building and sending it count towards this
            // block.
            sends.push_back(Clock::now());
            sendBytes(blockFrame(image.bytes, next++));
        }
    });
    // Without this a refused or broken connection would leave exec() waiting; `end` stays unset
    // and the rate is 0.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { app.quit(); });
    socket.connectToHost("127.0.0.1", static_cast<quint16>(kFlashPort + kPortOffset));
    app.exec();
    return figuresOf(sends, end);
}

// Erase, then one block per answer, on a plain blocking socket.
Figures runMinimalClient(const LoadedImage& image)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(kFlashPort + kPortOffset));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<Clock::time_point> sends;
    Figures none;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return none;
    }
    const ByteBuffer erase = eraseRequest();
    // The erase must be answered before block 0 goes out; a short write counts as a failure.
    if (::write(fd, erase.data(), erase.size()) != static_cast<ssize_t>(erase.size()) || !readFrame(fd)) {
        ::close(fd);
        return none;
    }
    const std::size_t blocks = (image.bytes.size() + kUploadBlockSize - 1) / kUploadBlockSize;
    for (std::size_t i = 0; i < blocks; ++i) {
        const ByteBuffer frame = blockFrame(image.bytes, i);
        // Stamped after the frame is built, so building a frame falls into the time of the block
        // before it.
        sends.push_back(Clock::now());
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()) || !readFrame(fd))
            break;
    }
    const auto end = Clock::now();
    ::close(fd);
    return figuresOf(sends, end);
}

} // namespace

int main(int argc, char** argv)
{
    // No count range is passed, so any plain argument is refused before the module is started.
    ruvo::bench::benchCounts(argc, argv, "bench_upload",
        "Usage: bench_upload\n"
        "\n"
        "Prints the upload rate of a 60 KiB web image through the upgrade engine\n"
        "(blocks per second, the slowest block) against a minimal stop-and-wait client,\n"
        "both against one virtual module on 127.0.0.1. Needs no root. Asserts nothing.\n");
    QCoreApplication app(argc, argv);
    QProcess module;
    module.setProgram(QCoreApplication::applicationDirPath() + "/ruvo-module");
    module.setArguments({"--ip", "127.0.0.1", "--bind", "127.0.0.1", "--no-manage-addresses", "--port-offset",
        QString::number(kPortOffset)});
    module.start();
    bool ready = module.waitForStarted(5000);
    QByteArray log;
    // The output can arrive in pieces, so it is collected until the ready line shows. Each wait
    // lasts up to 10 s; a timeout or an exit of the module clears `ready` and ends the loop.
    while (ready && !log.contains("ready 1")) {
        ready = module.waitForReadyRead(10000);
        log += module.readAllStandardOutput();
    }
    if (!ready) {
        std::fprintf(stderr, "bench_upload: the virtual module did not start\n");
        return 1;
    }

    const LoadedImage image = webImage();
    std::printf("Upload of a %zu-byte web image (%zu blocks of 64 bytes), virtual module on 127.0.0.1\n",
        image.bytes.size(), (image.bytes.size() + 63) / 64);
    std::printf("%-6s %-34s %10s %11s\n", "round", "uploader", "blocks/s", "slowest ms");
    // Medians over the rounds: another process on the machine can stall any one round.
    struct Rounds {
        std::vector<double> rates, slowest;
        void add(const Figures& f)
        {
            rates.push_back(f.blocksPerSecond());
            slowest.push_back(f.slowestMs);
        }
        // Takes a copy, since sorting in place would lose the order of the rounds. An even count
        // gives the upper of the two middle values: index 2 of 4.
        static double median(std::vector<double> v)
        {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0 : v[v.size() / 2];
        }
        double rate() const { return median(rates); }
        double slowestMedian() const { return median(slowest); }
        double slowestEver() const { return slowest.empty() ? 0 : *std::max_element(slowest.begin(), slowest.end()); }
    } engine, qtClient, blockingClient;
    // Engine and Qt client run back to back, in turns first, so both see the same
    // machine; the ratio of each such pair is a steadier figure than the ratio of medians.
    std::vector<double> pairedRatios;
    for (int round = 1; round <= kRounds; ++round) {
        Figures e, q;
        // Odd rounds start with the engine, even ones with the Qt client, so neither gains from
        // its place in the pair.
        if (round % 2 == 1) {
            e = runEngine(app, image);
            q = runMinimalQtClient(app, image);
        } else {
            q = runMinimalQtClient(app, image);
            e = runEngine(app, image);
        }
        // A round without a Qt client rate has no ratio and is left out, so there can be fewer
        // pairs than rounds; the summary prints how many there were.
        if (q.blocksPerSecond() > 0)
            pairedRatios.push_back(e.blocksPerSecond() / q.blocksPerSecond());
        const Figures b = runMinimalClient(image);
        std::printf("%-6d %-34s %10.0f %11.2f\n", round, "engine", e.blocksPerSecond(), e.slowestMs);
        std::printf("%-6d %-34s %10.0f %11.2f\n", round, "stop-and-wait client, Qt event loop", q.blocksPerSecond(),
            q.slowestMs);
        std::printf("%-6d %-34s %10.0f %11.2f\n", round, "stop-and-wait client, blocking", b.blocksPerSecond(),
            b.slowestMs);
        engine.add(e);
        qtClient.add(q);
        blockingClient.add(b);
    }
    std::printf("median of %d rounds: engine %.0f blocks/s; Qt client %.0f (ratio %.2f, goal at least 0.95); "
                "blocking client %.0f (ratio %.2f)\n",
        kRounds, engine.rate(), qtClient.rate(), qtClient.rate() > 0 ? engine.rate() / qtClient.rate() : 0.0,
        blockingClient.rate(), blockingClient.rate() > 0 ? engine.rate() / blockingClient.rate() : 0.0);
    std::printf("engine / Qt client, median of the %zu back-to-back pairs: %.2f (goal at least 0.95)\n",
        pairedRatios.size(), Rounds::median(pairedRatios));
    std::printf("slowest block, median of the rounds (the worst round): engine %.2f (%.2f) ms, Qt client %.2f (%.2f) "
                "ms, blocking client %.2f (%.2f) ms; goal at most 5 ms\n",
        engine.slowestMedian(), engine.slowestEver(), qtClient.slowestMedian(), qtClient.slowestEver(),
        blockingClient.slowestMedian(), blockingClient.slowestEver());
    // Asks the module to end and gives it up to 5 s, before the QProcess destructor would kill it.
    module.terminate();
    module.waitForFinished(5000);
    return 0;
}
