// Entry point of skerrit, the tracking relay. Takes no arguments; reads
// config.ini from the current working directory. Always ends with code 0.
#include "relay/setup/console_output.h"
#include "relay/setup/relay_program.h"

#include <exception>
#include <iostream>

int main()
{
    try {
        return runRelayProgram("config.ini", std::cout, std::cerr);
    } catch (const std::exception& error) {
        // Only running out of memory gets here; say so and end like every other path.
        printLine(std::cout, error.what());
        return 0;
    }
}
