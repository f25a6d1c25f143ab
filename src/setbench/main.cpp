#include "setbench/setbenchapp.h"

int main(int argc, char** argv)
{
    return ruvo::setbench::runSetbench(argc, argv);
}
