// The settings file and the per-module table against arbitrary text. The first
// byte chooses which: even, a settings file; odd, a per-module CSV table. An
// accepted settings file, written back as a document, reads as the same
// settings; an accepted table holds only values a settings file would accept.
#include "moduleconfig/permodule.h"
#include "moduleconfig/settingsjson.h"

#include <cstdlib>

using namespace ruvo::moduleconfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    if (data[0] % 2 == 0) {
        const ParsedDocument doc = parseSettingsDocument(QByteArray(text, static_cast<qsizetype>(length)));
        if (!doc.ok())
            return 0;
        // A document always names its module's type: one that fits the settings when the input named none.
        const std::uint32_t type = doc.type.value_or(doc.settings.hasBoxFields() ? 0x00080002 : 0x00010002);
        const ModuleIdentity identity {doc.mac.value_or(Mac {}), type, 0};
        const ParsedDocument again = parseSettingsDocument(settingsDocument(identity, doc.settings));
        if (!again.ok() || !(again.settings == doc.settings))
            std::abort();
        return 0;
    }
    const PerModuleTable table = parsePerModuleTable(std::string_view(text, length));
    for (const auto& [mac, row] : table.rows) {
        ModuleSettings check;
        if ((row.name && !takeTextSetting("name", *row.name, check).empty())
            || (row.ip && !usableHostAddress(*row.ip)) || (row.mask && !usableMask(*row.mask)) || row.hasDbFields()
            || row.hasBoxFields() || row.tcpTimeout)
            std::abort();
    }
    return 0;
}
