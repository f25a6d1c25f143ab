// ruvo-image: builds, inspects and unpacks image files from the command line.
#include "common/start/programversion.h"
#include "imagetool/commandline.h"
#include "imagetool/imagetool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Settled before the real parse. The test of which options take a value lets "--version" as
    // the name after -o be told from the option itself.
    if (ruvo::start::asksForVersion(args, ruvo::imagetool::imageOptionTakesValue())) {
        std::cout << ruvo::programVersionText("ruvo-image");
        return 0;
    }
    const int code = ruvo::imagetool::runImageTool(args, std::cout, std::cerr);
    std::cout.flush();
    // The flush above brings out write errors still hidden in the buffer. A code other than
    // success is kept, so the first failure is the one reported.
    if (!std::cout && code == ruvo::imagetool::kExitDone) {
        std::cerr << "ruvo-image: cannot write to the standard output.\n";
        return ruvo::imagetool::kExitFailed;
    }
    return code;
}
