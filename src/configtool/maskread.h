#pragma once
// Asks each listed module for its subnet mask (variable 0x13) with one UDP read
// to port 7010, as discovery reads its other values, and waits a bounded time.
#include <map>
#include <string>
#include <vector>

namespace ruvo::configtool {

// The mask text each address answered with; an address that did not answer is left out.
std::map<std::string, std::string> readMasks(const std::vector<std::string>& addresses, int waitMs = 500);

} // namespace ruvo::configtool
