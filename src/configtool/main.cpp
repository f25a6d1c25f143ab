// ruvo-config: lists modules and reads, compares and writes their settings as JSON.
#include "common/start/programversion.h"
#include "configtool/commandline.h"
#include "configtool/configtool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (ruvo::start::asksForVersion({argv + 1, argv + argc}, ruvo::configtool::configOptionTakesValue())) {
        std::fputs(ruvo::programVersionText("ruvo-config").c_str(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    return ruvo::configtool::runConfigTool(std::vector<std::string>(argv + 1, argv + argc));
}
