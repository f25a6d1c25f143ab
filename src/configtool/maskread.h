#pragma once
// Asks each listed module for its subnet mask (variable 0x13) with a UDP read
// to port 7010, as discovery reads its other values: a window of requests at
// a time, each sent again while unanswered (readwindow.h), so that a thousand
// modules are read as completely as one.
#include <map>
#include <string>
#include <vector>

namespace ruvo::configtool {

// The mask text each address answered with; an address that never answered is left out.
std::map<std::string, std::string> readMasks(const std::vector<std::string>& addresses);

} // namespace ruvo::configtool
