#include "ovrak/schema/KeyPathTables.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

namespace ovrak {
namespace paths {

KeyPathTable keyPathTable(PathView base, std::span<const std::string_view> names) {
  KeyPathTable table;
  table.reserve(names.size());
  for (std::string_view name : names) {
    KeyPathEntry e;
    e.key = keys::intern(name);
    e.path.reserve(base.size() + 1);
    e.path.assign(base.begin(), base.end());
    e.path.push_back(Seg(e.key));
    table.push_back(std::move(e));
  }
  return table;
}

const Path* findKeyPath(const KeyPathTable& table, KeyId key) {
  for (const KeyPathEntry& e : table)
    if (e.key == key) return &e.path;
  return nullptr;
}

namespace {
template <std::size_t N, class Base, std::size_t K>
std::array<KeyPathTable, N> buildTables(Base&& base, const std::array<std::string_view, K>& names) {
  std::array<KeyPathTable, N> tables;
  for (std::size_t i = 0; i < N; ++i) tables[i] = keyPathTable(base(static_cast<int>(i)), names);
  return tables;
}
}  // namespace

const std::array<KeyPathTable, 8>& masterColourKeyTable() {
  static const auto t = buildTables<8>(schema::deckMasterPath, kMasterColourKeys);
  return t;
}

const std::array<KeyPathTable, 8>& previewMasterColourKeyTable() {
  static const auto t =
      buildTables<8>([](int d) { return withSeg(schema::deckPreviewPath(d), keys::master()); }, kMasterColourKeys);
  return t;
}

const std::array<KeyPathTable, 8>& previewKeyTable() {
  static const auto t = buildTables<8>(schema::deckPreviewPath, kPreviewKeys);
  return t;
}

const std::array<KeyPathTable, 256>& layerKeyTable() {
  static const auto t = buildTables<256>(schema::slotPath, kLayerKeys);
  return t;
}

const std::array<KeyPathTable, 512>& generatorKeyTable() {
  static const auto t = buildTables<512>(schema::generatorSlotPath, kGeneratorKeys);
  return t;
}

}  // namespace paths

namespace keys {
const std::array<paths::KeyPathTable, 16>& rhythmChannelKeyTable() {
  static const auto t = paths::buildTables<16>(schema::rhythmChannelPath, paths::kRhythmChannelKeys);
  return t;
}
}  // namespace keys
}  // namespace ovrak
