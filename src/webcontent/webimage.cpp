#include "webimage.h"

#include <algorithm>
#include <cstring>

namespace ruvo {

namespace {

struct LayoutShape {
    std::size_t signatureSize; // bytes before the table
    std::size_t fieldWidth;    // bytes of each offset and length field
    std::size_t limit;         // every image of the layout is shorter than this
};

LayoutShape shapeOf(WebLayout layout)
{
    if (layout == WebLayout::Fat24)
        return {sizeof kFat24Signature, 3, kFat24ImageLimit};
    return {0, 2, kStandardImageLimit};
}

constexpr std::uint8_t kPathStart = '/';
constexpr std::uint8_t kPathEnd = ' ';
constexpr std::uint8_t kEndMark = '$';
constexpr std::size_t kEndMarkSize = 2;

std::size_t tableSize(std::span<const CWWWFile> files, const LayoutShape& shape)
{
    std::size_t t = 0;
    for (const CWWWFile& f : files)
        t += f.fileName.size() + 2 + 2 * shape.fieldWidth;
    return t;
}

std::uint8_t* putField(std::uint8_t* at, std::size_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;)
        *at++ = static_cast<std::uint8_t>(value >> (8 * i));
    return at;
}

std::size_t readField(ByteView image, std::size_t at, std::size_t width)
{
    std::size_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = (v << 8) | image[at + i];
    return v;
}

} // namespace

std::size_t webImageSize(std::span<const CWWWFile> files, WebLayout layout)
{
    const LayoutShape shape = shapeOf(layout);
    std::size_t contentSize = 0;
    for (const CWWWFile& f : files)
        contentSize += f.content.size();
    return shape.signatureSize + tableSize(files, shape) + kEndMarkSize + contentSize;
}

WebImageBuild buildWebImage(std::span<const CWWWFile> files, WebLayout layout, ByteBuffer& webImage)
{
    webImage.clear();
    for (const CWWWFile& f : files) {
        if (f.fileName.find(' ') != std::string::npos)
            return {false, "The file name \"" + f.fileName
                    + "\" contains a space; the module would end the path there. Rename the file."};
    }
    const LayoutShape shape = shapeOf(layout);
    const std::size_t total = webImageSize(files, layout);
    if (total >= shape.limit) {
        const char* name = layout == WebLayout::Fat24 ? "\"Fat 24\"" : "standard";
        return {false, "The web image would be " + std::to_string(total) + " bytes; the " + name
                + " layout holds images of less than " + std::to_string(shape.limit) + " bytes."};
    }

    // Table and content are written straight into their places: one copy of each file.
    webImage.resize(total);
    std::uint8_t* table = webImage.data();
    std::memcpy(table, kFat24Signature, shape.signatureSize);
    table += shape.signatureSize;
    const std::size_t contentStart = shape.signatureSize + tableSize(files, shape) + kEndMarkSize;
    std::size_t offset = contentStart;
    for (const CWWWFile& f : files) {
        *table++ = kPathStart;
        table = std::copy(f.fileName.begin(), f.fileName.end(), table);
        *table++ = kPathEnd;
        table = putField(table, offset, shape.fieldWidth);
        table = putField(table, f.content.size(), shape.fieldWidth);
        if (!f.content.empty())
            std::memcpy(webImage.data() + offset, f.content.data(), f.content.size());
        offset += f.content.size();
    }
    *table++ = kEndMark;
    *table++ = kEndMark;
    return {true, {}};
}

std::optional<std::vector<WebEntry>> readWebImage(ByteView image, WebLayout layout)
{
    const LayoutShape shape = shapeOf(layout);
    if (image.size() < shape.signatureSize
        || !std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(shape.signatureSize),
            kFat24Signature))
        return std::nullopt;

    struct Slot {
        std::size_t pathStart, pathEnd, offset, length;
    };
    std::vector<Slot> slots;
    std::size_t pos = shape.signatureSize;
    for (;;) {
        if (pos >= image.size())
            return std::nullopt;
        if (image[pos] == kEndMark) {
            if (image.size() - pos < kEndMarkSize || image[pos + 1] != kEndMark)
                return std::nullopt;
            pos += kEndMarkSize;
            break;
        }
        if (image[pos] != kPathStart)
            return std::nullopt;
        const auto space = std::find(image.begin() + static_cast<std::ptrdiff_t>(pos), image.end(), kPathEnd);
        if (space == image.end())
            return std::nullopt;
        const std::size_t pathEnd = static_cast<std::size_t>(space - image.begin());
        const std::size_t fields = pathEnd + 1;
        if (image.size() - fields < 2 * shape.fieldWidth)
            return std::nullopt;
        slots.push_back({pos, pathEnd, readField(image, fields, shape.fieldWidth),
            readField(image, fields + shape.fieldWidth, shape.fieldWidth)});
        pos = fields + 2 * shape.fieldWidth;
    }

    // Every file lies behind the end mark and inside the image.
    std::vector<WebEntry> entries;
    entries.reserve(slots.size());
    for (const Slot& s : slots) {
        if (s.offset < pos || s.offset > image.size() || s.length > image.size() - s.offset)
            return std::nullopt;
        const auto path = image.subspan(s.pathStart, s.pathEnd - s.pathStart);
        const auto content = image.subspan(s.offset, s.length);
        entries.push_back({std::string(path.begin(), path.end()), ByteBuffer(content.begin(), content.end())});
    }
    return entries;
}

std::optional<WebLayout> detectWebLayout(ByteView image)
{
    if (image.size() >= sizeof kFat24Signature
        && std::equal(std::begin(kFat24Signature), std::end(kFat24Signature), image.begin()))
        return WebLayout::Fat24;
    if (!image.empty() && (image[0] == kPathStart || image[0] == kEndMark))
        return WebLayout::Standard;
    return std::nullopt;
}

} // namespace ruvo
