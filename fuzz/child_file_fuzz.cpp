// Whole preset files through ChildFileStore::load: it reads what it can into
// the tree, keeps a refused file aside as its ".old", and what it read saves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/ChildFileStore.h"

using namespace ovrak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::FuzzFolder dir;
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  dir.reset("presets");
  const std::string file = dir / "presets/blur/soft.json";
  if (!fuzzing::FuzzFolder::put(file, doc)) return 0;

  StoreHub hub(dir.path());
  PresetManager store;
  hub.add(store, "presets");
  StateTree tree;
  store.load(tree);
  const bool kept = files::readWhole(file).value_or("") == doc;
  const bool aside = files::readWhole(file + ".old").value_or("") == doc;
  if (!kept && !aside) std::abort();
  // What was read writes back out and loads again.
  store.dirty = true;
  store.saveNow(tree);
  StateTree again;
  PresetManager second;
  StoreHub hub2(dir.path());
  hub2.add(second, "presets");
  second.load(again);
  return 0;
}
