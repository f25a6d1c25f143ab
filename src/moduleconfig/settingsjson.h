#pragma once
// The settings document: JSON with a read-only "module" part (MAC address,
// type, versions) and a "settings" part with the values Setbench's pages set.
// Pure (Qt's JSON classes). Every refusal names the key it is about.
#include "moduleconfig/settings.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ruvo::moduleconfig {

// The settings a module shows, as a document holds them: the lines its model
// shows, and no state for an input line.
ModuleSettings documentSettings(const ModuleSettings& read, std::uint32_t type);

// The document of one module, indented, keys in alphabetical order.
QByteArray settingsDocument(const ModuleIdentity& module, const ModuleSettings& settings);

struct ParsedDocument {
    std::string error; // empty when the document was accepted
    // From the "module" part, when given.
    std::optional<Mac> mac;
    std::optional<std::uint32_t> type;
    ModuleSettings settings;
    bool ok() const { return error.empty(); }
};

// Unknown keys, values of the wrong kind and values outside their range are
// refused naming the key ("settings.tcpTimeout: ..."); keys left out are simply absent.
ParsedDocument parseSettingsDocument(const QByteArray& json);

// Checks one setting given as text, as a per-module table gives them ("name",
// "ip", "mask"): empty when it is accepted into `into`, otherwise why not.
std::string takeTextSetting(const std::string& key, const QString& text, ModuleSettings& into);

} // namespace ruvo::moduleconfig
