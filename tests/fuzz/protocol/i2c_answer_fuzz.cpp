// Splits arbitrary answer data by an arbitrary request. The first byte says how
// many sub-transactions the request has, the next bytes their read counts, the
// rest is the answer. A split must account for every answer byte in order.
#include "protocol/i2c.h"

#include <cstdlib>

using namespace ruvo;
using namespace ruvo::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t count = std::min<std::size_t>(data[0], size - 1);
    std::vector<I2CSubTransaction> request;
    for (std::size_t i = 0; i < count; ++i)
        request.push_back({ 0x50, {}, data[1 + i] });
    const ByteView answer(data + 1 + count, size - 1 - count);

    const auto split = splitI2CAnswer(answer, request);
    if ((answer.size() == i2cAnswerLength(request)) != split.has_value())
        std::abort();
    if (!split)
        return 0;
    if (split->size() != request.size())
        std::abort();
    ByteBuffer joined;
    for (std::size_t i = 0; i < split->size(); ++i) {
        const auto& sub = (*split)[i];
        if (sub.read.size() != request[i].readCount)
            std::abort();
        joined.insert(joined.end(), sub.read.begin(), sub.read.end());
        joined.push_back(sub.status);
    }
    if (joined != ByteBuffer(answer.begin(), answer.end()))
        std::abort();
    (void)allI2CStatusesOk(*split);
    return 0;
}
