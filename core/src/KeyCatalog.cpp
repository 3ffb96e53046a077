#include "ovrak/KeyCatalog.h"

namespace ovrak::keys {

#define OVRAK_DEFINE_KEY_ACCESSOR(name)         \
  Seg name() {                                  \
    static const Seg seg(intern(#name));        \
    return seg;                                 \
  }
OVRAK_KEY_CATALOG(OVRAK_DEFINE_KEY_ACCESSOR)
#undef OVRAK_DEFINE_KEY_ACCESSOR

const Seg& Source() {
  static const Seg seg(intern("Source"));
  return seg;
}

const Seg enginesRoot(intern("engines"));
const Seg presetsRoot(intern("presets"));
const Seg settingsRoot(intern("settings"));

}  // namespace ovrak::keys
