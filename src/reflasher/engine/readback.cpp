/*
 * Supplies the read-back's user agent text and expected length, and checks a returned body against
 * the lead bytes and the bin file.
 */
#include "readback.h"

#include "reflasher/versiontext.h"
#include "webcontent/firmwarewrap.h"

namespace ruvo::reflasher {

std::string readBackUserAgent() { return std::string("Varnok - Firmware upgrader ") + kReflasherVersionText; }

std::size_t expectedReadBackSize(std::size_t binFileSize) { return sizeof kFirmwareLead + binFileSize; }

int compareReadBack(ByteView body, ByteView binFile)
{
    constexpr std::size_t lead = sizeof kFirmwareLead;
    // Equal lengths keep i - lead inside binFile in the loop below.
    if (body.size() != expectedReadBackSize(binFile.size()))
        return 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const std::uint8_t expected = i < lead ? kFirmwareLead[i] : binFile[i - lead];
        // A wrong first byte also gives 0, just like a wrong length.
        if (body[i] != expected)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace ruvo::reflasher
