/*
 * Runs one parsed command and turns its outcome into messages and an exit code. Packing goes from
 * a folder listing through a plan to the writer; unpack and inc first read and check a web image,
 * and info picks its loader by file extension. Pack and unpack finish their plan before any output
 * is opened, so a refused input leaves an existing output as it was.
 */
#include "imagetool.h"

#include "filewriter.h"
#include "folderwalk.h"
#include "infotext.h"
#include "packplan.h"
#include "reflasher/images/imageloader.h"
#include "unpackplan.h"
#include "webcontent/includeexport.h"
#include "webcontent/webimagecheck.h"
#include "webcontent/webfile.h"

#include <filesystem>

namespace ruvo::imagetool {

namespace {

// A web image read from a file and checked; `exit` says how a failure ends.
struct ReadImage {
    ByteBuffer bytes;
    WebImageCheck check;
    int exit = kExitDone;
};

void printRefusal(const std::string& path, const WebImageCheck& check, std::ostream& err)
{
    err << path << ": " << check.error << ".\n";
}

// Prints the cause itself, so callers just pass the exit code on. A path that is not a regular
// file and a broken image are refusals (2); a file that is there but cannot be read is a failure
// (1).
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
    // Runs on the stored bytes, since the local buffer has been moved from by now.
    r.check = checkWebImage(r.bytes);
    if (!r.check.ok) {
        printRefusal(path, r.check, err);
        r.exit = kExitRefused;
    }
    return r;
}

int pack(const Command& c, std::ostream& err)
{
    // The output is passed as the file to exclude, so an image left in the folder by an earlier
    // run is not packed into the new one.
    const FolderListing listing = listFolder(c.input, c.output);
    if (!listing.ok) {
        err << listing.error << "\n";
        // Both a wrong name and an unreadable folder fail the listing; whether the path exists
        // picks the code, 2 when it is missing and 1 when it is there.
        return std::filesystem::exists(c.input) ? kExitFailed : kExitRefused;
    }
    // Skipped paths are notes and do not change the exit code.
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
    const UnpackPlan plan = planUnpack(image.check.scan.entries);
    if (!plan.ok) {
        err << c.input << ": " << plan.error << " Nothing was written.\n";
        return kExitRefused;
    }
    // The notes are printed before writing starts, so they are shown even if the writing then
    // fails.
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
        // The error code overload keeps a failed removal from throwing; its result is ignored, as
        // the failure is already reported.
        std::filesystem::remove(c.output, ec);
        return kExitFailed;
    }
    return kExitDone;
}

int info(const Command& c, std::ostream& out, std::ostream& err)
{
    // The loader's own checks and refusal texts, as the upgrader gives them.
    std::string refusal;
    // The loaders hand their message to this callback, which keeps the latest one; refuse reads
    // the same string by reference, so it must be called after a loader has reported.
    const ImageReport report = [&refusal](const std::string& message) { refusal = message; };
    const auto refuse = [&] {
        err << c.input << ": " << refusal << "\n";
        return kExitRefused;
    };
    for (ImageKind kind : {ImageKind::Bin, ImageKind::Bi2}) {
        // The extension alone selects the firmware loader. A name that matches neither kind falls
        // through to the web image reader below.
        if (!hasImageExtension(kind, c.input))
            continue;
        const ImageLoadResult loaded = kind == ImageKind::Bin ? loadBinImage(c.input, report)
                                                              : loadBi2Image(c.input, report);
        if (!loaded.ok || !loaded.image)
            return refuse();
        out << firmwareInfoText(*loaded.image);
        return kExitDone;
    }

    // A web image: the table as far as it reads, then where it breaks.
    const auto bytes = readImageFile(ImageKind::Web, c.input, report);
    if (!bytes)
        return refuse();
    const WebImageCheck check = checkWebImage(*bytes);
    // The layout can be known although the check failed. The entries that could be read then go to
    // the output, the break goes to err, and the exit code is still 2.
    if (check.layout)
        out << webInfoText(fileNameOf(c.input), bytes->size(), *check.layout, check.scan);
    if (!check.ok) {
        printRefusal(c.input, check, err);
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
    // Each enumerator returns from the switch, so this is reached only by a value outside the
    // enumeration.
    return kExitRefused;
}

int runImageTool(std::span<const std::string> args, std::ostream& out, std::ostream& err)
{
    const ParsedCommand parsed = parseCommandLine(args);
    // Only a refusal has no command. Asking for help yields one, so its text goes to out with exit
    // code 0.
    if (!parsed.command) {
        err << start::refusalText("ruvo-image", parsed.error, "Try ruvo-image --help.");
        return kExitRefused;
    }
    return runCommand(*parsed.command, out, err);
}

} // namespace ruvo::imagetool
