// ruvo-fleet: upgrades many modules at once from the command line.
#include "common/start/eventdispatcher.h"
#include "common/start/privileges.h"
#include "common/start/programversion.h"
#include "common/start/runtimefolder.h"
#include "fleet/fleetapp.h"
#include "fleet/options.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Before anything that the user's environment steers (Qt's plugins above all).
    if (!ruvo::startWithoutCapabilities("ruvo-fleet"))
        return 1;
    if (ruvo::start::asksForVersion({argv + 1, argv + argc}, ruvo::fleet::fleetOptionTakesValue())) {
        std::fputs(ruvo::programVersionText("ruvo-fleet").c_str(), stdout);
        return 0;
    }
    ruvo::providePrivateRuntimeFolder();
    ruvo::preferQtsOwnEventDispatcher(); // a thousand engines, each with its socket
    QCoreApplication app(argc, argv);
    return ruvo::fleet::runFleet(argc, argv);
}
