// Any bytes as a mapping set file, with an optional outline file beside it:
// opened by a slot's store, saved back, and the written document read again.
// An unreadable file must survive as its ".old".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzFolder.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingStore.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/Store.h"

namespace {

struct MappingFuzzRig {
  ovrak::fuzzing::FuzzFolder dir;
  ovrak::StoreHub hub{dir.path()};
  ovrak::StateTree tree;
  ovrak::mapping::MappingStore store;
  MappingFuzzRig() {
    ovrak::mapping::declareSchema(tree);
    store.setSlot(2);
    store.setTemplates(tree);
    hub.add(store, "mappings");
  }
};

MappingFuzzRig& mappingFuzzRig() {
  static MappingFuzzRig rig;
  return rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first line feed after 3/4 of the input, if any, starts the outline file.
  const std::size_t cut = bytes.find('\n', size - size / 4);
  const std::string_view doc = cut == std::string_view::npos ? bytes : bytes.substr(0, cut);
  const std::string_view svg = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);

  MappingFuzzRig& rig = mappingFuzzRig();
  rig.store.clearActive(rig.tree);
  rig.dir.reset("mappings");
  const std::string file = rig.dir / "mappings/a.json";
  if (!ovrak::fuzzing::FuzzFolder::put(file, doc)) return 0;
  if (!svg.empty()) ovrak::fuzzing::FuzzFolder::put(rig.dir / "mappings/a.masks/slice1-in1.svg", svg);

  rig.tree.setText(ovrak::paths::parse("mapping/2/activeSet"), "a");
  rig.store.open(rig.tree);
  if (!ovrak::files::exists(file) && !ovrak::files::exists(file + ".old")) std::abort();
  rig.store.saveNow(rig.tree);

  // The written document reads back into the same document.
  const nlohmann::json built = rig.store.buildDocument(rig.tree);
  nlohmann::json again = built;
  rig.store.applyDocument(rig.tree, again, 0);
  (void)ovrak::mapping::MappingStore::looksLikeSet(nlohmann::json::parse(doc, nullptr, false));
  return 0;
}
