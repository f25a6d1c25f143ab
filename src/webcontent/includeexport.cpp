/*
 * Turns image bytes into assembler lines of fixed width, as one string or piece by piece into a
 * file. Both ways use the same line writer, so the text is the same. The save command builds the
 * image first and then writes it, stopping at the first step that fails.
 */
#include "includeexport.h"

#include <algorithm>
#include <fstream>

namespace ruvo {

namespace {

constexpr char kPrefix[] = " dw 0x";
// Six characters of prefix, four hex digits and "\r\n".
constexpr std::size_t kLineSize = 12;
constexpr std::size_t kLinesPerChunk = 4096;

void appendHex(std::string& out, std::uint8_t b)
{
    constexpr char digits[] = "0123456789ABCDEF";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
}

// Lines for image bytes [from, to), `from` even.
void appendLines(std::string& out, ByteView image, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; i += 2) {
        out += kPrefix;
        // Tested against the image's end, not `to`. Bytes 12 34 56 give 0x3412 and 0xFF56.
        if (i + 1 < image.size()) {
            appendHex(out, image[i + 1]);
        } else {
            out += "FF";
        }
        appendHex(out, image[i]);
        out += "\r\n";
    }
}

} // namespace

std::string includeText(ByteView image)
{
    std::string out;
    out.reserve((image.size() + 1) / 2 * kLineSize);
    appendLines(out, image, 0, image.size());
    return out;
}

std::string includeFilePath(const std::string& chosenName)
{
    if (chosenName.ends_with(".inc"))
        return chosenName;
    return chosenName + ".inc";
}

bool writeIncludeFile(const std::string& path, ByteView image)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    // Written in chunks so a large image never needs its whole text in memory.
    std::string chunk;
    // 8192 bytes, an even number, so no pair is split and padding can only occur in the last
    // chunk.
    const std::size_t chunkBytes = 2 * kLinesPerChunk;
    for (std::size_t from = 0; from < image.size(); from += chunkBytes) {
        chunk.clear();
        appendLines(chunk, image, from, std::min(image.size(), from + chunkBytes));
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    // Closing flushes buffered text, so a late write error shows only afterwards.
    file.close();
    return !file.fail();
}

IncludeExport saveIncludeFile(
    const std::string& chosenName, std::span<const CWWWFile> files, WebLayout layout, ByteBuffer& webImage)
{
    IncludeExport result;
    if (files.empty())
        return result;
    result.path = includeFilePath(chosenName);
    // Built before the file is opened, so a refused build leaves an existing file untouched.
    const WebImageBuild built = buildWebImage(files, layout, webImage);
    if (!built.ok) {
        result.error = built.error;
        return result;
    }
    if (!writeIncludeFile(result.path, webImage)) {
        result.error = "Cannot create file " + result.path + ".";
        return result;
    }
    result.written = true;
    return result;
}

} // namespace ruvo
