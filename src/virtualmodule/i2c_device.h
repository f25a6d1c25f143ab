#pragma once
// One I2C device behind a virtual module: identity registers (type 0x00,
// versions 0x01, name 0x15) and the boot registers that take a new firmware
// image block by block (pieces 0x18-0x1B, command 0x1C, execute 0x1D).
#include "module_config.h"

#include <cstdint>
#include <string>

namespace ruvo::vmod {

// Status byte of a sub-transaction whose device did not acknowledge.
constexpr std::uint8_t kI2CStatusNack = 0x20;

class VirtualI2CDevice {
public:
    static constexpr std::uint8_t RegType = 0x00;
    static constexpr std::uint8_t RegVersions = 0x01;
    static constexpr std::uint8_t RegName = 0x15;
    static constexpr std::uint8_t RegPiece0 = 0x18;
    static constexpr std::uint8_t RegPiece3 = 0x1B;
    static constexpr std::uint8_t RegCommand = 0x1C;
    static constexpr std::uint8_t RegExecute = 0x1D;
    static constexpr std::size_t kBlockSize = 64;
    static constexpr std::size_t kPieceSize = 16;

    VirtualI2CDevice(const I2CDeviceConfig& config, int moduleFlashMs);

    struct Transfer {
        ByteBuffer read; // always readCount bytes
        bool acknowledged = false;
        std::string event; // something worth a log line ("flashing ..."), else empty
    };
    // One sub-transaction: write `write` (register number first), then read `readCount` bytes.
    Transfer transfer(ByteView write, std::uint8_t readCount, std::int64_t nowMs, const Faults& faults);

    std::uint8_t address() const { return config_.address; }
    VersionBytes version() const { return version_; }
    bool busy(std::int64_t nowMs) const { return nowMs < busyUntilMs_; }

private:
    void writeRegister(std::uint8_t reg, ByteView data);
    ByteBuffer readRegister(std::uint8_t reg, std::size_t count, const Faults& faults) const;
    bool execute(std::int64_t nowMs, const Faults& faults, std::string& event);
    bool startFlashing(std::size_t length, std::int64_t nowMs, const Faults& faults, std::string& event);
    void ensureStore(std::size_t size);

    I2CDeviceConfig config_;
    VersionBytes version_;
    int flashMs_;
    std::int64_t busyUntilMs_ = 0;
    std::uint8_t pointer_ = 0;
    std::array<std::uint8_t, kBlockSize> block_ {};
    ByteBuffer command_;
    ByteBuffer store_; // grown on first use, never beyond config_.storeSize
};

} // namespace ruvo::vmod
