#pragma once
// The state of one virtual module and its answers to the framed requests of
// the discovery, control and flash ports. Pure: no sockets; time comes from the clock given.
#include "actions.h"
#include "i2c_device.h"
#include "module_config.h"
#include "protocol/frame.h"
#include "protocol/variables.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::vmod {

// Milliseconds on a monotonic clock.
using Clock = std::function<std::int64_t()>;

enum class Port { Udp, Control, Flash };

// The module moved from one address to another (IP change, or a reset that applied a new address).
struct AddressMove {
    Ip4 from {};
    Ip4 to {};
    Ip4 mask {};
    bool operator==(const AddressMove&) const = default;
};

// Status words of the flash port.
namespace status {
inline constexpr std::string_view MemoryErased = "MemoryErased";
inline constexpr std::string_view BytesWritten = "BytesWritten";
inline constexpr std::string_view FlashMemoryExceeded = "FlashMemoryExceded"; // spelled as the tools expect
inline constexpr std::string_view Not8BytesAligned = "Not8BytesAligned";
inline constexpr std::string_view BadBlock = "BadBlockLength";
} // namespace status

// The variable the unknownvar fault slips into answers; no tool knows it.
constexpr std::uint8_t kUnknownVariableId = 0x17;
// The most data one frame carries (its length field has 16 bits).
constexpr std::size_t kMaxFrameData = 0xFFFF;

class VirtualModule {
public:
    VirtualModule(const ModuleConfig& config, Clock clock);

    struct Outcome {
        std::vector<ByteBuffer> frames; // whole answer frames, in order
        bool restart = false;           // the request restarted the module: close its connections
    };
    // Answers one request frame (its checksum already checked) that came in on `port`.
    Outcome handleFrame(const protocol::Frame& request, Port port);

    // One datagram on port 7010: the answers to every frame it holds, faults applied.
    OutDatagrams handleDatagram(ByteView datagram);

    // False while the module restarts or installs a new firmware: it answers nothing then.
    bool available() const;
    // Milliseconds until the module is available again; 0 when it is now.
    std::int64_t silentForMs() const;

    Ip4 address() const { return address_; }
    Ip4 mask() const { return mask_; }
    Mac mac() const { return mac_; }
    VersionBytes version() const { return version_; }
    std::uint32_t type() const { return config_.type; }
    protocol::Model model() const;
    const Faults& faults() const { return config_.faults; }
    const ModuleConfig& config() const { return config_; }
    std::string name() const;
    // Seconds an idle connection stays open (variable 0x14); 0 keeps it open.
    std::uint8_t tcpTimeout() const { return settings_.tcpTimeout; }

    // Address changes wait while a connection is open, as on the real module.
    void connectionOpened() { ++openConnections_; }
    void connectionClosed();
    int openConnections() const { return openConnections_; }

    // Each restart bumps the counter; the socket layer closes the module's connections.
    std::uint32_t restartCount() const { return restartCount_; }
    std::optional<AddressMove> takeAddressMove();
    // Status lines for the log, oldest first; the caller prints and clears them.
    std::vector<std::string> takeLog();

    // The content of `path` ("/hex.hex") in the web image the flash holds now.
    std::optional<ByteBuffer> webEntry(std::string_view path) const;
    // The same as the web server gives it, with the read-back fault applied.
    std::optional<ByteBuffer> servedEntry(std::string_view path) const;
    ByteView flashContent() const { return ByteView(flash_.data(), flashUsed_); }
    const std::vector<VirtualI2CDevice>& i2cDevices() const { return devices_; }

private:
    struct Settings {
        Ip4 ip {};
        Ip4 mask {};
        std::uint8_t tcpTimeout = 0;
        std::array<std::uint8_t, protocol::var::NameLength> name {};
        std::uint8_t uart = 0;
    };

    std::int64_t now() const { return clock_(); }
    void log(std::string line);

    ByteBuffer readAnswer(ByteView ids, bool& restart);
    ByteBuffer writeAnswer(ByteView items);
    void appendValue(ByteBuffer& out, std::uint8_t id) const;
    bool applyValue(std::uint8_t id, ByteView value);
    void appendItem(ByteBuffer& out, std::uint8_t id, bool& first) const;
    void restart();
    void changeIp(ByteView data);
    void moveTo(const Ip4& ip, const Ip4& mask);

    ByteBuffer i2cScanAnswer();
    ByteBuffer i2cTransactionAnswer(ByteView data);

    ByteBuffer flashAnswer(const protocol::Frame& request);
    ByteBuffer statusFrame(std::string_view word) const;
    void activate(ByteView data);

    ModuleConfig config_;
    Clock clock_;
    Ip4 address_;
    Ip4 mask_;
    Mac mac_;
    VersionBytes version_;
    Settings settings_;
    Settings user_;
    Settings factory_;
    std::array<std::uint8_t, 3> ioDirection_;
    std::array<std::uint8_t, 3> ioState_;
    std::int32_t boxThreshold_;
    std::uint16_t boxOutputs_;
    std::vector<VirtualI2CDevice> devices_;

    ByteBuffer flash_; // grows with the highest block written, up to config_.flashSize
    std::size_t flashUsed_ = 0;
    std::optional<VersionBytes> pendingVersion_; // set by a valid activate request

    std::int64_t silentUntilMs_ = 0;
    std::uint32_t restartCount_ = 0;
    int openConnections_ = 0;
    std::optional<AddressMove> addressMove_;
    std::vector<std::string> log_;
};

} // namespace ruvo::vmod
