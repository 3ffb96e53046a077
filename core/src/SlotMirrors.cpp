#include "ovrak/SlotMirrors.h"

#include "ovrak/Views.h"

namespace ovrak {

const SlotMirrorsView* findDeckView(const ViewTable& views) { return views.get<SlotMirrorsView>("deck"); }

const EffectMirrorsView* findEffectsView(const ViewTable& views) {
  return views.get<EffectMirrorsView>("effects");
}

const SlotMirror& slotMirrorOf(const ViewTable& views, int slot) {
  static const SlotMirror empty;
  const SlotMirrorsView* view = findDeckView(views);
  if (!view || slot < 0 || slot > 511) return empty;
  const auto& mirror = view->slots[static_cast<std::size_t>(slot)];
  return mirror ? *mirror : empty;
}

}  // namespace ovrak
