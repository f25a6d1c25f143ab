// Decodes arbitrary scan answers and error codes: one 7-bit address per byte,
// and an error text for any code.
#include "protocol/i2c.h"

#include <cstdlib>

using namespace ruvo;
using namespace ruvo::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteView bytes(data, size);
    const auto addresses = decodeI2CScanAnswer(bytes);
    if (addresses.size() != size)
        std::abort();
    for (std::size_t i = 0; i < size; ++i) {
        if (addresses[i] > 0x7F || addresses[i] != (data[i] & 0x7F))
            std::abort();
    }
    if (size == 1 && i2cErrorText(data[0]).find(" (error = ") == std::string::npos)
        std::abort();
    return 0;
}
