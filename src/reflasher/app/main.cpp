#include "common/start/privileges.h"
#include "reflasher/app/startup.h"

int main(int argc, char** argv)
{
    // Before anything that the user's environment steers (Qt's plugins above all).
    if (!ruvo::startWithoutCapabilities("reflasher"))
        return 1;
    return ruvo::reflasher::runReflasher(argc, argv);
}
