/*
 * Turns command-line words and target list text into TargetOptions, and tests modules against the
 * type and name filters. The declare functions register handlers that fill the options while the
 * command line is read, and takeAddress adds plain address words to the same object. targetProblem
 * looks at combinations of options, so it belongs after all of them have been taken. Addresses
 * from words and from list text pass through mergeAddresses, which keeps the first of any repeats.
 */
#include "targets/targets.h"

#include "common/core/text.h"
#include "common/network/iptext.h"

#include <algorithm>
#include <fnmatch.h>

namespace ruvo::targets {

std::optional<std::uint32_t> parseModuleType(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X")) {
        // "0x" and eight hex digits make 10 characters, the most a 32-bit value needs.
        if (text.size() > 10)
            return std::nullopt;
        return parseNumber<std::uint32_t>(text.substr(2), 16);
    }
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const auto type = parseNumber<std::uint16_t>(text.substr(0, dot));
    const auto sub = parseNumber<std::uint16_t>(text.substr(dot + 1));
    if (!type || !sub)
        return std::nullopt;
    // The type goes in the upper 16 bits and the subtype in the lower: "1.2" gives 0x00010002.
    return (std::uint32_t(*type) << 16) | *sub;
}

void mergeAddresses(std::vector<std::string>& into, const std::vector<std::string>& more)
{
    // The search sees addresses appended earlier in this loop, so repeats within `more` are
    // dropped too. Equality is by text.
    for (const auto& a : more)
        if (std::find(into.begin(), into.end(), a) == into.end())
            into.push_back(a);
}

TargetListResult parseTargetList(std::string_view text)
{
    TargetListResult result;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the rest becomes empty, which ends the loop after this last
        // line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        line = trimBlanks(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (!checkIpText(line)) {
            result.error = "line " + std::to_string(lineNo) + ": not an IPv4 address: " + std::string(line);
            // One bad line refuses the whole list; the caller gets no partial set of addresses.
            result.addresses.clear();
            return result;
        }
        mergeAddresses(result.addresses, {std::string(line)});
    }
    return result;
}

bool nameMatches(const std::string& pattern, const std::string& name)
{
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

bool passesFilters(const ModuleFilter& filter, std::uint32_t type, const std::string& name)
{
    // An unset type or an empty pattern lets every module through. The empty pattern is tested
    // first because fnmatch would match it only against an empty name.
    return (!filter.type || type == *filter.type)
        && (filter.namePattern.empty() || nameMatches(filter.namePattern, name));
}

void declareAdapterOption(
    start::CommandLine& commandLine, const std::string& command, std::string& adapter, const std::string& group)
{
    // The handler keeps a reference to `adapter`, which must outlive the reading of the command
    // line.
    commandLine.value(command, "--adapter", [&adapter](const std::string& v) {
        if (!checkIpText(v))
            start::refuse("--adapter: not a local IPv4 address: " + v);
        adapter = v;
    }, group);
}

void declareTargetOptions(start::CommandLine& commandLine, const std::string& command, TargetOptions& o)
{
    commandLine.value(command, "--targets", [&o](const std::string& v) { o.targetFile = v; }, kTargetGroup);
    commandLine.flag(command, "--scan", [&o] { o.scan = true; }, kTargetGroup);
    declareAdapterOption(commandLine, command, o.adapter, kTargetGroup);
    commandLine.value(command, "--type", [&o](const std::string& v) {
        o.type = parseModuleType(v);
        if (!o.type)
            start::refuse("--type: expected T.S (1.2) or 0xTTTTSSSS, not " + v);
    }, kTargetGroup);
    commandLine.value(command, "--name", [&o](const std::string& v) { o.namePattern = v; }, kTargetGroup);
}

bool takeAddress(const std::string& word, TargetOptions& o)
{
    if (!checkIpText(word))
        return false;
    // A repeat is dropped here but still counts as taken, so the result is true.
    mergeAddresses(o.addresses, {word});
    return true;
}

std::string targetProblem(const TargetOptions& o)
{
    if (o.addresses.empty() && o.targetFile.empty() && !o.scan)
        return "no target: give addresses, --targets FILE or --scan";
    if (!o.adapter.empty() && !o.scan)
        return "--adapter only goes with --scan";
    return {};
}

} // namespace ruvo::targets
