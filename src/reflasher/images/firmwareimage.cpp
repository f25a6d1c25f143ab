/*
 * Turns the raw bytes of an image file into a LoadedImage or into the text that refuses it.
 * makeLoadedImage is where this comes together: *.bin and *.bi2 files must have a readable header,
 * *.web files must pass the web image check, and *.bin files also have a size limit. The header is
 * read by one function and its faults are explained by another, so both must test the same things
 * in the same order. The remaining functions work on paths and build message texts; nothing here
 * opens a file or keeps state between calls.
 */
#include "firmwareimage.h"

#include "webcontent/firmwarewrap.h"
#include "webcontent/webimagecheck.h"

#include <algorithm>

namespace ruvo {

namespace {

// The dot is part of the result, because hasImageExtension compares it with the name from its last
// dot on.
std::string_view extensionOf(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Bin: return ".bin";
    case ImageKind::Bi2: return ".bi2";
    case ImageKind::Web: return ".web";
    }
    return {};
}

// The caller must make sure that four bytes follow `at`; nothing is checked here.
VersionWord versionWordAt(ByteView file, std::size_t at)
{
    return decodeVersionWord(file[at], file[at + 1], file[at + 2], file[at + 3]);
}

} // namespace

std::optional<ImageHeader> readImageHeader(ByteView file)
{
    // The sum is 16 + 18 = 34, so a file of 33 bytes gives nothing. The test must come before
    // subspan, which requires the range to lie inside the file.
    if (file.size() < kImageHeaderOffset + kImageHeaderSize)
        return std::nullopt;
    const ByteView h = file.subspan(kImageHeaderOffset, kImageHeaderSize);
    if (!std::equal(kImageMagic.begin(), kImageMagic.end(), h.begin()))
        return std::nullopt;
    // Offsets count from the header's start: magic text 0 to 5, type 6 to 9, version word 10 to
    // 13, minimum word 14 to 17. In the file the version word therefore starts at byte 26.
    const VersionWord version = versionWordAt(h, 10);
    const VersionWord minimum = versionWordAt(h, 14);
    ImageHeader out;
    out.imageType = readBe32(h, 6);
    out.imageFirmware = version.firmware;
    // The hardware half of the version word is the upper bound, while the minimum word supplies
    // both lower bounds.
    out.highestHardware = version.hardware;
    out.lowestFirmware = minimum.firmware;
    out.lowestHardware = minimum.hardware;
    return out;
}

std::string imageHeaderProblem(ImageKind kind, ByteView file)
{
    const std::size_t headerEnd = kImageHeaderOffset + kImageHeaderSize;
    const std::string image = "The *" + std::string(extensionOf(kind)) + " image breaks at byte ";
    const std::string of = " of " + std::to_string(file.size()) + ": ";
    const std::string headerBytes = "(bytes " + std::to_string(kImageHeaderOffset) + " to "
        + std::to_string(headerEnd - 1) + ")";
    // A file that is too short breaks where it ends: 20 bytes give "breaks at byte 20 of 20".
    if (file.size() < headerEnd)
        return image + std::to_string(file.size()) + of + "the file ends before the end of its header " + headerBytes
            + ": at least " + std::to_string(headerEnd) + " bytes are expected";
    const ByteView magic = file.subspan(kImageHeaderOffset, kImageMagic.size());
    const auto differs = std::mismatch(kImageMagic.begin(), kImageMagic.end(), magic.begin());
    if (differs.first == kImageMagic.end())
        return {};
    // The position is that of the first differing character: "Varnox" matches five characters, so
    // the break is at 16 + 5 = 21.
    const std::size_t at = kImageHeaderOffset + static_cast<std::size_t>(differs.first - kImageMagic.begin());
    return image + std::to_string(at) + of + "its magic text (bytes " + std::to_string(kImageHeaderOffset) + " to "
        + std::to_string(kImageHeaderOffset + kImageMagic.size() - 1) + ") reads " + shownBytes(magic) + " where \""
        + std::string(kImageMagic) + "\" is expected";
}

