// Placeholder until the routines land: the jobs fail through the worker's common path.
#include "Jobs.hpp"

#include <stdexcept>

namespace ensemble {

void runExportWavJob(EngineState&, const Job&) {
    throw std::runtime_error("Funcion no disponible todavia.");
}
void runExportCutsJob(EngineState&, const Job&) {
    throw std::runtime_error("Funcion no disponible todavia.");
}

} // namespace ensemble
