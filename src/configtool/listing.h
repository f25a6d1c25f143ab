#pragma once
// The output of `ruvo-config list`: one row per module found by discovery, in
// MAC address order as the scan dialog sorts, as a table or a JSON array. Pure.
#include "discovery/records.h"

#include <QByteArray>

#include <map>
#include <string>
#include <vector>

namespace ruvo::configtool {

// A field that could not be read shows as kUnread.
inline constexpr const char* kUnread = "?";

struct ListedModule {
    std::string mac;
    std::string ip;
    std::string mask;
    std::string type;
    std::string hardware;
    std::string firmware;
    std::string name; // without the pad bytes
};

// `masks`: the mask each address reported, by address.
std::vector<ListedModule> listedModules(const std::vector<discovery::VRKCVarnokDevice>& devices,
    const std::map<std::string, std::string>& masks);

// One line per field that some module did not tell, naming the field and the
// modules by address: "the mask of 2 modules could not be read (shown as ?): 10.16.0.7, 10.16.0.9".
std::vector<std::string> unreadFieldLines(const std::vector<ListedModule>& modules);

std::string listTable(const std::vector<ListedModule>& modules);
QByteArray listJson(const std::vector<ListedModule>& modules);

} // namespace ruvo::configtool
