#pragma once
// A module firmware travels to the module as the one entry /hex.hex of a
// standard-layout web image, its content 0x55 0xAA followed by the whole file;
// the module's web server then gives it back under that path.
#include "common/core/bytes.h"

#include <optional>
#include <string_view>

namespace ruvo {

inline constexpr std::string_view kFirmwareEntryPath = "/hex.hex";
inline constexpr std::uint8_t kFirmwareLead[] = {0x55, 0xAA};
// The entry's 16-bit length field covers the two lead bytes and the file.
inline constexpr std::size_t kMaxFirmwareFileSize = 0xFFFF - sizeof kFirmwareLead;

// Nothing when the file is larger than kMaxFirmwareFileSize.
std::optional<ByteBuffer> wrapFirmwareImage(ByteView binFile);

} // namespace ruvo
