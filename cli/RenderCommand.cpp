// Placeholder until the command lands.
#include "Commands.hpp"

int runRenderCommand(int, char**) {
    return usageError();
}
