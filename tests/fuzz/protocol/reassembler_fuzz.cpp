// Feeds arbitrary bytes in arbitrary chunks, with a small buffer so that the
// oversize path is reached often; every frame handed out must have a length
// that fits the buffer.
#include "protocol/reassembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t capacity = 8 + data[0];
    ruvo::protocol::Reassembler r(capacity, (data[0] & 1) != 0);
    std::size_t pos = 1;
    while (pos < size) {
        const std::size_t chunk = 1 + data[pos] % 17;
        const std::size_t take = std::min(chunk, size - pos);
        r.feed(ruvo::ByteView(data + pos, take), [capacity](const ruvo::protocol::Frame& f) {
            if (f.data.size() + 8 > capacity)
                std::abort();
        });
        pos += take;
    }
    return 0;
}
