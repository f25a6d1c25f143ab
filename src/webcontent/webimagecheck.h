#pragma once
// The check every tool makes before it takes a file as a web image (ruvo-image,
// Reflasher's loader, ruvo-fleet): the file is not empty, starts like one of the
// two layouts, its table ends with the end mark inside the file, every entry's
// bytes lie inside the file, and the image stays within its layout's limit. A
// refusal names the byte where the image breaks. Pure.
#include "webimage.h"

#include <optional>
#include <string>
#include <string_view>

namespace ruvo {

struct WebImageCheck {
    bool ok = false;
    std::optional<WebLayout> layout; // nothing when the file starts like neither layout
    WebImageScan scan;               // the table as far as it reads
    std::size_t breakOffset = 0;     // on refusal: the byte where the image breaks
    std::string error;               // on refusal: "the standard web image breaks at byte 7 of 9: ..."
};

WebImageCheck checkWebImage(ByteView image);

// "standard" or "\"Fat 24\"".
std::string webLayoutName(WebLayout layout);

// True for an image that passes the check and holds no file, only its end mark:
// its upload erases every page, and the module then serves none. Every tool
// asks for an explicit choice before it uploads one.
bool holdsNoFile(const WebImageCheck& check);

// What each tool says about such an image: "The web image "site.web" holds no
// file: the module will then serve no page."
std::string noFileWarning(std::string_view fileName);

} // namespace ruvo
