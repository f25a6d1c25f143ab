/*
 * Decides where each entry of a web image goes below the output folder, before anything is
 * written. Each path is checked alone and then against the entries before it, with one map for
 * file paths and one for the folders they need. A path that cannot be used or a clash of file and
 * folder refuses the whole plan, while a repeated path is just noted and skipped.
 */
#include "unpackplan.h"

#include <unordered_map>
#include <unordered_set>

namespace ruvo::imagetool {

namespace {

// The index counts from 0, the text from 1.
std::string entryText(std::size_t index, std::string_view path)
{
    return "entry " + std::to_string(index + 1) + " " + shownPath(path);
}

} // namespace

std::string shownPath(std::string_view path)
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : path) {
        // Plain char may be signed; without the cast a byte such as 0xE9 could give a negative
        // table index. It is shown as \xE9, from the digits 14 and 9.
        const auto b = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, so the end of the path and a real escape
        // cannot be mistaken.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0x0F]);
        }
    }
    return out + "\"";
}

// "/a/b.htm" becomes "a/b.htm". An empty error means that the path can be used.
EntryTarget unpackTarget(std::string_view entryPath)
{
    if (entryPath.empty() || entryPath.front() != '/')
        return {{}, "does not start with \"/\""};
    const std::string_view rest = entryPath.substr(1);
    if (rest.empty())
        return {{}, "has no file name"};
    // "//x/y" would leave "/x/y", which starts at the root of the file system.
    if (rest.front() == '/')
        return {{}, "is an absolute path; it would be written outside the output folder"};
    // The writer passes names as C strings, which would end at the NUL.
    if (rest.find('\0') != std::string_view::npos)
        return {{}, "contains a NUL byte"};
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', from);
        // For the last part the count is npos, which takes all that is left. "a/../b" is refused
        // at its second part, and "a/" at the empty part behind the slash.
        const std::string_view part = rest.substr(from, slash == std::string_view::npos ? slash : slash - from);
        if (part == "..")
            return {{}, "contains \"..\"; it would be written outside the output folder"};
        if (part.empty() || part == ".")
            return {{}, "contains an empty or \".\" folder name"};
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
    return {std::string(rest), {}};
}

UnpackPlan planUnpack(const std::vector<WebTableEntry>& entries)
{
    UnpackPlan plan;
    // Returns a fresh plan, so items and notes gathered so far are dropped.
    const auto refuse = [](std::string error) {
        UnpackPlan refused;
        refused.error = std::move(error);
        return refused;
    };
    std::unordered_map<std::string, std::size_t> fileOf;   // relative path -> entry index
    std::unordered_map<std::string, std::size_t> folderOf; // folder path -> first entry needing it
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WebTableEntry& e = entries[i];
        EntryTarget target = unpackTarget(e.path);
        if (!target.error.empty()) {
            return refuse(entryText(i, e.path) + " " + target.error + ".");
        }
        const std::string& rel = target.relativePath;
        // Skipping the repeat also keeps it from overwriting the first entry's file when the plan
        // is written.
        if (const auto same = fileOf.find(rel); same != fileOf.end()) {
            plan.notes.push_back(entryText(i, e.path) + " repeats the path of entry " + std::to_string(same->second + 1)
                + "; only the first is written (the module serves the first).");
            continue;
        }
        // Catches "/a/b" followed by "/a"; the loop below catches the opposite order.
        if (const auto folder = folderOf.find(rel); folder != folderOf.end()) {
            return refuse(entryText(i, e.path) + " is a file, but "
                + entryText(folder->second, entries[folder->second].path) + " needs a folder of that name.");
        }
        // Visits each folder on the way: "a/b/c" gives "a" and then "a/b".
        for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
            const std::string folder = rel.substr(0, slash);
            if (const auto file = fileOf.find(folder); file != fileOf.end()) {
                return refuse(entryText(i, e.path) + " needs a folder " + shownPath(folder) + ", but "
                    + entryText(file->second, entries[file->second].path) + " is a file of that name.");
            }
            // emplace leaves an existing key alone, so the map keeps the first entry that needed
            // the folder.
            folderOf.emplace(folder, i);
        }
        fileOf.emplace(rel, i);
        plan.items.push_back({rel, e.offset, e.length});
    }
    plan.ok = true;
    return plan;
}

} // namespace ruvo::imagetool
