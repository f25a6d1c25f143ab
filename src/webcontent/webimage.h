#pragma once
// The web image: the table of entries (path, offset, length), the "$$" end mark
// and the bytes of all files, in the standard layout (16-bit fields) or the
// "Fat 24" layout (a 5-byte signature and 24-bit fields). Pure: no files, no Qt.
#include "common/core/bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo {

enum class WebLayout { Standard, Fat24 };

// One file of the page's list. `fileName` is the name without its folder, as
// 8-bit text; `length` mirrors content.size() once the file is loaded.
struct CWWWFile {
    std::string fileName = "0";
    ByteBuffer content;
    std::int32_t length = -1;
};

// One entry read back out of an image; `path` keeps its leading "/" ("/hex.hex").
struct WebEntry {
    std::string path;
    ByteBuffer content;

    bool operator==(const WebEntry&) const = default;
};

inline constexpr std::uint8_t kFat24Signature[] = {0xA3, 0x46, 0x46, 0x32, 0x34};
inline constexpr std::size_t kStandardImageLimit = 0x10000;  // images stay below 64 KiB
inline constexpr std::size_t kFat24ImageLimit = 0x1000000;   // images stay below 16 MiB

// Outcome of a build: on failure `error` says why and the image is left empty.
struct WebImageBuild {
    bool ok = false;
    std::string error;
};

// Replaces webImage with the image of `files` in list order. Refuses a name with
// a space (the module ends the path there) and a list whose image would not fit
// the layout's offset and length fields.
WebImageBuild buildWebImage(std::span<const CWWWFile> files, WebLayout layout, ByteBuffer& webImage);

// Size the image of `files` would have, without building it.
std::size_t webImageSize(std::span<const CWWWFile> files, WebLayout layout);

// A file of an image still to be built: its name and how many bytes it has.
struct WebHeadEntry {
    std::string_view fileName;
    std::size_t length = 0;
};

// Replaces `head` with the part of the image in front of the file bytes (the
// signature, the entry table and the end mark) for files of these names and
// lengths in this order. The files' bytes follow it one after the other, so a
// large image can be written file by file. Refuses what buildWebImage refuses.
WebImageBuild buildWebImageHead(std::span<const WebHeadEntry> entries, WebLayout layout, ByteBuffer& head);

// Size of that head, without building or checking it.
std::size_t webImageHeadSize(std::span<const WebHeadEntry> entries, WebLayout layout);

// Every image of the layout is shorter than this.
std::size_t webImageLimit(WebLayout layout);

// The entries of an image, in table order. Nothing when the table is malformed or
// an entry points outside the image; never reads past the data.
std::optional<std::vector<WebEntry>> readWebImage(ByteView image, WebLayout layout);

// One entry of an image's table as it stands, before its fields are checked
// against the image: `tableOffset` is where the entry starts in the image.
struct WebTableEntry {
    std::string path; // with its leading "/"
    std::size_t tableOffset = 0;
    std::size_t offset = 0;
    std::size_t length = 0;

    bool operator==(const WebTableEntry&) const = default;
};

// The table of an image and, for a malformed image, where it breaks.
struct WebImageScan {
    bool ok = false;
    std::vector<WebTableEntry> entries; // on failure, the entries read before the break
    std::size_t dataStart = 0;          // the first byte after the end mark
    std::size_t breakOffset = 0;        // on failure, the byte where the image breaks
    std::string error;                  // on failure, what is wrong there
};

// Reads the table and checks that every entry's bytes lie behind the end mark
// and inside the image. Never reads past the data.
WebImageScan scanWebImage(ByteView image, WebLayout layout);

// A "Fat 24" image starts with its signature; a standard image starts with the
// "/" of its first entry or with the end mark. Nothing for anything else.
std::optional<WebLayout> detectWebLayout(ByteView image);

// Bytes as a message shows them (a path, a magic text): quoted, bytes outside
// printable ASCII as \xNN.
std::string shownBytes(ByteView bytes);

} // namespace ruvo
