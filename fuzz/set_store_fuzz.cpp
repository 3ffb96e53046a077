// Whole set files through every reader of the named-set store: the versioned
// document reader, the object and header readers, opening a set, its side
// files and importing it. A refused document must survive as its ".old".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzFolder.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/NamedSetStore.h"
#include "ovrak/persistence/SetCatalog.h"

using namespace ovrak;

namespace {

struct FuzzSets : NamedSetStore {
  FuzzSets() : NamedSetStore("FuzzSets", 2) { oldestFormatVersion = 1; }
  const Path& activeSetPath() const override {
    static const Path p = paths::parse("sets/active");
    return p;
  }
  Json payloadJson(const StateTree& tree) const override { return {{"t", readText(tree, paths::parse("sets/t"))}}; }
  void applyPayload(StateTree& tree, Json& doc, bool) override {
    const auto it = doc.find("t");
    tree.setText(paths::parse("sets/t"), it != doc.end() && it->is_string() ? it->get<std::string>() : "");
  }
  void resetPayload(StateTree& tree) override { tree.setText(paths::parse("sets/t"), ""); }
  std::string sideSuffix() const override { return ".side"; }
};

fuzzing::FuzzFolder& folder() {
  static fuzzing::FuzzFolder f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first line feed after 3/4 of the input, if any, starts a side file.
  const std::size_t cut = bytes.find('\n', size - size / 4);
  const std::string_view doc = cut == std::string_view::npos ? bytes : bytes.substr(0, cut);
  const std::string_view side = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);

  fuzzing::FuzzFolder& dir = folder();
  dir.reset("sets");
  dir.reset("in");
  const std::string file = dir / "sets/a.json";
  if (!fuzzing::FuzzFolder::put(file, doc)) return 0;
  if (!side.empty()) fuzzing::FuzzFolder::put(dir / "sets/a.side/notes.txt", side);

  nlohmann::json out;
  (void)NamedSetStore::readJsonObject(file, out);
  std::string name, created;
  (void)SetCatalog::readHeader(file, name, created);

  {
    const VersionedJsonFile v(file, 2, "FuzzSets", 1);
    nlohmann::json got;
    const int r = v.read(got);
    if (r == 1) {
      if (!got.is_object()) std::abort();
      // What was read must save and read back.
      if (parseDocumentText(documentText(got)).is_discarded()) std::abort();
    } else if (r == 2) {
      // Refused: the bytes are kept aside, not lost.
      if (files::readWhole(file + ".old").value_or("") != doc) std::abort();
      if (!fuzzing::FuzzFolder::put(file, doc)) return 0;
    }
  }

  StoreHub hub(dir.path());
  FuzzSets store;
  hub.add(store, "sets");
  StateTree tree;
  tree.ensureProp(paths::parse("sets/active"), PropType::Text);
  tree.ensureProp(paths::parse("sets/t"), PropType::Text);
  (void)store.readSideFiles("a");

  const std::string source = dir / "in/b.json";
  if (fuzzing::FuzzFolder::put(source, doc)) {
    const NamedSetStore::FileOutcome imported = store.importSet(source);
    if (imported.ok) {
      // An imported set opens and saves.
      store.activate(tree, imported.slug);
      store.saveNow(tree);
      store.waitWritten();
    }
  }

  tree.setText(paths::parse("sets/active"), "a");
  store.open(tree);
  store.saveNow(tree);
  store.waitWritten();
  // Opening never loses the file: it is still there or kept aside.
  if (!files::exists(file) && !files::exists(file + ".old")) std::abort();
  return 0;
}
