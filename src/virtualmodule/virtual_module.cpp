/*
 * Plays the device side of the protocol: frames from datagrams or TCP sessions enter
 * handleFrame(), which checks the port, changes the simulated state and collects the answers.
 * Firmware passes through three steps: blocks fill the flash, activate() checks the image and
 * notes its version, and restart() makes that version current. A restart also starts a silent time
 * during which requests are dropped. Address changes and log lines are queued here until the
 * caller takes them.
 */
#include "virtual_module.h"

#include "fault_shaping.h"
#include "image_header.h"
#include "protocol/i2c.h"
#include "protocol/reassembler.h"
#include "webcontent/webimage.h"

#include <algorithm>
#include <cstdio>

namespace ruvo::vmod {

using namespace ruvo::protocol;

namespace {

constexpr std::uint16_t kBoxDeviceType = 8;
// Sent whenever i2cTransactionAnswer() returns nothing, so a request that cannot be parsed gets
// this code too.
constexpr std::uint8_t kI2CErrorTooLong = 3;
// The two bytes behind every status word; the tools do not read them.
constexpr std::uint8_t kStatusTail[] = { 0x0D, 0x0A };

// Checks no bounds; the caller makes sure that three bytes exist from `at` on.
std::uint32_t readBe24(ByteView b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 16) | (std::uint32_t(b[at + 1]) << 8) | b[at + 2];
}

bool contiguousMask(const Ip4& mask)
{
    const std::uint32_t m = readBe32(mask, 0);
    const std::uint32_t inverted = ~m;
    return m != 0 && (inverted & (inverted + 1)) == 0;
}

// Addresses a module can sensibly take: not "this network", not multicast or broadcast.
bool usableAddress(const Ip4& ip)
{
    return ip[0] != 0 && ip[0] < 224;
}

} // namespace

std::string ipText(const Ip4& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "."
        + std::to_string(ip[3]);
}

// Two hex digits per byte: {2, 5, 2, 11} gives "0205020B".
std::string versionBytesText(const VersionBytes& v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", v[0], v[1], v[2], v[3]);
    return text;
}

VirtualModule::VirtualModule(const ModuleConfig& config, Clock clock)
    : config_(config)
    , clock_(std::move(clock))
    , address_(config.ip)
    , mask_(config.mask)
    , mac_(config.effectiveMac())
    , version_(config.version)
    , ioDirection_(config.ioDirection)
    , ioState_(config.ioState)
    , boxThreshold_(config.boxThreshold)
    , boxOutputs_(config.boxOutputs)
{
    // settings_ holds the stored values, address_ and mask_ the ones in use. They start equal and
    // may differ after a write until the next restart.
    settings_.ip = config.ip;
    settings_.mask = config.mask;
    settings_.tcpTimeout = config.tcpTimeout;
    settings_.uart = config.uart;
    const std::string n = config.effectiveName();
    // The name field has a fixed width: shorter names are padded with spaces, longer ones cut.
    // name() returns the padding too.
    settings_.name.fill(' ');
    std::copy_n(n.begin(), std::min(n.size(), settings_.name.size()), settings_.name.begin());
    // Copied only once settings_ is complete, so both sets include the padded name.
    user_ = settings_;
    factory_ = settings_;
    for (const auto& d : config.i2cDevices)
        devices_.emplace_back(d, config.flashMs);
    // The scan answer lists devices in this order, so sorting makes it ascending by address
    // whatever the order in the configuration.
    std::sort(devices_.begin(), devices_.end(),
              [](const VirtualI2CDevice& a, const VirtualI2CDevice& b) { return a.address() < b.address(); });
}

Model VirtualModule::model() const
{
    // The upper half of the type decides: 0x00080002 is a BOX, 0x00010002 a DB.
    return (config_.type >> 16) == kBoxDeviceType ? Model::BOX : Model::DB;
}

std::string VirtualModule::name() const
{
    return std::string(settings_.name.begin(), settings_.name.end());
}

bool VirtualModule::available() const
{
    return now() >= silentUntilMs_;
}

std::int64_t VirtualModule::silentForMs() const
{
    return std::max<std::int64_t>(0, silentUntilMs_ - now());
}

void VirtualModule::connectionClosed()
{
    // An extra call must not push the count below zero, as changeIp() relies on it to see whether
    // a connection is open.
    if (openConnections_ > 0)
        --openConnections_;
}

