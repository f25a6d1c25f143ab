#pragma once
// The read-back of an uploaded module firmware: the module's web server gives
// the entry /hex.hex back, which must be 0x55 0xAA followed by the whole file.
#include "common/core/bytes.h"

#include <string>

namespace ruvo::reflasher {

inline constexpr const char* kReadBackPath = "/hex.hex";

// "Varnok - Firmware upgrader Version 2.14 (15.03.16)".
std::string readBackUserAgent();

// The length of the expected content: the two lead bytes and the file.
std::size_t expectedReadBackSize(std::size_t binFileSize);

// -1 when `body` is the expected content, 0 when its length differs, otherwise
// the index of the first differing byte (the two lead bytes count).
int compareReadBack(ByteView body, ByteView binFile);

} // namespace ruvo::reflasher
