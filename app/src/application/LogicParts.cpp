// The feature modules' logic parts, each with an entity store of its own.
// Until the entity store exists the list is not made and the modules run
// without logic parts.
#include "ovrak/Entities.h"
#include "ovrak/EntityParts.h"
#include "ovrak/app/Application.h"

#if __has_include("ovrak/persistence/EntityStore.h")
#include "ovrak/persistence/EntityStore.h"
#define OVRAK_APP_LOGIC_PARTS 1
#endif

namespace ovrak {

#ifdef OVRAK_APP_LOGIC_PARTS
void LogicPartsDeleter::operator()(LogicEntities* parts) const { delete parts; }

void Application::makeLogicParts() {
  logicParts.reset(new LogicEntities);
  if (entities) logicParts->create(*entities, stores);
  logicParts->commands = &commandRegistry;
  logicParts->events = &bus;
}
#else
void LogicPartsDeleter::operator()(LogicEntities*) const {}

void Application::makeLogicParts() {}
#endif

}  // namespace ovrak
