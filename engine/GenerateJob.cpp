// Placeholder until the routine lands: the job fails through the worker's common path.
#include "Jobs.hpp"

#include <stdexcept>

namespace ensemble {

void runGenerateJob(EngineState&, const Job&) {
    throw std::runtime_error("Funcion no disponible todavia.");
}

} // namespace ensemble
