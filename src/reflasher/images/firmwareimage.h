#pragma once
// Firmware image files: the 18-byte header at offset 16 of *.bin and *.bi2 files
// ("Varnok", type, version word, minimum word), its decoding into the values the
// upgrade checks against a device, the web image check of *.web files, and the
// texts the main window shows for a loaded image. Pure: bytes and path text in,
// values and messages out.
#include "common/core/bytes.h"
#include "common/core/version.h"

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

// Why readImageHeader finds no header, in the words of the web image check: the
// byte where the image breaks, the field and what it should hold ("The *.bin
// image breaks at byte 16 of 54: its magic text (bytes 16 to 21) reads
// \"varnok\" where \"Varnok\" is expected"). Empty when the header reads.
std::string imageHeaderProblem(ImageKind kind, ByteView file);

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
// "Wrong file extension.", then what the name ends in and what is expected.
std::string wrongExtensionMessage(ImageKind kind, std::string_view path);
inline constexpr std::string_view kInvalidFileMessage = "This file is not valid !";
// "The *.web file "site.web" is refused: the standard web image breaks at byte 7 of 9: ...".
std::string refusedWebImageMessage(std::string_view path, const std::string& reason);

// The path without its folder.
std::string fileNameOf(std::string_view path);

// True when the name's text from its last "." on is exactly the kind's extension
// (".bin", ".bi2", ".web"; case-sensitive).
bool hasImageExtension(ImageKind kind, std::string_view path);

// Checks the bytes of a file of `kind` and makes the loaded image, or gives the
// message that refuses it. A *.web file must pass the web image check (a table
// that ends inside the file, entries inside it, the layout's limit, not empty):
// its upload erases the module's web area first.
struct ImageCheck {
    std::optional<LoadedImage> image;
    std::string error;
};
ImageCheck makeLoadedImage(ImageKind kind, std::string_view path, ByteBuffer bytes);

} // namespace ruvo
