/*
 * Builds images in memory: a firmware file made of a computed byte pattern with a header laid over
 * it, and a web image packed from three short pages. Both depend on nothing but their arguments
 * and fixed text, so repeated calls give equal bytes.
 */
#include "sample_images.h"

#include "webcontent/webimage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ruvo::vmod {

ByteBuffer sampleFirmware(std::uint32_t type, const VersionBytes& version, const VersionBytes& minimum,
    std::size_t size)
{
    // The header ends at byte 30 + 4 = 34, so a smaller size is raised to 34 and the writes below
    // stay inside the buffer.
    ByteBuffer file(std::max<std::size_t>(size, 34));
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string magic = "Varnok";
    std::copy(magic.begin(), magic.end(), file.begin() + 16);
    for (int i = 0; i < 4; ++i) {
        // Highest byte first: type 0x00010002 is stored as 00 01 00 02 at offsets 22 to 25.
        file[22 + i] = static_cast<std::uint8_t>(type >> (24 - 8 * i));
        file[26 + i] = version[i];
        file[30 + i] = minimum[i];
    }
    return file;
}

ByteBuffer sampleWebImage()
{
    const std::pair<const char*, std::string> pages[] = {
        {"index.html",
            "<html><head><title>Ruvo-TCP</title><link rel=\"stylesheet\" href=\"style.css\"></head>"
            "<body><h1>Ruvo-TCP module</h1><p>Web content loaded by Reflasher.</p>"
            "<a href=\"status.html\">Status</a></body></html>\n"},
        {"style.css", "body { font-family: sans-serif; margin: 2em; } h1 { color: #1a4f8b; }\n"},
        {"status.html", "<html><body><h1>Status</h1><p>All inputs normal.</p></body></html>\n"},
    };
    std::vector<CWWWFile> files;
    for (const auto& [name, text] : pages) {
        CWWWFile f;
        f.fileName = name;
        f.content.assign(text.begin(), text.end());
        f.length = static_cast<std::int32_t>(f.content.size());
        files.push_back(std::move(f));
    }
    ByteBuffer image;
    buildWebImage(files, WebLayout::Standard, image);
    return image;
}

} // namespace ruvo::vmod
