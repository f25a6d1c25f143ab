#pragma once
// Firmware image files: the 18-byte header at offset 16 of *.bin and *.bi2 files
// ("Varnok", type, version word, minimum word), its decoding into the values the
// upgrade checks against a device, and the texts the main window shows for a
// loaded image. Pure: bytes and path text in, values and messages out.
#include "common/bytes.h"
#include "common/version.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo {

enum class ImageKind { Bin, Bi2, Web };

constexpr std::size_t kImageHeaderOffset = 16;
constexpr std::size_t kImageHeaderSize = 18;
constexpr std::string_view kImageMagic = "Varnok";

// The decoded image record.
struct ImageHeader {
    std::uint32_t imageType = 0;
    VersionValue imageFirmware = kNoVersion;   // what the device reports after the upgrade
    VersionValue highestHardware = kNoVersion; // kNoVersion: no upper bound
    VersionValue lowestFirmware = kNoVersion;  // the device must run at least this
    VersionValue lowestHardware = kNoVersion;  // kNoVersion: no lower bound

    bool operator==(const ImageHeader&) const = default;
};

// Nothing when the file is shorter than 34 bytes or the magic text is not "Varnok".
std::optional<ImageHeader> readImageHeader(ByteView file);

// "1.12  (For Hw 1.0 to 2.5)" when both hardware bounds exist, else "1.12".
std::string imageVersionText(const ImageHeader& header);

// "65536 Bytes".
std::string lengthText(std::size_t size);

// One image as the main window holds it: the whole file, the decoded record for
// *.bin and *.bi2, and its display texts.
struct LoadedImage {
    ImageKind kind = ImageKind::Web;
    ByteBuffer bytes;
    std::optional<ImageHeader> header;
    std::string fileName;    // without its folder
    std::string lengthText;  // "N Bytes"
    std::string versionText; // empty for *.web
};

// Report texts.
// "The *.bin file does not exist.", then " Tried: " and the paths looked at, when given.
std::string missingFileMessage(ImageKind kind, const std::vector<std::string>& tried = {});
std::string unreadableFileMessage(ImageKind kind); // "The *.bin file cannot be read."
std::string notValidMessage(ImageKind kind);       // "Bin file not valid." (while loading all three)
inline constexpr std::string_view kWrongExtensionMessage = "Wrong file extension.";
inline constexpr std::string_view kInvalidFileMessage = "This file is not valid !";

// The path without its folder.
std::string fileNameOf(std::string_view path);

// True when the name's text from its last "." on is exactly the kind's extension
// (".bin", ".bi2", ".web"; case-sensitive).
bool hasImageExtension(ImageKind kind, std::string_view path);

// Checks the bytes of a file of `kind` and makes the loaded image, or gives the
// message that refuses it.
struct ImageCheck {
    std::optional<LoadedImage> image;
    std::string error;
};
ImageCheck makeLoadedImage(ImageKind kind, std::string_view path, ByteBuffer bytes);

} // namespace ruvo
