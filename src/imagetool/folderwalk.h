#pragma once
// Lists the files a pack takes from a folder: every regular file below it, at
// any depth. Links and special files are not followed or taken, so a pack never
// reads outside the folder.
#include "packplan.h"

#include <string>
#include <vector>

namespace ruvo::imagetool {

struct FolderListing {
    bool ok = false;
    std::vector<PackSource> files;    // in the order found
    std::vector<std::string> skipped; // paths below the folder left out, with the reason
    std::string error;
};

// `exclude`, when it names a file inside the folder, is left out (the image
// being written into the folder it is packed from).
FolderListing listFolder(const std::string& folder, const std::string& exclude);

} // namespace ruvo::imagetool
