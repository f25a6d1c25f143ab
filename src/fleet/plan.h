#pragma once
// The judgement of one module against the images before anything is written:
// which images it still needs, in the engine's order, or why it is skipped or
// refused. Uses the engine's own checks. Pure.
#include "reading.h"
#include "reflasher/images/firmwareimage.h"

#include <string>
#include <vector>

namespace ruvo::fleet {

// What the judgement needs of the loaded images.
struct PlanImages {
    const ImageHeader* bin = nullptr; // null: no module firmware given
    bool web = false;
    const ImageHeader* bi2 = nullptr;
    int i2cAddress = -1;
};

struct PlanRules {
    bool force = false;
    bool allowDowngrade = false;
};

struct ModulePlan {
    enum class Verdict { Upgrade, Skip, Refuse };
    Verdict verdict = Verdict::Skip;
    std::vector<ImageKind> steps; // Upgrade: the images to send, in the engine's order (bin, web, bi2)
    std::string reason;           // Skip and Refuse: why
};

ModulePlan judgeModule(const ModuleReading& reading, const PlanImages& images, const PlanRules& rules);

// For each reading, the index of an earlier reading of the same module (same
// MAC address), or -1. A module answering at two addresses is upgraded once.
std::vector<int> earlierReadingsOfSameModule(const std::vector<const ModuleReading*>& readings);

// A module read again after its upgrade: empty when it answers with every
// image (firmware and I2C device at the images' versions, the web image's files
// served); otherwise what it answers instead.
std::string upgradeNotConfirmed(const ModuleReading& reading, const PlanImages& images);

// "bin", "web", "bi2".
const char* imageKindName(ImageKind kind);

// "2.10 -> 2.11" for the module firmware (or the I2C device's with only a *.bi2);
// "web" alone for a web image; the current version alone when nothing changes it.
std::string versionChangeText(const ModuleReading& reading, const PlanImages& images, const ModulePlan& plan);

} // namespace ruvo::fleet
