/*
 * Builds web images and reads them back, for both layouts. shapeOf turns a layout into three
 * numbers, and the code that sizes, writes and scans a table works from those. Building goes from
 * the entries through checkBuild, which refuses before anything is written, to writeHead, which
 * needs a buffer already sized by headSize; the file bytes then follow in list order. Reading goes
 * through scanWebImage, and readWebImage copies content out only after that scan has accepted the
 * whole table.
 */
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
    // With a signature size of zero, the signature steps of writing and scanning copy and compare
    // nothing here.
    return {0, 2, kStandardImageLimit};
}

constexpr std::uint8_t kPathStart = '/';
constexpr std::uint8_t kPathEnd = ' ';
constexpr std::uint8_t kEndMark = '$';
constexpr std::size_t kEndMarkSize = 2;

// The first 2 counts the "/" before the name and the space behind it, the rest the offset and
// length fields: "a.htm" takes 5 + 2 + 4 = 11 bytes in the standard layout and 13 in "Fat 24".
std::size_t entrySize(std::size_t nameSize, const LayoutShape& shape) { return nameSize + 2 + 2 * shape.fieldWidth; }

std::size_t headSize(std::span<const WebHeadEntry> entries, const LayoutShape& shape)
{
    // The end mark is there even without entries, so the head of an empty list has 2 bytes, or 7
    // with the signature.
    std::size_t t = shape.signatureSize + kEndMarkSize;
    for (const WebHeadEntry& e : entries)
        t += entrySize(e.fileName.size(), shape);
    return t;
}

// Writes the highest byte first and returns the place behind the field: 0x1234 in two bytes
// becomes 0x12, 0x34. Bits above the width are dropped, so checkBuild has to bound the values
// beforehand.
std::uint8_t* putField(std::uint8_t* at, std::size_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;)
        *at++ = static_cast<std::uint8_t>(value >> (8 * i));
    return at;
}

// The inverse of putField, without a bounds check: the caller makes sure that at + width stays
// inside the image.
std::size_t readField(ByteView image, std::size_t at, std::size_t width)
{
    std::size_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = (v << 8) | image[at + i];
    return v;
}

// The refusals every build shares: a name with a space, an image too large for its fields.
WebImageBuild checkBuild(std::span<const WebHeadEntry> entries, WebLayout layout)
{
    for (const WebHeadEntry& e : entries) {
        if (e.fileName.find(' ') != std::string_view::npos)
            return {false, "The file name \"" + std::string(e.fileName)
                    + "\" contains a space; the module would end the path there. Rename the file."};
    }
    const LayoutShape shape = shapeOf(layout);
    std::size_t total = headSize(entries, shape);
    for (const WebHeadEntry& e : entries)
        total += e.length;
    // No offset or length exceeds the total, so a total below the limit makes every field fit:
    // 65535 bytes pass in the standard layout, 65536 are refused.
    if (total >= shape.limit) {
        const char* name = layout == WebLayout::Fat24 ? "\"Fat 24\"" : "standard";
        return {false, "The web image would be " + std::to_string(total) + " bytes; the " + name
                + " layout holds images of less than " + std::to_string(shape.limit) + " bytes."};
    }
    return {true, {}};
}

// Writes signature, table and end mark at `out`, which has room for headSize().
void writeHead(std::span<const WebHeadEntry> entries, const LayoutShape& shape, std::uint8_t* out)
{
    std::memcpy(out, kFat24Signature, shape.signatureSize);
    std::uint8_t* table = out + shape.signatureSize;
    // The first file starts right behind the head, each next one where the previous ends. For a
    // single 10-byte "a.htm" in the standard layout the head has 13 bytes, so the fields become 00
    // 0D and 00 0A.
    std::size_t offset = headSize(entries, shape);
    for (const WebHeadEntry& e : entries) {
        *table++ = kPathStart;
        table = std::copy(e.fileName.begin(), e.fileName.end(), table);
        *table++ = kPathEnd;
        table = putField(table, offset, shape.fieldWidth);
        table = putField(table, e.length, shape.fieldWidth);
        offset += e.length;
    }
    *table++ = kEndMark;
    *table++ = kEndMark;
}

// The entries only view the names, so `files` must outlive them unchanged. Lengths come from the
// content, not from the record's own length, which is -1 until it is set.
std::vector<WebHeadEntry> headEntriesOf(std::span<const CWWWFile> files)
{
    std::vector<WebHeadEntry> entries;
    entries.reserve(files.size());
    for (const CWWWFile& f : files)
        entries.push_back({f.fileName, f.content.size()});
    return entries;
}

std::string byteText(std::uint8_t b)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 0x0F];
}

WebImageScan broken(WebImageScan scan, std::size_t at, std::string error)
{
    scan.ok = false;
    scan.breakOffset = at;
    scan.error = std::move(error);
    return scan;
}

} // namespace

std::string shownBytes(ByteView bytes)
{
    std::string out = "\"";
    for (std::uint8_t b : bytes) {
        // The quote and the backslash are escaped too, so neither can be taken for the closing
        // quote or the start of an escape.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out.push_back(static_cast<char>(b));
        } else {
            constexpr char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0x0F]);
        }
    }
    return out + "\"";
}

std::size_t webImageSize(std::span<const CWWWFile> files, WebLayout layout)
{
    std::size_t total = headSize(headEntriesOf(files), shapeOf(layout));
    for (const CWWWFile& f : files)
        total += f.content.size();
    return total;
}

std::size_t webImageHeadSize(std::span<const WebHeadEntry> entries, WebLayout layout)
{
    return headSize(entries, shapeOf(layout));
}

