#include "ovrak/ui/MacroPaths.h"

#include <memory>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/KeyPathTables.h"

namespace ovrak::ui {
namespace {
bool macroInRange(int v, int n) { return static_cast<unsigned>(v) < static_cast<unsigned>(n); }
Path macroJoin(PathView base, std::initializer_list<Seg> tail) {
  Path p(base.begin(), base.end());
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}
const Path& macroPadRoot() {
  static const Path p{keys::macros(), keys::sel()};
  return p;
}
}  // namespace

const Path& macroPadPath(int m) {
  static const auto t = [] {
    std::array<Path, 8> a;
    for (int e = 0; e < 8; ++e) a[e] = macroJoin(macroPadRoot(), {Seg(keys::index(e))});
    return a;
  }();
  if (macroInRange(m, 8)) return t[m];
  return paths::scratch(macroJoin(macroPadRoot(), {Seg(keys::index(m))}));
}

const std::array<Path, 8>& macroValuePaths() {
  static const auto t = [] {
    std::array<Path, 8> a;
    for (int e = 0; e < 8; ++e) a[e] = macroJoin(macroPadPath(e), {keys::value()});
    return a;
  }();
  return t;
}

const Path& macroPadValuePath(int m) {
  if (macroInRange(m, 8)) return macroValuePaths()[m];
  return paths::scratch(macroJoin(macroPadPath(m), {keys::value()}));
}

const Path& generatorMacrosPath(int g) { return schema::generatorKeyPath(g, keys::macros()); }

const Path& macroPath(int g, int m) {
  static const auto t = [] {
    auto a = std::make_unique<std::array<Path, 4096>>();
    for (int e = 0; e < 4096; ++e) (*a)[e] = macroJoin(generatorMacrosPath(e / 8), {Seg(keys::index(e % 8))});
    return std::unique_ptr<const std::array<Path, 4096>>(std::move(a));
  }();
  if (macroInRange(g, 512) && macroInRange(m, 8)) return (*t)[g * 8 + m];
  Path base = generatorMacrosPath(g);  // may itself be parked in the scratch slot
  return paths::scratch(macroJoin(base, {Seg(keys::index(m))}));
}

const Path& macroKeyPath(int g, int m, Seg key) {
  static const auto t = [] {
    auto a = std::make_unique<std::array<paths::KeyPathTable, 4096>>();
    for (int e = 0; e < 4096; ++e) (*a)[e] = paths::keyPathTable(macroPath(e / 8, e % 8), kMacroKeys);
    return std::unique_ptr<const std::array<paths::KeyPathTable, 4096>>(std::move(a));
  }();
  if (macroInRange(g, 512) && macroInRange(m, 8))
    if (const Path* hit = paths::findKeyPath((*t)[g * 8 + m], key)) return *hit;
  Path base = macroPath(g, m);
  return paths::scratch(macroJoin(base, {key}));
}

const Path& macroValuePath(int g, int m) { return macroKeyPath(g, m, keys::value()); }

}  // namespace ovrak::ui
