#pragma once
// Where the scanner's reports go: the central reporter by default; tests put a
// recorder in its place.
#include <functional>
#include <string>

namespace ruvo::discovery {

struct Report {
    int line = 0;
    std::string function; // "VRKCScanVarnokDevice::scanVarnokDevice"
    int outputs = 255;
    int level = 0;        // -1 error, 0 trace
    std::string message;
};

using ReportSink = std::function<void(const Report&)>;

// Passes the report to ruvo::reportMessage with the source file `ScanVarnokModule`.
void reportToReporter(const Report& report);

} // namespace ruvo::discovery
