// Entry point of skerrit, the tracking relay. Takes no arguments; reads
// config.ini from the current working directory.
#include "relay_program.h"

#include <iostream>

int main()
{
    return runRelayProgram("config.ini", std::cout, std::cerr);
}
