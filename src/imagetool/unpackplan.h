#pragma once
// The plan of an unpack: where below the output folder each entry of a web
// image goes. An entry path that could leave the folder ("..", an absolute
// path) is refused before anything is written. Pure: the image's table in,
// relative paths or a refusal out.
#include "webcontent/webimage.h"

#include <string>
#include <string_view>
#include <vector>

namespace ruvo::imagetool {

// The path below the output folder that an entry path ("/css/site.css") is
// written to ("css/site.css"), or why it is refused.
struct EntryTarget {
    std::string relativePath; // empty when refused
    std::string error;
};
EntryTarget unpackTarget(std::string_view entryPath);

struct UnpackItem {
    std::string relativePath;
    std::size_t offset = 0;
    std::size_t length = 0;

    bool operator==(const UnpackItem&) const = default;
};

struct UnpackPlan {
    bool ok = false;
    std::vector<UnpackItem> items;  // in table order
    std::vector<std::string> notes; // entries left out, with the reason
    std::string error;
};

// Plans the writes for a well-formed image's table. A later entry with the path
// of an earlier one is left out (the module serves the first); an entry that
// needs a folder where another entry is a file is refused.
UnpackPlan planUnpack(const std::vector<WebTableEntry>& entries);

// A path as it can be shown in a message: quoted, bytes outside printable ASCII as \xNN.
std::string shownPath(std::string_view path);

} // namespace ruvo::imagetool
