#pragma once
// The plan of a pack: which files go into the web image, in which order, and
// the head (signature, entry table, end mark) that goes in front of their bytes.
// Pure: names and sizes in, head bytes or a refusal out.
#include "webcontent/webimage.h"

#include <string>
#include <vector>

namespace ruvo::imagetool {

// One file of the folder being packed.
struct PackSource {
    std::string entryPath;  // below the folder, "/" between folders, no leading "/"
    std::string sourcePath; // where the bytes are read from
    std::size_t size = 0;

    bool operator==(const PackSource&) const = default;
};

struct PackPlan {
    bool ok = false;
    std::vector<PackSource> files; // sorted by entry path, byte by byte
    ByteBuffer head;
    std::size_t imageSize = 0;
    std::string error; // on refusal; names the file that causes it
};

// Sorts the files by entry path (so the same folder always gives the same
// bytes) and builds the head. Refuses a path with a space and an image that
// does not fit the layout, naming the file with which it stops fitting.
PackPlan planPack(std::vector<PackSource> files, WebLayout layout);

} // namespace ruvo::imagetool
