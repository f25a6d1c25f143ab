/*
 * Runs one blocking GET for the read-back and turns the client's answer into a ReadBackResult,
 * with the body capped by readBackLimit.
 */
#include "readbackget.h"

#include "common/network/blockinghttp.h"
#include "readback.h"

namespace ruvo::reflasher {

std::size_t readBackLimit(std::size_t binFileSize) { return expectedReadBackSize(binFileSize) + kHttpBodyMargin; }

ReadBackResult getReadBack(const std::string& ip, int port, std::size_t binFileSize,
    std::chrono::milliseconds stepTimeout, std::chrono::milliseconds wholeTimeout)
{
    BoundedHttpClient client(ip, port, stepTimeout, wholeTimeout);
    BoundedAnswer answer
        = client.get(kReadBackPath, {{"User-Agent", readBackUserAgent()}}, readBackLimit(binFileSize));
    ReadBackResult result;
    // Without an answer the defaults stand: requestOk false, status 0, empty body.
    if (!answer.answered)
        return result;
    result.status = answer.status;
    result.requestOk = answer.status >= 200 && answer.status < 300;
    // After a 404, for example, the status is passed on but the body stays empty.
    if (result.requestOk)
        result.body = std::move(answer.body);
    return result;
}

} // namespace ruvo::reflasher
