#pragma once
// ruvo-fleet's entry: options, images, targets, the run and its summary.
namespace ruvo::fleet {

// The application name of the fleet's error log (Error_<name>.log in the data folder).
inline constexpr const char* kFleetApplicationName = "Varnok - Fleet upgrader";

// Needs a QCoreApplication. Returns the exit code: 0 every module upgraded or
// skipped, 1 otherwise, 2 the command line or an image was refused.
int runFleet(int argc, char** argv);

} // namespace ruvo::fleet
