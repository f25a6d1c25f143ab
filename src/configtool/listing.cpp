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
    std::string name = raw.substr(0, raw.find('\0'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

std::vector<ListedModule> listedModules(const std::vector<discovery::VRKCVarnokDevice>& devices,
    const std::map<std::string, std::string>& masks)
{
    std::vector<ListedModule> out;
    for (const auto& d : devices) {
        const auto mask = masks.find(d.ipAddress);
        out.push_back({d.macAddress, d.ipAddress, mask == masks.end() ? "?" : mask->second, d.typeText,
            d.hwVersionText, d.fwVersionText, trimmedName(d.name)});
    }
    // Ascending by the MAC address text, by plain character comparison.
    std::stable_sort(out.begin(), out.end(), [](const ListedModule& a, const ListedModule& b) { return a.mac < b.mac; });
    return out;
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
        o["name"] = QString::fromLatin1(m.name.data(), static_cast<qsizetype>(m.name.size()));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace ruvo::configtool
