// ruvo-fleet: upgrades many modules at once from the command line.
#include "fleet/fleetapp.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ruvo::fleet::runFleet(argc, argv);
}
