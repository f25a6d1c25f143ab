#include "firmwareimage.h"

#include "webcontent/firmwarewrap.h"

#include <algorithm>

namespace ruvo {

namespace {

std::string_view extensionOf(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Bin: return ".bin";
    case ImageKind::Bi2: return ".bi2";
    case ImageKind::Web: return ".web";
    }
    return {};
}

VersionWord versionWordAt(ByteView file, std::size_t at)
{
    return decodeVersionWord(file[at], file[at + 1], file[at + 2], file[at + 3]);
}

} // namespace

std::optional<ImageHeader> readImageHeader(ByteView file)
{
    if (file.size() < kImageHeaderOffset + kImageHeaderSize)
        return std::nullopt;
    const ByteView h = file.subspan(kImageHeaderOffset, kImageHeaderSize);
    if (!std::equal(kImageMagic.begin(), kImageMagic.end(), h.begin()))
        return std::nullopt;
    const VersionWord version = versionWordAt(h, 10);
    const VersionWord minimum = versionWordAt(h, 14);
    ImageHeader out;
    out.imageType = readBe32(h, 6);
    out.imageFirmware = version.firmware;
    out.highestHardware = version.hardware;
    out.lowestFirmware = minimum.firmware;
    out.lowestHardware = minimum.hardware;
    return out;
}

std::string imageVersionText(const ImageHeader& header)
{
    std::string text = versionText(header.imageFirmware);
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

std::string notValidMessage(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Bin: return "Bin file not valid.";
    case ImageKind::Bi2: return "Bi2 file not valid.";
    case ImageKind::Web: return "Web file not valid.";
    }
    return {};
}

std::string fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool hasImageExtension(ImageKind kind, std::string_view path)
{
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    return dot != std::string::npos && std::string_view(name).substr(dot) == extensionOf(kind);
}

ImageCheck makeLoadedImage(ImageKind kind, std::string_view path, ByteBuffer bytes)
{
    LoadedImage image;
    image.kind = kind;
    if (kind != ImageKind::Web) {
        image.header = readImageHeader(bytes);
        if (!image.header)
            return {std::nullopt, std::string(kInvalidFileMessage)};
        image.versionText = imageVersionText(*image.header);
    }
    // The module firmware travels as one web entry whose length field is 16 bits wide.
    if (kind == ImageKind::Bin && bytes.size() > kMaxFirmwareFileSize)
        return {std::nullopt,
            "The *.bin file is " + std::to_string(bytes.size()) + " bytes long; a module firmware image holds at most "
                + std::to_string(kMaxFirmwareFileSize) + " bytes."};
    image.fileName = fileNameOf(path);
    image.lengthText = lengthText(bytes.size());
    image.bytes = std::move(bytes);
    return {std::move(image), {}};
}

} // namespace ruvo
