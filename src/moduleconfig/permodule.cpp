/*
 * Turns a CSV text into settings keyed by MAC address in two passes. libcsv first hands each cell
 * and row end to the callbacks in Rows, which collect the whole text; then the header fixes the
 * column order and each later row becomes one ModuleSettings. The first problem ends the work with
 * error set, and rows taken before it stay in the table, so ok() must be asked before rows is
 * used.
 */
#include "moduleconfig/permodule.h"

#include "common/core/text.h"
#include "moduleconfig/settingsjson.h"

#include <csv.h>

#include <algorithm>
#include <vector>

namespace ruvo::moduleconfig {

namespace {

// The records libcsv hands over, one vector of cells per row.
struct Rows {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> current;

    // libcsv calls back through plain function pointers, so self carries the Rows object; the
    // bytes are copied because the parser reuses its buffer.
    static void cell(void* text, std::size_t length, void* self)
    {
        auto& r = *static_cast<Rows*>(self);
        r.current.emplace_back(text ? static_cast<const char*>(text) : "", text ? length : 0);
    }
    static void rowEnd(int, void* self)
    {
        auto& r = *static_cast<Rows*>(self);
        r.rows.push_back(std::move(r.current));
        // A moved-from vector has no promised contents; the clear makes the next row start empty.
        r.current.clear();
    }
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

PerModuleTable parsePerModuleTable(std::string_view csv)
{
    PerModuleTable table;
    Rows parsed;
    csv_parser parser {};
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        table.error = "the CSV reader could not start";
        return table;
    }
    // A short count from csv_parse means a syntax error. csv_fini then hands over a last row that
    // has no line end, and with the strict flags fails on a quote left open.
    const bool read = csv_parse(&parser, csv.data(), csv.size(), Rows::cell, Rows::rowEnd, &parsed) == csv.size()
        && csv_fini(&parser, Rows::cell, Rows::rowEnd, &parsed) == 0;
    // Only complete rows are in the list, so the failing one is the next: after three full rows it
    // is row 4.
    if (!read)
        table.error = "row " + std::to_string(parsed.rows.size() + 1) + ": " + csv_strerror(csv_error(&parser));
    csv_free(&parser);
    if (!read)
        return table;
    if (parsed.rows.empty()) {
        table.error = "no header row (mac,name,ip,mask)";
        return table;
    }

    const std::vector<std::string>& header = parsed.rows.front();
    std::vector<std::string> columns;
    for (const auto& cell : header) {
        const std::string name = lower(cell);
        if (name != "mac" && name != "name" && name != "ip" && name != "mask") {
            table.error = "row 1: unknown column \"" + shownValue(cell) + "\" (the columns are mac, name, ip and mask)";
            return table;
        }
        if (std::find(columns.begin(), columns.end(), name) != columns.end()) {
            table.error = "row 1: the column \"" + name + "\" is given twice";
            return table;
        }
        columns.push_back(name);
    }
    const auto macColumn = std::find(columns.begin(), columns.end(), "mac");
    if (macColumn == columns.end()) {
        table.error = "row 1: no \"mac\" column";
        return table;
    }

    std::map<Ip4, std::size_t> rowOfIp;
    for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
        const auto& cells = parsed.rows[r];
        const std::string where = "row " + std::to_string(r + 1);
        // Cells are matched to columns by position alone, so the indexing below relies on equal
        // lengths.
        if (cells.size() != columns.size()) {
            table.error = where + ": " + std::to_string(cells.size()) + " cells, the header has "
                + std::to_string(columns.size());
            return table;
        }
        const std::string& macText = cells[static_cast<std::size_t>(macColumn - columns.begin())];
        const auto mac = parseMac(macText);
        if (!mac) {
            table.error = where + ", mac: \"" + shownValue(macText) + "\" is not a MAC address (02-52-C0-A8-10-64)";
            return table;
        }
        if (table.rows.count(*mac)) {
            table.error = where + ": " + macLabel(*mac) + " is listed twice";
            return table;
        }
        ModuleSettings settings;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // An empty cell leaves the optional unset, which differs from setting an empty name.
            if (columns[c] == "mac" || cells[c].empty())
                continue;
            const QString text = QString::fromUtf8(cells[c].data(), static_cast<qsizetype>(cells[c].size()));
            if (const std::string why = takeTextSetting(columns[c], text, settings); !why.empty()) {
                table.error = where + ", " + columns[c] + ": " + why;
                return table;
            }
        }
        if (settings.ip) {
            // emplace keeps the first row that gave the address: if rows 2 and 5 share one, the
            // message for row 5 names row 2.
            const auto [at, fresh] = rowOfIp.emplace(*settings.ip, r + 1);
            if (!fresh) {
                table.error = where + ", ip: " + ipLabel(*settings.ip) + " is given on row " + std::to_string(at->second)
                    + " too";
                return table;
            }
        }
        table.rows.emplace(*mac, settings);
        table.rowNumbers.emplace(*mac, r + 1);
    }
    return table;
}

} // namespace ruvo::moduleconfig
