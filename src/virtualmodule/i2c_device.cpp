/*
 * Simulates an I2C device whose registers are reached through transfer(). A write selects a
 * register and may fill part of a 64-byte block or the command buffer; a write to the execute
 * register then runs that command, which moves the block to or from the image store or starts
 * flashing. Flashing checks the stored image's header, takes over the new version and leaves the
 * device unresponsive for the flashing time.
 */
#include "i2c_device.h"

#include "image_header.h"

#include <algorithm>

namespace ruvo::vmod {

namespace {
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint32_t kReadBlock = 1;
constexpr std::uint32_t kWriteBlock = 2;
constexpr std::uint32_t kStartFlashing = 6;
} // namespace

VirtualI2CDevice::VirtualI2CDevice(const I2CDeviceConfig& config, int moduleFlashMs)
    : config_(config)
    , version_(config.version)
    , flashMs_(config.flashMs >= 0 ? config.flashMs : moduleFlashMs)
{
}

VirtualI2CDevice::Transfer VirtualI2CDevice::transfer(ByteView write, std::uint8_t readCount, std::int64_t nowMs,
                                                      const Faults& faults)
{
    Transfer t;
    // A refused transfer still returns readCount bytes, all 0xFF.
    t.read.assign(readCount, kErased);
    if (busy(nowMs))
        return t; // a flashing device does not acknowledge its address
    t.acknowledged = true;
    if (!write.empty()) {
        // The selected register outlives the transfer, so a later one with an empty write reads
        // from the same register.
        pointer_ = write[0];
        if (pointer_ == RegExecute)
            t.acknowledged = execute(nowMs, faults, t.event);
        else
            writeRegister(pointer_, write.subspan(1));
    }
    if (readCount > 0 && t.acknowledged)
        t.read = readRegister(pointer_, readCount, faults);
    return t;
}

void VirtualI2CDevice::writeRegister(std::uint8_t reg, ByteView data)
{
    if (reg >= RegPiece0 && reg <= RegPiece3) {
        // Pieces travel last byte first.
        const std::size_t base = std::size_t(reg - RegPiece0) * kPieceSize;
        // Register 0x19 covers bytes 16 to 31 of the block, and its first data byte lands at 31.
        // Excess data is dropped; a short piece leaves the lower bytes as they were.
        const std::size_t n = std::min(data.size(), kPieceSize);
        for (std::size_t i = 0; i < n; ++i)
            block_[base + kPieceSize - 1 - i] = data[i];
    } else if (reg == RegCommand) {
        // Stored unchecked; execute() judges length and content, and does not clear it, so the
        // same command can run again.
        command_.assign(data.begin(), data.end());
    }
    // The identity registers are read-only; other registers ignore writes.
}

ByteBuffer VirtualI2CDevice::readRegister(std::uint8_t reg, std::size_t count, const Faults& faults) const
{
    ByteBuffer content;
    if (reg == RegType) {
        appendBe32(content, config_.type);
    } else if (reg == RegVersions) {
        content.assign(version_.begin(), version_.end());
    } else if (reg == RegName) {
        content.assign(kPieceSize, ' ');
        std::copy_n(config_.name.begin(), std::min(config_.name.size(), kPieceSize), content.begin());
    } else if (reg >= RegPiece0 && reg <= RegPiece3) {
        const std::size_t base = std::size_t(reg - RegPiece0) * kPieceSize;
        for (std::size_t i = 0; i < kPieceSize; ++i)
            content.push_back(block_[base + kPieceSize - 1 - i]);
        if (faults.i2cCorrupt && reg == RegPiece0)
            content[0] ^= 0xFF;
    }
    // Longer registers are cut to the requested count, shorter or unknown ones padded with 0xFF.
    content.resize(count, kErased);
    return content;
}

bool VirtualI2CDevice::execute(std::int64_t nowMs, const Faults& faults, std::string& event)
{
    if (command_.size() != 6 || command_[0] != 0xAA || command_[1] != 0x55)
        return false;
    // The low six bits are the code, the rest a multiple of 64: 0x00000042 is code 2 (write) at
    // offset 64. For code 6 the upper part is the image length instead, so 0x00001006 flashes 4096
    // bytes.
    const std::uint32_t word = readBe32(command_, 2);
    const std::uint32_t code = word & 0x3F;
    const std::size_t offset = word & ~std::uint32_t(0x3F);
    if (code == kStartFlashing)
        return startFlashing(offset, nowMs, faults, event);
    // The whole block must fit: with a 65536-byte store, the last valid offset is 65472.
    if (offset + kBlockSize > config_.storeSize)
        return false;
    if (code == kReadBlock) {
        // Store bytes that were not written yet read as erased flash.
        for (std::size_t i = 0; i < kBlockSize; ++i)
            block_[i] = offset + i < store_.size() ? store_[offset + i] : kErased;
        return true;
    }
    if (code == kWriteBlock) {
        ensureStore(offset + kBlockSize);
        std::copy(block_.begin(), block_.end(), store_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    return false;
}

bool VirtualI2CDevice::startFlashing(std::size_t length, std::int64_t nowMs, const Faults& faults,
                                     std::string& event)
{
    // Also a precondition of first() below, which must not reach past the store.
    if (length > store_.size()) {
        event = "flashing refused: image longer than the stored blocks";
        return false;
    }
    const auto header = readUploadedImageHeader(ByteView(store_).first(length));
    if (!header) {
        event = "flashing refused: no image header";
        return false;
    }
    // The new version is set at once, but transfers cannot read it until the busy time is over.
    version_ = faults.versionAfterFlash ? *faults.versionAfterFlash : installedVersion(version_, header->version);
    busyUntilMs_ = nowMs + flashMs_;
    event = "flashing for " + std::to_string(flashMs_) + " ms, then version " + versionBytesText(version_);
    return true;
}

void VirtualI2CDevice::ensureStore(std::size_t size)
{
    if (store_.size() < size)
        store_.resize(size, kErased);
}

} // namespace ruvo::vmod