std::optional<AddressMove> VirtualModule::takeAddressMove()
{
    // Handing the move over clears it, so the caller sees each pending move once.
    auto m = addressMove_;
    addressMove_.reset();
    return m;
}

std::vector<std::string> VirtualModule::takeLog()
{
    std::vector<std::string> out;
    out.swap(log_);
    return out;
}

void VirtualModule::log(std::string line)
{
    log_.push_back(std::move(line));
}

// A function that arrives on the wrong port, or is unknown, gets no answer rather than an error.
// When `restart` is set in the outcome, a framed TCP session closes its connection after sending
// the frames.
VirtualModule::Outcome VirtualModule::handleFrame(const Frame& request, Port port)
{
    Outcome out;
    if (!available())
        return out;
    // Answers repeat the transaction number of the request; flash status frames are built
    // separately and carry 0.
    auto answer = [&](std::uint16_t function, const ByteBuffer& data) {
        out.frames.push_back(buildFrame(function, request.transaction, data));
    };
    const bool framedVariables = port == Port::Udp || port == Port::Control;
    switch (request.function) {
    case fn::ReadVariables:
        if (framedVariables) {
            // Reading can itself ask for a restart through out.restart; the request then stays
            // without an answer.
            ByteBuffer items = readAnswer(request.data, out.restart);
            if (!out.restart)
                answer(fn::ReadAnswer, items);
        }
        break;
    case fn::WriteVariables:
        if (port == Port::Control)
            answer(fn::WriteAnswer, writeAnswer(request.data));
        break;
    case fn::I2CScan:
        if (framedVariables) {
            if (config_.faults.i2cBusError != 0)
                answer(fn::I2CError, { config_.faults.i2cBusError });
            else
                answer(fn::I2CScanAnswer, i2cScanAnswer());
        }
        break;
    case fn::I2CTransaction:
        if (framedVariables) {
            if (config_.faults.i2cBusError != 0) {
                answer(fn::I2CError, { config_.faults.i2cBusError });
            } else {
                ByteBuffer data = i2cTransactionAnswer(request.data);
                if (data.empty())
                    answer(fn::I2CError, { kI2CErrorTooLong });
                else
                    answer(fn::I2CAnswer, data);
            }
        }
        break;
    case fn::ChangeIp:
        if (port == Port::Udp)
            changeIp(request.data);
        break;
    case fn::FlashErase:
    case fn::FlashBlock:
        if (port == Port::Flash)
            out.frames.push_back(flashAnswer(request));
        break;
    case fn::FlashActivate:
        // Nothing is sent back whether the image is accepted or refused; the outcome shows in the
        // log and, after a restart, in the version.
        if (port == Port::Flash)
            activate(request.data);
        break;
    default:
        break;
    }
    if (out.restart)
        restart();
    return out;
}

OutDatagrams VirtualModule::handleDatagram(ByteView datagram)
{
    if (!available())
        return {};
    // A datagram may hold several frames; each gets its answer. No frame is longer than its datagram.
    Reassembler reassembler(std::max(datagram.size(), kFrameOverhead), true);
    std::vector<ByteBuffer> frames;
    // Each frame passes the availability check again, so frames behind one that restarts the
    // module are dropped while the silent time lasts. The answers are gathered first and shaped
    // together, which lets a fault act on all of them.
    reassembler.feed(datagram, [&](const Frame& f) {
        Outcome o = handleFrame(f, Port::Udp);
        frames.insert(frames.end(), o.frames.begin(), o.frames.end());
    });
    return shapeForDatagrams(config_.faults, frames);
}


// ---- restart and addresses ----

void VirtualModule::restart()
{
    ++restartCount_;
    // Only an activated image changes the version; otherwise this is a plain restart with the
    // shorter silent time setting. With flashMs 3000 and a clock at 10000, the module answers
    // again from 13000 on.
    if (pendingVersion_) {
        version_ = config_.faults.versionAfterFlash ? *config_.faults.versionAfterFlash
                                                     : installedVersion(version_, *pendingVersion_);
        pendingVersion_.reset();
        // A bricked module still takes the new version, but its silence lasts kBrickSilenceMs
        // instead of the install time.
        const int silentMs = config_.faults.brick ? kBrickSilenceMs : config_.flashMs;
        silentUntilMs_ = now() + silentMs;
        log("reset: flashing for " + std::to_string(silentMs) + " ms, then version " + versionBytesText(version_));
    } else {
        silentUntilMs_ = now() + config_.restartMs;
        log("reset: restarting for " + std::to_string(config_.restartMs) + " ms");
    }
    // A written address or mask takes effect with the restart.
    if (settings_.ip != address_ || settings_.mask != mask_) {
        if (usableAddress(settings_.ip) && contiguousMask(settings_.mask)) {
            moveTo(settings_.ip, settings_.mask);
        } else {
            log("stored address " + ipText(settings_.ip) + "/" + ipText(settings_.mask) + " not usable; kept "
                + ipText(address_));
            // Putting the stored values back makes them match the address in use; otherwise every
            // later restart would try the unusable address again.
            settings_.ip = address_;
            settings_.mask = mask_;
        }
    }
}

