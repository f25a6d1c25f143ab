#pragma once
// The per-module table of `ruvo-config apply`: a CSV file keyed by MAC address
// with the fields each module gets for itself (name, address, mask). A header
// row names the columns; an empty cell leaves that field as the settings file
// or the module has it. Pure.
#include "moduleconfig/settings.h"

#include <map>
#include <string>
#include <string_view>

namespace ruvo::moduleconfig {

struct PerModuleTable {
    std::map<Mac, ModuleSettings> rows;
    std::map<Mac, std::size_t> rowNumbers; // each row's number in the file (the header is row 1)
    std::string error; // the first row or cell refused, naming it
    bool ok() const { return error.empty(); }
};

// Columns: "mac" (required), "name", "ip", "mask", in any order.
PerModuleTable parsePerModuleTable(std::string_view csv);

} // namespace ruvo::moduleconfig
