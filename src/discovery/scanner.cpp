/*
 * Holds the scanner's set-up and two helpers its other methods share: strict parsing of address
 * text and the way out for reports.
 */
#include "scanner.h"

#include "common/network/iptext.h"

namespace ruvo::discovery {

VRKCScanVarnokDevice::VRKCScanVarnokDevice(int waitTime, ScannerSettings settings)
    : waitTime_(waitTime)
    , settings_(settings)
    , streams_(settings.dropDatagramAfterBadChecksum)
{
}

bool VRKCScanVarnokDevice::testIPAddress(std::string_view text, std::array<std::uint8_t, 4>& destination)
{
    const auto parsed = parseIpText(text);
    if (!parsed)
        return false;
    // Written only after a successful parse, so a bad text leaves the caller's bytes as they were.
    destination = *parsed;
    return true;
}

void VRKCScanVarnokDevice::report(int line, const char* function, int level, const std::string& message,
    int outputs) const
{
    // An empty sink is allowed and drops the report.
    if (report_)
        report_(Report { line, std::string("VRKCScanVarnokDevice::") + function, outputs, level, message });
}

} // namespace ruvo::discovery
