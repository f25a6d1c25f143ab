#pragma once
// Files that are not web images, as they reach the tools: each breaks at a byte
// the web image check names. Uploading any of them would erase a module's web
// area for nothing.
#include "webcontent/webimage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::test {

struct BadWebImage {
    const char* name; // also the file name's stem in tests that write them
    ByteBuffer bytes;
    std::optional<std::size_t> breaksAt; // nothing: wherever the bytes happen to break
    const char* reason;                  // part of the refusal
};

// A standard image of two pages, as Setbench or ruvo-image build it.
inline ByteBuffer twoPageWebImage()
{
    std::vector<CWWWFile> files(2);
    files[0].fileName = "index.html";
    files[0].content = ByteBuffer(40, 'i');
    files[1].fileName = "logo.gif";
    files[1].content = ByteBuffer(30, 'g');
    for (CWWWFile& f : files)
        f.length = static_cast<std::int32_t>(f.content.size());
    ByteBuffer image;
    buildWebImage(files, WebLayout::Standard, image);
    return image;
}

// A standard image of `size` bytes whose table is sound: two entries of 60,000
// and 5,000 bytes, then padding no entry points to.
inline ByteBuffer standardImageOfSize(std::size_t size)
{
    const ByteBuffer head {'/', 'a', ' ', 0x00, 0x10, 0xEA, 0x60, '/', 'b', ' ', 0xEA, 0x70, 0x13, 0x88, '$', '$'};
    ByteBuffer image = head;
    image.resize(size, 0x5A);
    return image;
}

inline std::vector<BadWebImage> badWebImages()
{
    const ByteBuffer good = twoPageWebImage(); // entries at 0 and 16, the end mark at 30, pages from 32
    ByteBuffer random(2000);
    std::uint32_t seed = 18;
    for (std::uint8_t& b : random) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return {
        {"empty", {}, 0, "the file is empty"},
        {"cut_in_table", ByteBuffer(good.begin(), good.begin() + 15), 12,
            "ends inside the offset and length of entry 1 \"/index.html\""},
        {"cut_at_end", ByteBuffer(good.begin(), good.end() - 1), 16,
            "entry 2 \"/logo.gif\" (offset 72, length 30) runs past"},
        {"random_bytes", random, std::nullopt, "web image breaks at byte"},
        {"table_past_end", {'/', 'a', ' ', 0x00, 0xFF, 0x00, 0x05, '$', '$', 1, 2, 3, 4, 5}, 0,
            "(offset 255, length 5) runs past the end of the image (14 bytes)"},
        {"standard_70015", standardImageOfSize(70015), 65536, "holds images of less than 65536 bytes"},
    };
}

// One of them by its name.
inline ByteBuffer badWebImage(std::string_view name)
{
    for (BadWebImage& bad : badWebImages())
        if (bad.name == name)
            return std::move(bad.bytes);
    return {};
}

} // namespace ruvo::test
