#include <algorithm>
#include <cmath>

#include "ovrak/InterfaceViews.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/PictureRequestPaths.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/SharedAccessors.h"

namespace ovrak::ui {

std::uint64_t TreePaletteStills::request(UiTree& tree, PathView palettePath) {
  static const Seg targetKey(keys::intern("target"));
  const Path& stampPath = schema::paletteSnapshotStampPath();
  const Property* stamp = tree.tree().findProp(stampPath);
  const double last = stamp ? std::round(double(stamp->fval)) : 0.0;
  const std::uint64_t next = (last > 0.0 ? std::uint64_t(last) : 0u) + 1u;
  tree.setText(schema::paletteSnapshotKeyPath(targetKey), paths::toText(palettePath));
  tree.setFloat(stampPath, float(next));
  return next;
}

PaletteStill TreePaletteStills::latest() const {
  if (!view_) return {};
  PaletteStill still;
  still.stamp = view_->stamp;
  still.path = view_->target;
  still.width = view_->width;
  still.height = view_->height;
  // A buffer shorter than its stated size gives no pixels rather than a read past it.
  const std::size_t need = std::size_t(std::max(0, still.width)) * std::size_t(std::max(0, still.height)) * 4u;
  if (view_->pixels && need && view_->pixels->size() >= need) still.pixels = view_->pixels->data();
  return still;
}

std::uint32_t TreePaletteStills::upload(const std::uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0 || !texture_) return 0;
  *texture_ = packedTextureCallbacks().upload(*texture_, width, height, rgba);
  return *texture_;
}

}  // namespace ovrak::ui
