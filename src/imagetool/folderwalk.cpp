/*
 * Walks a folder tree once and divides what it meets into regular files with their sizes and
 * skipped paths with a reason. The path to exclude is first brought into the same form as the
 * paths found, so that the walk can compare plain text. Success is set at the very end, so an
 * early return leaves ok false with the error filled in.
 */
#include "folderwalk.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ruvo::imagetool {

namespace {

// The path of `file` below `folder` when it lies inside it; empty otherwise.
std::string pathBelow(const fs::path& folder, const std::string& file)
{
    if (file.empty())
        return {};
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist, as with an output that
    // is not yet written.
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec)
        return {};
    const fs::path target = fs::weakly_canonical(file, ec);
    if (ec)
        return {};
    const fs::path rel = target.lexically_relative(root);
    // Example: below "/w/site", the file "/w/site/out.web" gives "out.web", while "/w/out.web"
    // gives "../out.web" and counts as outside.
    if (rel.empty() || *rel.begin() == "..")
        return {};
    return rel.generic_string();
}

} // namespace

FolderListing listFolder(const std::string& folder, const std::string& exclude)
{
    FolderListing listing;
    const fs::path root(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        listing.error = "\"" + folder + "\" is not a folder.";
        return listing;
    }
    const std::string excluded = pathBelow(root, exclude);

    // The folder the iterator fails in is the last one it entered or was about to enter.
    fs::path last = root;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    // increment(ec) reports an error instead of throwing and then leaves the iterator at the end,
    // so ec must be looked at to tell a failure from a finished walk.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        last = entry.path();
        const std::string below = entry.path().lexically_relative(root).generic_string();
        std::error_code kindError;
        // Links are tested first, because the two tests below look through a link to its target.
        if (entry.is_symlink(kindError)) {
            listing.skipped.push_back(below + " (a link)");
        } else if (entry.is_directory(kindError)) {
            // The iterator goes into the folder by itself. A folder without files leaves no trace
            // in the listing.
            continue;
        } else if (entry.is_regular_file(kindError)) {
            if (below == excluded)
                continue;
            std::error_code sizeError;
            const std::uintmax_t size = entry.file_size(sizeError);
            if (sizeError) {
                listing.error = "Cannot read the size of \"" + entry.path().string() + "\": " + sizeError.message() + ".";
                return listing;
            }
            listing.files.push_back({below, entry.path().string(), static_cast<std::size_t>(size)});
        } else {
            listing.skipped.push_back(below + " (not a regular file)");
        }
    }
    if (ec) {
        listing.error = "Cannot read the folder \"" + last.string() + "\": " + ec.message() + ".";
        return listing;
    }
    listing.ok = true;
    return listing;
}

} // namespace ruvo::imagetool
