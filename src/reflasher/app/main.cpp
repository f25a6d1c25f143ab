#include "reflasher/app/startup.h"

int main(int argc, char** argv)
{
    return ruvo::reflasher::runReflasher(argc, argv);
}
