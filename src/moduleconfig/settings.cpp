/*
 * Holds the rules for single setting values and the texts shown for them: which family and I/O
 * lines a module type has, how two sets of settings merge, how values convert to and from text,
 * and which addresses and masks are accepted. The functions share no state. An optional without a
 * value means the setting is not given, or that a conversion found no match.
 */
#include "moduleconfig/settings.h"

#include "common/core/version.h"
#include "protocol/variable_text.h"
#include "protocol/variables.h"

#include <cstdio>

namespace ruvo::moduleconfig {

ModuleKind kindOfType(std::uint32_t type)
{
    switch (protocol::modelRuleForType(type)) {
    case protocol::ModelRule::DbReduced:
    case protocol::ModelRule::DbFull:
        return ModuleKind::Db;
    case protocol::ModelRule::Box:
        return ModuleKind::Box;
    case protocol::ModelRule::None:
        break;
    }
    return ModuleKind::Other;
}

bool lineShown(std::uint32_t type, int line)
{
    // Only the reduced model hides lines; for other types the answer is true whatever the line
    // number.
    if (protocol::modelRuleForType(type) != protocol::ModelRule::DbReduced)
        return true;
    // The reduced model hides lines 9 to 12 and 16 to 19.
    return line <= 8 || (line >= 13 && line <= 15);
}

std::string typeLabel(std::uint32_t type)
{
    return protocol::typeText(type);
}

namespace {
VersionWord wordOf(std::uint32_t versions)
{
    // Splits the word from the top byte down: 0x01020304 is handed on as 1, 2, 3, 4.
    return decodeVersionWord(static_cast<std::uint8_t>(versions >> 24), static_cast<std::uint8_t>(versions >> 16),
        static_cast<std::uint8_t>(versions >> 8), static_cast<std::uint8_t>(versions));
}
} // namespace

std::string firmwareLabel(std::uint32_t versions)
{
    return versionText(wordOf(versions).firmware);
}

std::string hardwareLabel(std::uint32_t versions)
{
    return versionText(wordOf(versions).hardware);
}

bool ModuleSettings::hasDbFields() const
{
    // Tests whether a value is given, not what it is: a line set to false counts too.
    for (int i = 0; i < kIoLines; ++i)
        if (lineInput[i] || lineState[i])
            return true;
    return false;
}

bool ModuleSettings::hasBoxFields() const
{
    if (analogThreshold)
        return true;
    for (const auto& o : output)
        if (o)
            return true;
    return false;
}

ModuleSettings overlay(ModuleSettings base, const ModuleSettings& over)
{
    visitFields(base, over, [](const std::string&, auto& into, const auto& from) {
        // Asks for presence, so a false or 0 in over still replaces the base value, while an unset
        // field cannot clear it.
        if (from)
            into = from;
    });
    return base;
}

std::optional<int> baudRateOfIndex(int index)
{
    // The sign is checked before the cast below, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(protocol::kBaudRates.size()))
        return std::nullopt;
    return static_cast<int>(protocol::kBaudRates[static_cast<std::size_t>(index)]);
}

std::optional<int> indexOfBaudRate(long long rate)
{
    for (std::size_t i = 0; i < protocol::kBaudRates.size(); ++i)
        if (protocol::kBaudRates[i] == rate)
            return static_cast<int>(i);
    return std::nullopt;
}

std::string thresholdText(int position)
{
    return protocol::thresholdLabelText(position);
}

std::string valueText(const std::string&, const std::optional<QString>& v)
{
    return v ? std::string("\"").append(v->toStdString()).append("\"") : "-";
}

std::string valueText(const std::string&, const std::optional<Ip4>& v)
{
    return v ? ipLabel(*v) : "-";
}

std::string valueText(const std::string& key, const std::optional<int>& v)
{
    if (!v)
        return "-";
    // The int is an entry of the rate list, not a rate; one outside the list is shown by its
    // number.
    if (key == "baudRate") {
        const auto rate = baudRateOfIndex(*v);
        return rate ? std::to_string(*rate) : "entry " + std::to_string(*v);
    }
    if (key == "analogThreshold")
        return thresholdText(*v);
    return std::to_string(*v);
}

std::string valueText(const std::string&, const std::optional<bool>& v)
{
    return v ? (*v ? "true" : "false") : "-";
}

std::string macLabel(const Mac& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::optional<Mac> parseMac(std::string_view text)
{
    if (text.size() != 17)
        return std::nullopt;
    Mac mac {};
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = hex(text[i * 3]);
        const int low = hex(text[i * 3 + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Pair i starts at 3i, so the last ends at index 16 and has no separator after it. Each
        // separator is judged alone, so a mix of '-' and ':' passes.
        if (i < 5 && text[i * 3 + 2] != '-' && text[i * 3 + 2] != ':')
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

std::string ipLabel(const Ip4& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "."
        + std::to_string(ip[3]);
}

bool usableHostAddress(const Ip4& ip)
{
    // Only the first byte is looked at; whether the address fits a mask is not judged here.
    return ip[0] >= 1 && ip[0] <= 223;
}

bool usableMask(const Ip4& mask)
{
    const std::uint32_t m = (std::uint32_t(mask[0]) << 24) | (std::uint32_t(mask[1]) << 16)
        | (std::uint32_t(mask[2]) << 8) | mask[3];
    const std::uint32_t zeros = ~m;
    // Contiguous: the zeros form a block at the bottom (zeros + 1 is a power of two).
    if ((zeros & (zeros + 1)) != 0)
        return false;
    int ones = 0;
    for (std::uint32_t bit = 0x80000000u; bit != 0 && (m & bit); bit >>= 1)
        ++ones;
    return ones >= 8 && ones <= 30;
}

} // namespace ruvo::moduleconfig
