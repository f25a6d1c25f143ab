#include "imagetool.h"

#include "filewriter.h"
#include "folderwalk.h"
#include "infotext.h"
#include "packplan.h"
#include "reflasher/images/imageloader.h"
#include "unpackplan.h"
#include "webcontent/includeexport.h"
#include "webcontent/webfile.h"

#include <filesystem>

namespace ruvo::imagetool {

namespace {

// A web image read from a file and checked; `exit` says how a failure ends.
struct ReadImage {
    ByteBuffer bytes;
    WebLayout layout = WebLayout::Standard;
    WebImageScan scan;
    int exit = kExitDone;
};

ReadImage readWebImageFile(const std::string& path, std::ostream& err)
{
    ReadImage r;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        err << path << ": no such file.\n";
        r.exit = kExitRefused;
        return r;
    }
    auto bytes = readFileBytes(path);
    if (!bytes) {
        err << path << ": cannot be read.\n";
        r.exit = kExitFailed;
        return r;
    }
    r.bytes = std::move(*bytes);
    const auto layout = detectWebLayout(r.bytes);
    if (!layout) {
        err << path << ": not a web image; it starts with neither \"/\", the end mark \"$$\" nor the \"Fat 24\" signature.\n";
        r.exit = kExitRefused;
        return r;
    }
    r.layout = *layout;
    r.scan = scanWebImage(r.bytes, r.layout);
    if (!r.scan.ok) {
        err << path << ": the " << layoutName(r.layout) << " web image breaks at byte " << r.scan.breakOffset << " of "
            << r.bytes.size() << ": " << r.scan.error << ".\n";
        r.exit = kExitRefused;
    }
    return r;
}

int pack(const Command& c, std::ostream& err)
{
    const FolderListing listing = listFolder(c.input, c.output);
    if (!listing.ok) {
        err << listing.error << "\n";
        return std::filesystem::exists(c.input) ? kExitFailed : kExitRefused;
    }
    for (const std::string& s : listing.skipped)
        err << "Left out: " << s << "\n";
    const PackPlan plan = planPack(listing.files, c.fat24 ? WebLayout::Fat24 : WebLayout::Standard);
    if (!plan.ok) {
        err << plan.error << "\n";
        return kExitRefused;
    }
    std::string error;
    if (!writePackedImage(plan, c.output, error)) {
        err << error << "\n";
        return kExitFailed;
    }
    return kExitDone;
}

int unpack(const Command& c, std::ostream& err)
{
    const ReadImage image = readWebImageFile(c.input, err);
    if (image.exit != kExitDone)
        return image.exit;
    const UnpackPlan plan = planUnpack(image.scan.entries);
    if (!plan.ok) {
        err << c.input << ": " << plan.error << " Nothing was written.\n";
        return kExitRefused;
    }
    for (const std::string& note : plan.notes)
        err << c.input << ": " << note << "\n";
    std::string error;
    if (!writeUnpackedImage(image.bytes, plan, c.output, error)) {
        err << error << "\n";
        return kExitFailed;
    }
    return kExitDone;
}

int inc(const Command& c, std::ostream& err)
{
    const ReadImage image = readWebImageFile(c.input, err);
    if (image.exit != kExitDone)
        return image.exit;
    if (!writeIncludeFile(c.output, image.bytes)) {
        err << "Cannot create file " << c.output << ".\n";
        std::error_code ec;
        std::filesystem::remove(c.output, ec);
        return kExitFailed;
    }
    return kExitDone;
}

int info(const Command& c, std::ostream& out, std::ostream& err)
{
    // The loader's own checks and refusal texts, as the upgrader gives them.
    std::string refusal;
    const ImageReport report = [&refusal](const std::string& message) { refusal = message; };
    ImageKind kind = ImageKind::Web;
    ImageLoadResult loaded;
    if (hasImageExtension(ImageKind::Bin, c.input)) {
        kind = ImageKind::Bin;
        loaded = loadBinImage(c.input, report);
    } else if (hasImageExtension(ImageKind::Bi2, c.input)) {
        kind = ImageKind::Bi2;
        loaded = loadBi2Image(c.input, report);
    } else {
        loaded = loadWebImage(c.input, report);
    }
    if (!loaded.ok || !loaded.image) {
        err << c.input << ": " << refusal << "\n";
        return kExitRefused;
    }
    const LoadedImage& image = *loaded.image;
    if (kind != ImageKind::Web) {
        out << firmwareInfoText(image);
        return kExitDone;
    }

    const auto layout = detectWebLayout(image.bytes);
    if (!layout) {
        err << c.input << ": not a web image; it starts with neither \"/\", the end mark \"$$\" nor the \"Fat 24\" signature.\n";
        return kExitRefused;
    }
    const WebImageScan scan = scanWebImage(image.bytes, *layout);
    out << webInfoText(image.fileName, image.bytes.size(), *layout, scan);
    if (!scan.ok) {
        err << c.input << ": the " << layoutName(*layout) << " web image breaks at byte " << scan.breakOffset << " of "
            << image.bytes.size() << ": " << scan.error << ".\n";
        return kExitRefused;
    }
    return kExitDone;
}

} // namespace

int runCommand(const Command& command, std::ostream& out, std::ostream& err)
{
    switch (command.action) {
    case Action::Help: out << usageText(); return kExitDone;
    case Action::Pack: return pack(command, err);
    case Action::Unpack: return unpack(command, err);
    case Action::Inc: return inc(command, err);
    case Action::Info: return info(command, out, err);
    }
    return kExitRefused;
}

int runImageTool(std::span<const std::string> args, std::ostream& out, std::ostream& err)
{
    const ParsedCommand parsed = parseCommandLine(args);
    if (!parsed.command) {
        err << "ruvo-image: " << parsed.error << "\nTry ruvo-image --help.\n";
        return kExitRefused;
    }
    return runCommand(*parsed.command, out, err);
}

} // namespace ruvo::imagetool
