/*
 * Turns one NAME or NAME=VALUE text into a change to a set of faults. applyFault works on its own
 * copy, so the caller's faults stay as they were when the text is refused, and faults add up when
 * the caller passes the returned copy in again. Numbers and version words go through the parsers
 * of option_values, and ok decides at the end whether the copy or nothing comes back.
 */
#include "option_faults.h"

#include "option_values.h"

#include <string>

namespace ruvo::vmod {

std::optional<Faults> applyFault(Faults f, std::string_view text)
{
    const std::size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    // No '=' and an empty value must stay apart: "refuse" takes its default word below, while
    // "refuse=" is turned down.
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(text.substr(eq + 1));
    // For faults that are plain switches: "silent=" and "silent=1" are refused, not read as
    // "silent".
    auto flag = [&](bool& field) {
        if (value)
            return false;
        field = true;
        return true;
    };
    bool ok = false;
    if (name == "none") {
        // No fault: clears those given before (the defaults' faults for one module, say).
        ok = !value;
        if (ok)
            f = Faults {};
    } else if (name == "silent") {
        ok = flag(f.noAnswer);
    } else if (name == "reorder") {
        ok = flag(f.reorder);
    } else if (name == "badsum") {
        ok = flag(f.badChecksum);
    } else if (name == "split") {
        ok = flag(f.split);
    } else if (name == "double") {
        ok = flag(f.doubled);
    } else if (name == "unknownvar") {
        ok = flag(f.unknownVariable);
    } else if (name == "i2ccorrupt") {
        ok = flag(f.i2cCorrupt);
    } else if (name == "brick") {
        ok = flag(f.brick);
    } else if (name == "flowoff") {
        ok = flag(f.flowOff);
    } else if (name == "late") {
        const auto ms = value ? parseUnsigned(*value, 600000) : std::nullopt;
        // A bare "late" has no default and fails, as does 0; 1 to 600000 is taken.
        ok = ms && *ms > 0;
        if (ok)
            f.lateMs = static_cast<int>(*ms);
    } else if (name == "refuse") {
        const std::string word = value ? std::string(*value) : std::string("WriteRefused");
        ok = !word.empty() && word.size() <= 64;
        if (ok)
            f.refusedStatus = word;
    } else if (name == "drop") {
        const auto n = value ? parseUnsigned(*value, 1000000) : std::nullopt;
        ok = n && *n > 0;
        if (ok)
            f.dropAfterBlocks = static_cast<int>(*n);
    } else if (name == "hang") {
        const auto n = value ? parseUnsigned(*value, 1000000) : std::nullopt;
        ok = n && *n > 0;
        if (ok)
            f.hangAfterBlocks = static_cast<int>(*n);
    } else if (name == "flashver") {
        const auto v = value ? parseVersionWord(*value) : std::nullopt;
        ok = v.has_value();
        if (ok)
            f.versionAfterFlash = *v;
    } else if (name == "readback") {
        const auto at = value ? parseUnsigned(*value, 0xFFFFFF) : std::nullopt;
        // Unlike the counts above, 0 is a value here, so only the parse decides.
        ok = at.has_value();
        if (ok)
            f.readBackCorrupt = static_cast<std::size_t>(*at);
    } else if (name == "i2cerr") {
        const auto n = value ? parseUnsigned(*value, 255) : std::nullopt;
        ok = n && *n > 0;
        if (ok)
            f.i2cBusError = static_cast<std::uint8_t>(*n);
    }
    // A name that matched no branch ends here too, since ok is still false.
    if (!ok)
        return std::nullopt;
    return f;
}

} // namespace ruvo::vmod
