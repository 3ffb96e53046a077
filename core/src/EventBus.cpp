#include "ovrak/EventBus.h"

#include <iostream>

#include "ovrak/Events.h"
#include "ovrak/ParamRoles.h"

namespace ovrak {

void EventBus::clearAll() {
  for (auto& [type, ch] : channels_) ch->clear();
}

void EventBus::reportDrop() {
  ++dropped_;
  std::cerr << "EventBus: dropped an event " << depth_ << " emits deep (a cycle?)" << std::endl;
}

void EventBus::forwardEngineEvent(EngineEvent r) {
  // Roles first, whatever the flags, so every consumer of an activation sees them.
  if (r.kind == kEngineActivated) classifyParams(r.generator.identifier, r.generator.parameters);

  if (r.isWorkbench) {
    switch (r.kind) {
      case kEngineActivated:
        emit(WorkbenchActivated{r.activation, std::move(r.generator)});
        return;
      case kEngineDeactivated:
        emit(WorkbenchDeactivated{});
        return;
      case kEngineFailed:
        emit(WorkbenchFailed{std::move(r.text)});
        return;
      case kEngineCompiled:
        emit(WorkbenchCompiled{std::move(r.name), r.ok, std::move(r.text)});
        return;
      default:
        break;  // adopted values and fades raise what a slot record raises
    }
  }
  if (r.isEffect) {
    switch (r.kind) {
      case kEngineActivated:
        emit(EffectActivated{r.slot, r.activation, std::move(r.generator)});
        return;
      case kEngineDeactivated:
        emit(EffectDeactivated{r.slot});
        return;
      case kEngineFailed:
        emit(EffectFailed{r.slot, std::move(r.text)});
        return;
      default:
        break;
    }
  }
  switch (r.kind) {
    case kEngineActivated:
      emit(SlotActivated{r.slot, r.activation, std::move(r.generator), r.solo});
      break;
    case kEngineDeactivated:
      emit(SlotDeactivated{r.slot, r.solo});
      break;
    case kEngineFailed:
      emit(SlotFailed{r.slot, std::move(r.text), r.solo});
      break;
    case kEngineValueAdopted:
      emit(ValueAdopted{std::move(r.path), r.value});
      break;
    case kEngineTextAdopted:
      emit(TextAdopted{std::move(r.path), std::move(r.text)});
      break;
    case kEngineMetaAdopted:
      emit(MetaAdopted{std::move(r.path), std::move(r.param)});
      break;
    case kEngineCardFadeDone:
      emit(CardFadeDone{r.deck});
      break;
    case kEngineRowFadeDone:
      emit(RowFadeDone{r.deck, r.row, r.frame});
      break;
    case kEngineCompiled:
      emit(IsfCompiled{std::move(r.name), r.ok, std::move(r.text)});
      break;
    default:
      break;  // unknown kinds raise nothing
  }
}

}  // namespace ovrak
