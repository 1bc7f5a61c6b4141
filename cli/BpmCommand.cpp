// Placeholder until the command lands.
#include "Commands.hpp"

int runBpmCommand(int, char**) {
    return usageError();
}
