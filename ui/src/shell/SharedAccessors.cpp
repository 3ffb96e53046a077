#include "ovrak/ui/SharedAccessors.h"

#include "ovrak/Views.h"
#include "ovrak/ui/Previews.h"

namespace ovrak {

const PresetsView* findPresetsView(const ViewTable& views) { return views.get<PresetsView>("presets"); }

const PresetsView::Entry* findPresetsSlot(const ViewTable& views, int g) {
  const PresetsView* view = findPresetsView(views);
  if (!view || unsigned(g) >= unsigned(PresetsView::kSources)) return nullptr;
  return &view->sources[std::size_t(g)];
}

const PaletteSnapshotView* findPaletteSnapshotView(const ViewTable& views) {
  return views.get<PaletteSnapshotView>("paletteSnapshot");
}

}  // namespace ovrak

namespace ovrak::ui {

const TextureCallbacks& imageTextureCallbacks() {
  static const TextureCallbacks callbacks{uploadRgbaTextureAligned, deleteTexture};
  return callbacks;
}

const TextureCallbacks& packedTextureCallbacks() {
  static const TextureCallbacks callbacks{uploadRgbaTexture, deleteTexture};
  return callbacks;
}

}  // namespace ovrak::ui
