// The web image reader against arbitrary images: every entry it gives lies inside
// the image, the scan agrees with it, and an image rebuilt from the entries reads
// back the same.
#include "webcontent/webimage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ruvo::ByteView image(data, size);
    (void)ruvo::detectWebLayout(image);
    for (ruvo::WebLayout layout : {ruvo::WebLayout::Standard, ruvo::WebLayout::Fat24}) {
        const auto entries = ruvo::readWebImage(image, layout);
        // The scan agrees with the reader and places a break inside the image or at its end.
        const ruvo::WebImageScan scan = ruvo::scanWebImage(image, layout);
        if (scan.ok != entries.has_value() || (!scan.ok && (scan.breakOffset > size || scan.error.empty())))
            std::abort();
        if (!entries)
            continue;
        std::vector<ruvo::CWWWFile> files;
        for (const ruvo::WebEntry& e : *entries) {
            if (e.path.empty() || e.path[0] != '/' || e.path.find(' ') != std::string::npos || e.content.size() > size)
                std::abort();
            files.push_back({e.path.substr(1), e.content, static_cast<std::int32_t>(e.content.size())});
        }
        ruvo::ByteBuffer rebuilt;
        if (!ruvo::buildWebImage(files, layout, rebuilt).ok)
            continue; // the entries may overlap, so the rebuilt image can outgrow the layout
        if (ruvo::readWebImage(rebuilt, layout) != entries)
            std::abort();
    }
    return 0;
}
