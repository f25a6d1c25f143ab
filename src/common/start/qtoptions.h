#pragma once
// Qt's standard command-line options (-style NAME, -platform NAME, -reverse ...)
// picked out of a program's arguments, so that the program's own parser never
// sees them and Qt gets them whole.
#include <functional>
#include <string>
#include <vector>

namespace ruvo {

struct SplitArguments {
    std::vector<std::string> qt;  // Qt's options with their values, in order
    std::vector<std::string> own; // everything else, in order
};

// `args` without the program name. `takesOwnValue` names the program's options
// that take the next argument as their value whatever it looks like; such a value
// is never taken for a Qt option.
SplitArguments splitQtOptions(const std::vector<std::string>& args,
    const std::function<bool(const std::string&)>& takesOwnValue = {});

// True when the Qt options choose a window platform (-platform NAME).
bool choosesPlatform(const std::vector<std::string>& qtOptions);

} // namespace ruvo
