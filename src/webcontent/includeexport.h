#pragma once
// Export of a web image as assembler source: one " dw 0x" line per two image
// bytes, the second byte of each pair written first (a little-endian word), an
// odd last byte padded with "FF"; "\r\n" line ends.
#include "common/core/bytes.h"
#include "webimage.h"

#include <span>

#include <string>

namespace ruvo {

// The whole text of the include file for `image`.
std::string includeText(ByteView image);

// The name the file is saved under: ".inc" is appended unless the chosen name
// already ends in it (case-sensitive, so image.INC becomes image.INC.inc).
std::string includeFilePath(const std::string& chosenName);

// Creates (or replaces) the file and writes the text of `image` into it.
// False when the file cannot be created or written.
bool writeIncludeFile(const std::string& path, ByteView image);

// The "Save *.inc" command after the user chose a name: builds webImage from
// `files` in `layout` and writes it to includeFilePath(chosenName). Nothing is
// done for an empty list. On a refused build or an uncreatable file `error`
// says why.
struct IncludeExport {
    bool written = false;
    std::string path;
    std::string error;
};
IncludeExport saveIncludeFile(
    const std::string& chosenName, std::span<const CWWWFile> files, WebLayout layout, ByteBuffer& webImage);

} // namespace ruvo
