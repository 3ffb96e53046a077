#include "ovrak/schema/KeyPathTables.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

#include <string>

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

const Path& uiWorkspacePads() {
  static const Path p = parse("ui/workspaces/pads");
  return p;
}

namespace {
Path makePadSelect(int pad) {
  static const KeyId select = keys::intern("select");
  Path p = uiWorkspacePads();
  p.push_back(Seg(keys::intern(std::to_string(pad))));
  p.push_back(Seg(select));
  return p;
}
}  // namespace

const Path& uiPadSelect(int pad) {
  static const std::array<Path, 16> table = [] {
    std::array<Path, 16> t;
    for (int i = 0; i < 16; ++i) t[std::size_t(i)] = makePadSelect(i);
    return t;
  }();
  if (static_cast<unsigned>(pad) < table.size()) return table[static_cast<unsigned>(pad)];
  return scratch(makePadSelect(pad));
}

}  // namespace paths

namespace keys {
const std::array<paths::KeyPathTable, 16>& rhythmChannelKeyTable() {
  static const auto t = paths::buildTables<16>(schema::rhythmChannelPath, paths::kRhythmChannelKeys);
  return t;
}
}  // namespace keys
}  // namespace ovrak
