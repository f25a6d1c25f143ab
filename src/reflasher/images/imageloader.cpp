/*
 * Turns a path into a checked image, or into a refusal already passed to the report function. The
 * single-kind loaders and the batch loader share loadImage, which goes from the marker test
 * through reading to the content check and stops at the first step that fails. The batch loader
 * runs it once per kind and moves each result into the caller's set.
 */
#include "imageloader.h"

#include "webcontent/webfile.h"

#include <filesystem>

namespace ruvo {

namespace {

constexpr std::string_view kNoImageMarker = "0";

ImageLoadResult loadImage(
    ImageKind kind, const std::string& path, const ImageReport& report, const std::vector<std::string>& tried = {})
{
    // Success without an image: callers must test ok, not image, to tell this from a failure. No
    // file is looked up for the marker.
    if (path == kNoImageMarker)
        return {true, std::nullopt};
    auto bytes = readImageFile(kind, path, report, tried);
    if (!bytes)
        return {};
    ImageCheck check = makeLoadedImage(kind, path, std::move(*bytes));
    if (!check.image) {
        report(check.error);
        return {};
    }
    return {true, std::move(check.image)};
}

} // namespace

std::optional<ByteBuffer> readImageFile(
    ImageKind kind, const std::string& path, const ImageReport& report, const std::vector<std::string>& tried)
{
    std::error_code ec;
    // With the error_code overload a path that cannot be queried counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        report(missingFileMessage(kind, tried.empty() ? std::vector<std::string> {path} : tried));
        return std::nullopt;
    }
    if (!hasImageExtension(kind, path)) {
        report(wrongExtensionMessage(kind, path));
        return std::nullopt;
    }
    auto bytes = readFileBytes(path);
    if (!bytes)
        report(unreadableFileMessage(kind));
    return bytes;
}

ImageLoadResult loadBinImage(const std::string& path, const ImageReport& report)
{
    return loadImage(ImageKind::Bin, path, report);
}

ImageLoadResult loadBi2Image(const std::string& path, const ImageReport& report)
{
    return loadImage(ImageKind::Bi2, path, report);
}

ImageLoadResult loadWebImage(const std::string& path, const ImageReport& report)
{
    return loadImage(ImageKind::Web, path, report);
}

bool loadImageFiles(const std::string& binPath, const std::string& bi2Path, const std::string& webPath,
    ImageSet& images, const ImageReport& report, const TriedPaths& tried)
{
    images = ImageSet{};
    // Holds references, so writing a step's slot fills the caller's set directly. If Bi2 fails,
    // the Bin image already stored stays there.
    const struct {
        ImageKind kind;
        const std::string& path;
        std::optional<LoadedImage>& slot;
        const std::vector<std::string>& tried;
    } steps[] = {
        {ImageKind::Bin, binPath, images.bin, tried.bin},
        {ImageKind::Bi2, bi2Path, images.bi2, tried.bi2},
        {ImageKind::Web, webPath, images.web, tried.web},
    };
    for (const auto& step : steps) {
        ImageLoadResult r = loadImage(step.kind, step.path, report, step.tried);
        if (!r.ok) {
            report(notValidMessage(step.kind));
            return false;
        }
        step.slot = std::move(r.image);
    }
    return true;
}

} // namespace ruvo