void VirtualModule::changeIp(ByteView data)
{
    // Layout: 6 bytes MAC, 4 bytes address, 4 bytes mask. The length is tested first so that the
    // comparison and copies stay inside the data. A request for another MAC is dropped without a
    // log line.
    if (data.size() != 14 || !std::equal(mac_.begin(), mac_.end(), data.begin()))
        return;
    Ip4 ip;
    Ip4 mask;
    std::copy_n(data.begin() + 6, 4, ip.begin());
    std::copy_n(data.begin() + 10, 4, mask.begin());
    if (openConnections_ > 0) {
        log("IP change to " + ipText(ip) + " ignored: a connection is open");
        return;
    }
    if (!usableAddress(ip) || !contiguousMask(mask)) {
        log("IP change to " + ipText(ip) + "/" + ipText(mask) + " refused: not a usable address");
        return;
    }
    // The stored settings change along with the live address. Without this, the next restart would
    // see a difference and move the module back.
    settings_.ip = ip;
    settings_.mask = mask;
    moveTo(ip, mask);
}

void VirtualModule::moveTo(const Ip4& ip, const Ip4& mask)
{
    log("address " + ipText(address_) + " -> " + ipText(ip) + " mask " + ipText(mask));
    // A move not yet taken keeps its starting point: A to B, then B to C, is reported as A to C,
    // so the caller can give up the address it really holds. This has to be read before address_
    // is overwritten.
    const Ip4 from = addressMove_ ? addressMove_->from : address_;
    address_ = ip;
    mask_ = mask;
    addressMove_ = AddressMove { from, ip, mask };
}

// ---- I2C ----

ByteBuffer VirtualModule::i2cScanAnswer()
{
    ByteBuffer found;
    // A busy device is left out of the scan, as if it were not on the bus.
    for (const auto& d : devices_)
        if (!d.busy(now()))
            found.push_back(d.address());
    return found;
}

// Empty when the request is malformed or its answer would not fit one frame.
ByteBuffer VirtualModule::i2cTransactionAnswer(ByteView data)
{
    const auto subs = parseI2CRequest(data);
    if (!subs)
        return {};
    // Each part answers with its read bytes plus one status byte, so reads of 4 and 0 bytes need 5
    // + 1 = 6. The total is checked before any transfer, so a request that is too long changes no
    // device.
    std::size_t answerSize = 0;
    for (const auto& s : *subs)
        answerSize += std::size_t(s.readCount) + 1;
    if (answerSize > kMaxFrameData)
        return {};
    ByteBuffer out;
    out.reserve(answerSize);
    for (const auto& s : *subs) {
        auto device = std::find_if(devices_.begin(), devices_.end(),
                                   [&](const VirtualI2CDevice& d) { return d.address() == s.address; });
        if (device == devices_.end()) {
            // An absent device still fills its share of the answer, with 0xFF bytes and a NACK, so
            // the parts after it keep their positions. They are carried out as usual.
            out.insert(out.end(), s.readCount, 0xFF);
            out.push_back(kI2CStatusNack);
            continue;
        }
        auto t = device->transfer(s.write, s.readCount, now(), config_.faults);
        out.insert(out.end(), t.read.begin(), t.read.end());
        out.push_back(t.acknowledged ? kI2CStatusOk : kI2CStatusNack);
        if (!t.event.empty())
            log("I2C device " + std::to_string(s.address) + ": " + t.event);
    }
    return out;
}

// ---- flash ----

ByteBuffer VirtualModule::statusFrame(std::string_view word) const
{
    ByteBuffer data(word.begin(), word.end());
    data.insert(data.end(), std::begin(kStatusTail), std::end(kStatusTail));
    return buildFrame(fn::FlashStatus, 0, data);
}

