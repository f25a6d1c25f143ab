#pragma once
// Thin file access for the web content: reading a chosen file into a list record
// and writing an image to disk. Standard library only.
#include "webimage.h"

#include <optional>
#include <string>

namespace ruvo {

// The whole content of a file; nothing when it cannot be read.
std::optional<ByteBuffer> readFileBytes(const std::string& path);

// Creates (or replaces) the file with `bytes`; false when it cannot be written.
bool writeFileBytes(const std::string& path, ByteView bytes);

// A list record for the file at `path`: its name without the folder (the bytes
// of the local 8-bit name, case kept), its content and length. Nothing when the
// file cannot be read.
std::optional<CWWWFile> loadWebFile(const std::string& path);

} // namespace ruvo
