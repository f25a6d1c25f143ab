/*
 * Turns discovery answers into rows ordered by MAC address and renders them as a table or a JSON
 * array. listedModules puts kUnread where a value did not come, and both renderers print that mark
 * like other text. unreadFieldLines searches the same rows for the mark to word the error lines.
 */
#include "configtool/listing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace ruvo::configtool {

namespace {

// The name's characters before a zero byte, without trailing pad spaces.
std::string trimmedName(const std::string& raw)
{
    // Without a zero byte, find gives npos and the whole text is kept. "Pump", two spaces, a zero
    // byte and leftovers come out as "Pump"; a name of spaces alone comes out empty.
    std::string name = raw.substr(0, raw.find('\0'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

std::vector<ListedModule> listedModules(const std::vector<discovery::VRKCVarnokDevice>& devices,
    const std::map<std::string, std::string>& masks)
{
    // A value the answer did not carry keeps the record's initial text.
    const discovery::VRKCVarnokDevice unread;
    const auto told = [](const std::string& value, const std::string& initial) {
        return value == initial ? std::string(kUnread) : value;
    };
    std::vector<ListedModule> out;
    for (const auto& d : devices) {
        const auto mask = masks.find(d.ipAddress);
        // The braces fill ListedModule by position, so this order must follow its fields.
        out.push_back({told(d.macAddress, unread.macAddress), d.ipAddress,
            mask == masks.end() ? std::string(kUnread) : mask->second, told(d.typeText, unread.typeText),
            told(d.hwVersionText, unread.hwVersionText), told(d.fwVersionText, unread.fwVersionText),
            trimmedName(d.name)}); // the answer's last value: a record has it
    }
    // Ascending by the MAC address text, by plain character comparison.
    std::stable_sort(out.begin(), out.end(), [](const ListedModule& a, const ListedModule& b) { return a.mac < b.mac; });
    // The sort is stable: rows with equal MAC text, such as several marked kUnread, stay in the
    // order of `devices`.
    return out;
}

// Gives one line per field with gaps, not per module; no line means nothing was unread. With 12
// masks missing, the line names ten addresses and ends in "and 2 more". runList exits with failure
// if there is a line.
std::vector<std::string> unreadFieldLines(const std::vector<ListedModule>& modules)
{
    constexpr std::size_t kNamed = 10; // addresses named per field; the rest are counted
    const std::pair<const char*, std::string ListedModule::*> fields[] = {{"MAC address", &ListedModule::mac},
        {"mask", &ListedModule::mask}, {"type", &ListedModule::type}, {"hardware version", &ListedModule::hardware},
        {"firmware version", &ListedModule::firmware}};
    std::vector<std::string> lines;
    for (const auto& [field, member] : fields) {
        std::vector<std::string> where;
        for (const auto& m : modules)
            if (m.*member == kUnread)
                where.push_back(m.ip);
        if (where.empty())
            continue;
        std::string line = std::string("the ") + field + " of " + std::to_string(where.size()) + " module"
            + (where.size() == 1 ? "" : "s") + " could not be read (shown as " + kUnread + "): ";
        for (std::size_t i = 0; i < where.size() && i < kNamed; ++i)
            line += (i ? ", " : "") + where[i];
        if (where.size() > kNamed)
            line += " and " + std::to_string(where.size() - kNamed) + " more";
        lines.push_back(line);
    }
    return lines;
}

std::string listTable(const std::vector<ListedModule>& modules)
{
    const auto row = [](const std::string& mac, const std::string& ip, const std::string& mask, const std::string& type,
                         const std::string& hw, const std::string& fw, const std::string& name) {
        char line[256];
        std::snprintf(line, sizeof line, "%-17s  %-15s  %-15s  %-5s  %-8s  %-8s  %s\n", mac.c_str(), ip.c_str(),
            mask.c_str(), type.c_str(), hw.c_str(), fw.c_str(), name.c_str());
        return std::string(line);
    };
    std::string text = row("MAC", "IP", "Mask", "Type", "Hardware", "Firmware", "Name");
    for (const auto& m : modules)
        text += row(m.mac, m.ip, m.mask, m.type, m.hardware, m.firmware, m.name);
    return text;
}

QByteArray listJson(const std::vector<ListedModule>& modules)
{
    QJsonArray array;
    for (const auto& m : modules) {
        QJsonObject o;
        o["mac"] = QString::fromStdString(m.mac);
        o["ip"] = QString::fromStdString(m.ip);
        o["mask"] = QString::fromStdString(m.mask);
        o["type"] = QString::fromStdString(m.type);
        o["hardware"] = QString::fromStdString(m.hardware);
        o["firmware"] = QString::fromStdString(m.firmware);
        // The name holds Latin-1 bytes; fromStdString would read them as UTF-8 and spoil
        // characters such as ü (0xFC).
        o["name"] = QString::fromLatin1(m.name.data(), static_cast<qsizetype>(m.name.size()));
        array.append(o);
    }
    // No modules still gives a valid, empty array.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace ruvo::configtool
