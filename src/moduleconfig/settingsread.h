#pragma once
// Reading a module's settings on the main port with the requests Setbench
// sends: "read actual settings", then the model's I/O read. Pure: the answers'
// data in, the identity and settings out.
#include "moduleconfig/settings.h"

#include <optional>
#include <string>

namespace ruvo::moduleconfig {

class SettingsReading {
public:
    // The first request: versions, MAC, address, mask, time-out, name, UART and type.
    static ByteBuffer settingsRequest();
    // Applies the data of the 0x0023 answer to the settings request; empty when
    // every value came, otherwise what is missing or malformed.
    std::string takeSettingsAnswer(ByteView data);

    // The follow-up read of the model's lines or threshold and outputs; nothing
    // for a type that has neither.
    std::optional<ByteBuffer> ioRequest() const;
    std::string takeIoAnswer(ByteView data);

    const ModuleIdentity& identity() const { return identity_; }
    // Every setting the module reported; the states of input lines included.
    const ModuleSettings& settings() const { return settings_; }
    ModuleKind kind() const { return kindOfType(identity_.type); }

private:
    ModuleIdentity identity_;
    ModuleSettings settings_;
};

} // namespace ruvo::moduleconfig
