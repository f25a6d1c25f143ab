/*
 * Plans a web image from paths and sizes alone: it orders the files, has the head built from them
 * and adds up the image size. When the head is refused, it searches for the file to name in the
 * message. The file list and the head must stay in the same order, because the bytes are later
 * written straight from that list.
 */
#include "packplan.h"

#include <algorithm>

namespace ruvo::imagetool {

namespace {

// The file whose entry or bytes make the image reach the layout's limit.
const PackSource& fileThatPassesLimit(
    const std::vector<PackSource>& files, const std::vector<WebHeadEntry>& entries, WebLayout layout)
{
    // The limit itself is already too much: every comparison here uses >=.
    const std::size_t limit = webImageLimit(layout);
    const std::size_t head = webImageHeadSize(entries, layout);
    if (head >= limit) {
        // The table alone is too long: the entry that makes it so.
        for (std::size_t k = 1; k <= entries.size(); ++k)
            if (webImageHeadSize(std::span(entries).first(k), layout) >= limit)
                return files[k - 1];
    }
    // Example: with a limit of 1000, a head of 100 and files of 400 and 500 bytes, the total goes
    // to 500 and then 1000, so the second file is named.
    std::size_t total = head;
    for (const PackSource& f : files) {
        total += f.size;
        if (total >= limit)
            return f;
    }
    // Needs a list that is not empty, which the caller checks first.
    return files.back();
}

} // namespace

PackPlan planPack(std::vector<PackSource> files, WebLayout layout)
{
    // Sorted before the entries are made, so that files[k] and entries[k] describe the same file.
    // The order is by byte, so "B.htm" comes before "a.htm".
    std::sort(files.begin(), files.end(),
        [](const PackSource& a, const PackSource& b) { return a.entryPath < b.entryPath; });
    std::vector<WebHeadEntry> entries;
    entries.reserve(files.size());
    for (const PackSource& f : files)
        entries.push_back({f.entryPath, f.size});

    PackPlan plan;
    const WebImageBuild built = buildWebImageHead(entries, layout, plan.head);
    if (!built.ok) {
        plan.error = built.error;
        // A path with a space is refused for its own sake, so a sentence about the size would
        // mislead.
        const bool spaced = std::any_of(
            files.begin(), files.end(), [](const PackSource& f) { return f.entryPath.find(' ') != std::string::npos; });
        if (!spaced && !files.empty()) {
            const PackSource& culprit = fileThatPassesLimit(files, entries, layout);
            plan.error += " It reaches that size with \"" + culprit.entryPath + "\" (" + std::to_string(culprit.size)
                + " bytes).";
            if (layout == WebLayout::Standard)
                plan.error += " The \"Fat 24\" layout (--fat24) holds larger images.";
        }
        return plan;
    }
    plan.imageSize = plan.head.size();
    for (const PackSource& f : files)
        plan.imageSize += f.size;
    // Moved last, because the loops above still read the list.
    plan.files = std::move(files);
    plan.ok = true;
    return plan;
}

} // namespace ruvo::imagetool
