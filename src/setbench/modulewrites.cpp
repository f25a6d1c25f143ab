/*
 * Two stateless checks: whether outgoing bytes alter the module, and which MAC address six text
 * fields spell.
 */
#include "setbench/modulewrites.h"

#include "protocol/frame.h"

namespace ruvo::setbench {

bool changesTheModule(std::uint16_t port, ByteView bytes)
{
    if (port == kFlashPort)
        return !bytes.empty();
    // The function code is the first two bytes, high byte first; fewer than two cannot name a
    // write.
    return port == kControlPort && bytes.size() >= 2 && ((bytes[0] << 8) | bytes[1]) == protocol::fn::WriteVariables;
}

std::optional<std::array<std::uint8_t, 6>> macOfFields(const std::array<QString, 6>& fields)
{
    std::array<std::uint8_t, 6> mac {};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bool ok = false;
        const uint value = fields[i].toUInt(&ok, 16);
        // The length test turns down "A", which toUInt alone would take as 10.
        if (!ok || fields[i].size() != 2 || value > 0xFF)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(value);
    }
    return mac;
}

} // namespace ruvo::setbench
