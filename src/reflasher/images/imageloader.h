#pragma once
// Loading the images Reflasher uploads: the "0" marker, the existence and
// extension checks, reading the file and the checks of firmwareimage.h. Every
// refusal goes to the report function, which by default is reportText.
#include "firmwareimage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ruvo {

using ImageReport = std::function<void(const std::string& message)>;

// Sends the message through reportText as an error.
void reportImageError(const std::string& message);

struct ImageLoadResult {
    bool ok = false;
    std::optional<LoadedImage> image; // nothing on failure and for the path "0"
};

ImageLoadResult loadBinImage(const std::string& path, const ImageReport& report = reportImageError);
ImageLoadResult loadBi2Image(const std::string& path, const ImageReport& report = reportImageError);
ImageLoadResult loadWebImage(const std::string& path, const ImageReport& report = reportImageError);

struct ImageSet {
    std::optional<LoadedImage> bin;
    std::optional<LoadedImage> bi2;
    std::optional<LoadedImage> web;
};

// The paths looked at for each kind before the one given was chosen, when none
// of them named a file: a missing file's refusal names them all.
struct TriedPaths {
    std::vector<std::string> bin;
    std::vector<std::string> bi2;
    std::vector<std::string> web;
};

// Releases the three images, then loads *.bin, *.bi2 and *.web in this order and
// stops at the first failure, which is reported once more as "Bin file not
// valid." (or Bi2, Web); the later kinds stay unloaded. True when all three load.
bool loadImageFiles(const std::string& binPath, const std::string& bi2Path, const std::string& webPath,
    ImageSet& images, const ImageReport& report = reportImageError, const TriedPaths& tried = {});

} // namespace ruvo
