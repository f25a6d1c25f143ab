// The unpack plan against arbitrary images: every path it would write stays
// below the output folder (no "..", ".", empty or absolute part), lies inside
// the image, and no path is both a file and a folder of another.
#include "imagetool/unpackplan.h"

#include <cstdlib>
#include <set>
#include <string_view>

namespace {

bool plainRelativePath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string_view part = path.substr(from, slash == std::string_view::npos ? slash : slash - from);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        from = slash + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ruvo::ByteView image(data, size);
    for (ruvo::WebLayout layout : {ruvo::WebLayout::Standard, ruvo::WebLayout::Fat24}) {
        const ruvo::WebImageScan scan = ruvo::scanWebImage(image, layout);
        if (!scan.ok)
            continue;
        const ruvo::imagetool::UnpackPlan plan = ruvo::imagetool::planUnpack(scan.entries);
        if (!plan.ok)
            continue;
        std::set<std::string> files;
        for (const ruvo::imagetool::UnpackItem& item : plan.items) {
            if (!plainRelativePath(item.relativePath) || item.offset > size || item.length > size - item.offset)
                std::abort();
            if (!files.insert(item.relativePath).second)
                std::abort();
        }
        for (const std::string& f : files) {
            const auto inside = files.lower_bound(f + "/");
            if (inside != files.end() && inside->starts_with(f + "/"))
                std::abort();
        }
    }
    return 0;
}
