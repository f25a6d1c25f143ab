/*
 * Turns the data of a module's answers into the fields of a ModuleReading and compares its served
 * files with the web image. identityRequest asks for the variables that applyIdentityAnswer then
 * looks for, and applyI2CAnswer adds the I2C device's part to the same reading. No function here
 * touches the network: the file comparison gets its bodies through the `fetch` it is handed.
 */
#include "reading.h"

#include "protocol/frame.h"
#include "protocol/requests.h"
#include "protocol/variable_decoder.h"
#include "reflasher/engine/i2cflash.h"

#include <cstdio>
#include <variant>

namespace ruvo::fleet {

namespace {
constexpr std::uint8_t kIdentityIds[] = {protocol::var::Type, protocol::var::Mac, protocol::var::Versions,
    protocol::var::Name};
} // namespace

ByteBuffer identityRequest()
{
    return *protocol::buildReadRequest(kIdentityIds);
}

std::string macText(const std::array<std::uint8_t, 6>& mac)
{
    std::string out;
    // Holds a dash, two digits and the closing zero; the first byte goes without a dash.
    char part[4];
    for (std::size_t i = 0; i < mac.size(); ++i) {
        std::snprintf(part, sizeof part, i ? "-%02X" : "%02X", mac[i]);
        out += part;
    }
    return out;
}

std::string nameText(ByteView bytes)
{
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b == 0)
            break;
        out.push_back(static_cast<char>(b));
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool applyIdentityAnswer(ModuleReading& reading, ByteView data)
{
    const auto decoded = protocol::decodeVariables(data, protocol::Model::DB);
    bool haveType = false;
    bool haveVersions = false;
    // Items are told apart by their type, so their order in the answer does not matter. A missing
    // MAC address or name just leaves its field empty.
    for (const auto& item : decoded.items) {
        if (const auto* t = std::get_if<protocol::TypeValue>(&item.value)) {
            reading.module.type = t->value;
            haveType = true;
        } else if (const auto* v = std::get_if<protocol::VersionValueWord>(&item.value)) {
            const VersionWord w = v->decoded();
            reading.module.firmware = w.firmware;
            reading.module.hardware = w.hardware;
            haveVersions = true;
        } else if (const auto* m = std::get_if<protocol::MacAddress>(&item.value)) {
            reading.mac = macText(m->bytes);
        } else if (const auto* n = std::get_if<protocol::DeviceName>(&item.value)) {
            reading.name = nameText(n->bytes);
        }
    }
    reading.reached = haveType && haveVersions;
    if (!reading.reached)
        reading.error = "The module's answer lacks its type or versions.";
    return reading.reached;
}

void applyI2CAnswer(ModuleReading& reading, std::uint16_t function, ByteView data)
{
    namespace fn = protocol::fn;
    // A bus error frame without data is reported as error 0.
    if (function == fn::I2CError) {
        reading.i2cError = "I2C device does not answer (bus error "
            + std::to_string(data.empty() ? 0 : data[0]) + ").";
        return;
    }
    // Other functions leave the reading as it was, which tells the caller to go on waiting.
    if (function != fn::I2CAnswer)
        return;
    const auto answer = reflasher::i2cflash::decodeAnswer(data);
    if (answer.kind != reflasher::i2cflash::Answer::Kind::TypeVersion) {
        reading.i2cError = "The I2C device's answer holds no type and version.";
        return;
    }
    // An earlier error is cleared, so the reading holds either the values or an error.
    reading.i2c = answer.values;
    reading.i2cError.clear();
}

bool servedFilesMatch(const std::vector<WebEntry>& entries, const FetchFunction& fetch)
{
    // Whether a module serves no file at all cannot be read: an image without
    // files is never taken as current, or its erase would be skipped.
    if (entries.empty())
        return false;
    // Stops at the first file that is missing or differs, so the rest are not fetched. Only the
    // image's own files are asked for; others on the module go unnoticed.
    for (const auto& entry : entries) {
        const auto body = fetch(entry);
        if (!body || *body != entry.content)
            return false;
    }
    return true;
}

} // namespace ruvo::fleet
