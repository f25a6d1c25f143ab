// Parses arbitrary 0x0007 request data as the module does. Whatever parses must
// encode back to exactly the same bytes.
#include "protocol/i2c.h"

#include <cstdlib>

using namespace ruvo;
using namespace ruvo::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteView bytes(data, size);
    const auto subs = parseI2CRequest(bytes);
    if (!subs)
        return 0;
    const auto encoded = encodeI2CRequest(*subs);
    if (!encoded || *encoded != ByteBuffer(bytes.begin(), bytes.end()))
        std::abort();
    return 0;
}
