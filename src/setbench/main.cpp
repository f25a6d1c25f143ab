#include "common/start/privileges.h"
#include "setbench/setbenchapp.h"

int main(int argc, char** argv)
{
    // Before anything that the user's environment steers (Qt's plugins above all).
    if (!ruvo::startWithoutCapabilities("setbench"))
        return 1;
    return ruvo::setbench::runSetbench(argc, argv);
}
