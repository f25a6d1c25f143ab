/*
 * Decides whether bytes can be taken as a web image, in a fixed order: empty input, layout, table,
 * then total size. The first failed step ends the check through refused, which keeps the layout
 * and scan found so far and puts the position in front of the reason.
 */
#include "webimagecheck.h"

#include <cstdio>

namespace ruvo {

namespace {

WebImageCheck refused(WebImageCheck check, std::size_t size, std::size_t at, const std::string& what)
{
    const std::string layout = check.layout ? webLayoutName(*check.layout) + " " : std::string();
    check.ok = false;
    check.breakOffset = at;
    check.error = "the " + layout + "web image breaks at byte " + std::to_string(at) + " of " + std::to_string(size)
        + ": " + what;
    return check;
}

} // namespace

std::string webLayoutName(WebLayout layout) { return layout == WebLayout::Fat24 ? "\"Fat 24\"" : "standard"; }

// A refused check can have no entries either, hence the test of ok.
bool holdsNoFile(const WebImageCheck& check) { return check.ok && check.scan.entries.empty(); }

std::string noFileWarning(std::string_view fileName)
{
    return "The web image \"" + std::string(fileName) + "\" holds no file: the module will then serve no page.";
}

WebImageCheck checkWebImage(ByteView image)
{
    WebImageCheck check;
    const std::size_t size = image.size();
    if (image.empty())
        return refused(std::move(check), size, 0, "the file is empty, not a web image");
    check.layout = detectWebLayout(image);
    if (!check.layout) {
        char first[8];
        std::snprintf(first, sizeof first, "0x%02X", image[0]);
        return refused(std::move(check), size, 0,
            std::string("not a web image; it starts with ") + first
                + ", neither \"/\", the end mark \"$$\" nor the \"Fat 24\" signature");
    }
    check.scan = scanWebImage(image, *check.layout);
    if (!check.scan.ok) {
        // Both are copied out first: check is moved into the call, and a reference to the error
        // inside it could then find the text gone.
        const std::size_t at = check.scan.breakOffset;
        const std::string what = check.scan.error;
        return refused(std::move(check), size, at, what);
    }
    // The table's fields could not address a byte past the limit: the module would not either.
    const std::size_t limit = webImageLimit(*check.layout);
    // The scan accepts bytes that belong to no entry, so the total size needs its own test.
    if (size >= limit)
        return refused(std::move(check), size, limit,
            "the " + webLayoutName(*check.layout) + " layout holds images of less than " + std::to_string(limit)
                + " bytes");
    check.ok = true;
    return check;
}

} // namespace ruvo
