#pragma once
// Setbench's entry: the data folder, the reporter, the windows and the event loop.

namespace ruvo::setbench {

int runSetbench(int argc, char** argv);

} // namespace ruvo::setbench