std::string imageVersionText(const ImageHeader& header)
{
    std::string text = versionText(header.imageFirmware);
    // One missing bound is enough to leave out the whole hardware range.
    if (header.highestHardware == kNoVersion || header.lowestHardware == kNoVersion)
        return text;
    return text + "  (For Hw " + versionText(header.lowestHardware) + " to " + versionText(header.highestHardware)
        + ")";
}

std::string lengthText(std::size_t size) { return std::to_string(size) + " Bytes"; }

std::string missingFileMessage(ImageKind kind, const std::vector<std::string>& tried)
{
    std::string text = "The *" + std::string(extensionOf(kind)) + " file does not exist.";
    for (std::size_t i = 0; i < tried.size(); ++i)
        text += (i == 0 ? " Tried: " : ", ") + tried[i];
    return text;
}

std::string unreadableFileMessage(ImageKind kind)
{
    return "The *" + std::string(extensionOf(kind)) + " file cannot be read.";
}

std::string wrongExtensionMessage(ImageKind kind, std::string_view path)
{
    const std::string name = fileNameOf(path);
    // The dot is searched in the bare name, so a dot in a folder does not count: "v1.2/image" has
    // no extension.
    const std::size_t dot = name.find_last_of('.');
    const std::string has = dot == std::string::npos ? "has no extension" : "ends in \"" + name.substr(dot) + "\"";
    return std::string(kWrongExtensionMessage) + " \"" + name + "\" " + has + " where \"" + std::string(extensionOf(kind))
        + "\" is expected (upper and lower case differ).";
}

std::string notValidMessage(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Bin: return "Bin file not valid.";
    case ImageKind::Bi2: return "Bi2 file not valid.";
    case ImageKind::Web: return "Web file not valid.";
    }
    return {};
}

std::string refusedWebImageMessage(std::string_view path, const std::string& reason)
{
    return "The *.web file \"" + std::string(path) + "\" is refused: " + reason + ".";
}

std::string fileNameOf(std::string_view path)
{
    // Only "/" separates folders. A path without one is returned whole, and a path ending in one
    // gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool hasImageExtension(ImageKind kind, std::string_view path)
{
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // Only the last dot counts: "a.bin.bak" ends in ".bak" and is no *.bin file, while a file
    // named just ".bin" passes.
    return dot != std::string::npos && std::string_view(name).substr(dot) == extensionOf(kind);
}

// Exactly one side of the result is filled: the image with an empty error, or no image with the
// reason.
ImageCheck makeLoadedImage(ImageKind kind, std::string_view path, ByteBuffer bytes)
{
    LoadedImage image;
    image.kind = kind;
    if (kind != ImageKind::Web) {
        image.header = readImageHeader(bytes);
        if (!image.header)
            return {std::nullopt, std::string(kInvalidFileMessage) + " " + imageHeaderProblem(kind, bytes) + "."};
        image.versionText = imageVersionText(*image.header);
    } else if (const WebImageCheck check = checkWebImage(bytes); !check.ok) {
        return {std::nullopt, refusedWebImageMessage(path, check.error)};
    }
    // The module firmware travels as one web entry whose length field is 16 bits wide.
    if (kind == ImageKind::Bin && bytes.size() > kMaxFirmwareFileSize)
        return {std::nullopt,
            "The *.bin file is " + std::to_string(bytes.size()) + " bytes long; a module firmware image holds at most "
                + std::to_string(kMaxFirmwareFileSize) + " bytes."};
    image.fileName = fileNameOf(path);
    image.lengthText = lengthText(bytes.size());
    // The move comes last because the header, the checks and the length text all read `bytes`
    // before it.
    image.bytes = std::move(bytes);
    return {std::move(image), {}};
}

} // namespace ruvo