ByteBuffer VirtualModule::flashAnswer(const Frame& request)
{
    // Erase is handled before the refusal fault and therefore works even when blocks are refused.
    // It also drops an activated but not yet installed version, so a restart afterwards is a plain
    // one.
    if (request.function == fn::FlashErase) {
        flash_.clear();
        flash_.shrink_to_fit();
        flashUsed_ = 0;
        pendingVersion_.reset();
        log("flash erased");
        return statusFrame(status::MemoryErased);
    }
    if (config_.faults.refusedStatus)
        return statusFrame(*config_.faults.refusedStatus);
    const ByteView d = request.data;
    // Three bytes of address and three of count come before the data; both have to be present
    // before they are read.
    if (d.size() < 6)
        return statusFrame(status::BadBlock);
    const std::size_t address = readBe24(d, 0);
    const std::size_t count = readBe24(d, 3);
    if (d.size() != 6 + count)
        return statusFrame(status::BadBlock);
    if (address % 8 != 0 || count % 8 != 0)
        return statusFrame(status::Not8BytesAligned);
    // Both values have at most 24 bits, so the sum cannot overflow. A block may end exactly at the
    // limit: with 262144 bytes, 8 bytes at 262136 fit, 8 bytes at 262144 do not.
    if (address + count > config_.flashSize) {
        log("flash full at " + std::to_string(address));
        return statusFrame(status::FlashMemoryExceeded);
    }
    // The buffer grows only as far as blocks reach. Gaps left by blocks that skip ahead read as
    // 0xFF, and a later block at a lower address does not shrink it.
    if (flash_.size() < address + count)
        flash_.resize(address + count, 0xFF);
    std::copy(d.begin() + 6, d.end(), flash_.begin() + static_cast<std::ptrdiff_t>(address));
    flashUsed_ = std::max(flashUsed_, address + count);
    return statusFrame(status::BytesWritten);
}

void VirtualModule::activate(ByteView data)
{
    if (data.size() != 3) {
        log("activate refused: malformed request");
        return;
    }
    // Lowest byte first, unlike the address and count of a flash block: 20 4E 00 is 0x4E20, or
    // 20000.
    const std::size_t size = std::size_t(data[0]) | (std::size_t(data[1]) << 8) | (std::size_t(data[2]) << 16);
    const auto content = webEntry("/hex.hex");
    if (!content) {
        log("activate refused: no /hex.hex in the flash");
        return;
    }
    // The stored file has two lead bytes in front of the image, so an image of 20000 bytes has to
    // be found as 20002.
    if (content->size() != size + 2) {
        log("activate refused: image size " + std::to_string(size) + " does not match the uploaded "
            + std::to_string(content->size()) + " bytes");
        return;
    }
    const auto header = readUploadedImageHeader(*content);
    if (!header) {
        log("activate refused: the uploaded image has no header");
        return;
    }
    // version_ stays as it is until restart(). A later activation replaces this value, while a
    // refused one returns earlier and leaves it alone.
    pendingVersion_ = header->version;
    log("activated image of " + std::to_string(size) + " bytes, version " + versionBytesText(header->version));
}

// Reads the flash anew on each call, so the result reflects the blocks written so far. Content
// that is not a readable web image and a path that is not in it both give nothing.
std::optional<ByteBuffer> VirtualModule::webEntry(std::string_view path) const
{
    const ByteView image = flashContent();
    const auto layout = detectWebLayout(image);
    if (!layout)
        return std::nullopt;
    const auto entries = readWebImage(image, *layout);
    if (!entries)
        return std::nullopt;
    for (const auto& e : *entries)
        if (e.path == path)
            return e.content;
    return std::nullopt;
}

std::optional<ByteBuffer> VirtualModule::servedEntry(std::string_view path) const
{
    // Works on a copy, so the fault changes what the web server hands out but neither the flash
    // nor the check in activate(), which uses webEntry(). With readback=0 the leading 55 becomes
    // AA; a position past the end changes nothing.
    auto content = webEntry(path);
    const auto& corrupt = config_.faults.readBackCorrupt;
    if (content && path == "/hex.hex" && corrupt && *corrupt < content->size())
        (*content)[*corrupt] ^= 0xFF;
    return content;
}

} // namespace ruvo::vmod
