#pragma once
// The "generators" service: keeps the generator catalogues up to date from
// the folder settings and the background worker, announces what appears,
// changes and vanishes, and runs the shader workbench.
#include <memory>
#include <vector>

#include "ovrak/Services.h"

namespace ovrak {

class StateTree;

// The "generators" section: commands and readouts.
void declareGeneratorsSchema(StateTree& tree);
void makeGeneratorsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring);
// Gives the catalogue's "generators" entry its class and schema.
void installGeneratorsService(std::vector<ServiceSpec>& specs);

}  // namespace ovrak
