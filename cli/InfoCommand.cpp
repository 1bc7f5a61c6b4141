// Placeholder until the command lands.
#include "Commands.hpp"

int runInfoCommand(int, char**) {
    return usageError();
}