std::size_t webImageLimit(WebLayout layout) { return shapeOf(layout).limit; }

WebImageBuild buildWebImageHead(std::span<const WebHeadEntry> entries, WebLayout layout, ByteBuffer& head)
{
    head.clear();
    WebImageBuild checked = checkBuild(entries, layout);
    if (!checked.ok)
        return checked;
    const LayoutShape shape = shapeOf(layout);
    head.resize(headSize(entries, shape));
    writeHead(entries, shape, head.data());
    return checked;
}

WebImageBuild buildWebImage(std::span<const CWWWFile> files, WebLayout layout, ByteBuffer& webImage)
{
    webImage.clear();
    const std::vector<WebHeadEntry> entries = headEntriesOf(files);
    WebImageBuild checked = checkBuild(entries, layout);
    if (!checked.ok)
        return checked;

    // Table and content are written straight into their places: one copy of each file.
    const LayoutShape shape = shapeOf(layout);
    webImage.resize(webImageSize(files, layout));
    writeHead(entries, shape, webImage.data());
    std::size_t offset = headSize(entries, shape);
    for (const CWWWFile& f : files) {
        // An empty buffer may have a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (!f.content.empty())
            std::memcpy(webImage.data() + offset, f.content.data(), f.content.size());
        offset += f.content.size();
    }
    return checked;
}

WebImageScan scanWebImage(ByteView image, WebLayout layout)
{
    const LayoutShape shape = shapeOf(layout);
    WebImageScan scan;
    // The size is tested first, so the comparison cannot run past the end of a short image.
    if (image.size() < shape.signatureSize
        || !std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(shape.signatureSize),
            kFat24Signature))
        return broken(std::move(scan), 0, "the image does not begin with the \"Fat 24\" signature");

    std::size_t pos = shape.signatureSize;
    // Each round starts with pos at an entry or at the end mark, and either returns, leaves the
    // loop or moves pos forward.
    for (;;) {
        const std::string entryName = "entry " + std::to_string(scan.entries.size() + 1);
        if (pos >= image.size())
            return broken(std::move(scan), pos, "the image ends inside the entry table, before the end mark \"$$\"");
        if (image[pos] == kEndMark) {
            if (image.size() - pos < kEndMarkSize)
                return broken(std::move(scan), pos, "the image ends inside the end mark \"$$\"");
            if (image[pos + 1] != kEndMark)
                return broken(std::move(scan), pos + 1,
                    "the end mark \"$$\" is followed by " + byteText(image[pos + 1]) + " instead of its second \"$\"");
            pos += kEndMarkSize;
            break;
        }
        if (image[pos] != kPathStart)
            return broken(std::move(scan), pos,
                entryName + " begins with " + byteText(image[pos]) + " instead of \"/\" (or the end mark \"$$\")");
        // Only the path is searched for its end. The fields behind it are skipped by width,
        // because their bytes may happen to equal a space or "$".
        const auto space = std::find(image.begin() + static_cast<std::ptrdiff_t>(pos), image.end(), kPathEnd);
        if (space == image.end())
            return broken(std::move(scan), pos, "the image ends inside the path of " + entryName);
        const std::size_t pathEnd = static_cast<std::size_t>(space - image.begin());
        const std::size_t fields = pathEnd + 1;
        const ByteView path = image.subspan(pos, pathEnd - pos);
        // The space was found inside the image, so `fields` is at most the image size and the
        // subtraction cannot wrap.
        if (image.size() - fields < 2 * shape.fieldWidth)
            return broken(std::move(scan), fields,
                "the image ends inside the offset and length of " + entryName + " " + shownBytes(path));
        scan.entries.push_back({std::string(path.begin(), path.end()), pos, readField(image, fields, shape.fieldWidth),
            readField(image, fields + shape.fieldWidth, shape.fieldWidth)});
        pos = fields + 2 * shape.fieldWidth;
    }
    scan.dataStart = pos;

    // Every file lies behind the end mark and inside the image.
    for (std::size_t i = 0; i < scan.entries.size(); ++i) {
        const WebTableEntry& e = scan.entries[i];
        // The order matters: the subtraction cannot wrap once the offset is known to be within the
        // size. In a 23-byte image whose table ends at 13, offset 13 allows a length of up to 10,
        // and an empty file may have offset 23.
        if (e.offset < pos || e.offset > image.size() || e.length > image.size() - e.offset) {
            const ByteView path(reinterpret_cast<const std::uint8_t*>(e.path.data()), e.path.size());
            const std::string where = e.offset < pos ? "starts inside the entry table"
                                                     : "runs past the end of the image (" + std::to_string(image.size())
                    + " bytes)";
            // The break is placed at the entry in the table, since the offset it gives may lie
            // outside the image.
            return broken(std::move(scan), e.tableOffset,
                "entry " + std::to_string(i + 1) + " " + shownBytes(path) + " (offset " + std::to_string(e.offset)
                    + ", length " + std::to_string(e.length) + ") " + where);
        }
    }
    scan.ok = true;
    return scan;
}

std::optional<std::vector<WebEntry>> readWebImage(ByteView image, WebLayout layout)
{
    const WebImageScan scan = scanWebImage(image, layout);
    if (!scan.ok)
        return std::nullopt;
    std::vector<WebEntry> entries;
    entries.reserve(scan.entries.size());
    for (const WebTableEntry& e : scan.entries) {
        const auto content = image.subspan(e.offset, e.length);
        entries.push_back({e.path, ByteBuffer(content.begin(), content.end())});
    }
    return entries;
}

// Looks only at the first bytes, so a result tells which layout to scan with, not that the image
// is well formed.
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
