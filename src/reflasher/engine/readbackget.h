#pragma once
// The read-back's GET of /hex.hex from the module's web server. It blocks, so
// the engine runs it on the HTTP pool.
#include "upgradeaction.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace ruvo::reflasher {

// How much of the body the GET reads: the expected content and a margin past
// it, so that a longer body, also one sent without a length, comes back longer
// than the content and fails the comparison instead of being cut to its length.
std::size_t readBackLimit(std::size_t binFileSize);

// The answer of `ip`:`port` to the read-back's GET, its body read no further than
// readBackLimit. Each silence is bounded by `stepTimeout`, the whole GET by `wholeTimeout`.
ReadBackResult getReadBack(const std::string& ip, int port, std::size_t binFileSize,
    std::chrono::milliseconds stepTimeout, std::chrono::milliseconds wholeTimeout);

} // namespace ruvo::reflasher
