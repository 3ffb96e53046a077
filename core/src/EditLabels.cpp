#include "ovrak/EditLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/EditClass.h"
#include "ovrak/FormatMillis.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/ShowLists.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "CachedPath.h"

namespace ovrak {

namespace {

bool labelPathEquals(PathView a, PathView b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

std::string num(long long v) { return std::to_string(v); }

// One to six decimal digits, else -1.
int labelDigitsOf(std::string_view t) {
  if (t.empty() || t.size() > 6) return -1;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}
int labelDigitsOf(KeyId k) { return labelDigitsOf(keys::nameOf(k)); }

int labelIndexBelow(KeyId k, int n) {
  const int i = keys::indexOf(k);
  return i >= 0 && i < n ? i : -1;
}

std::string textAt(const StateTree& tree, PathView path) { return readText(tree, path); }

std::string labelMillis(int n) {
  std::string s;
  formatMillis(n, s);
  return s;
}

// The name of the command at <owner>/commands/<name>, when the edit fires one.
std::string_view commandName(const UiEdit& e, Seg owner) {
  if (e.path.size() != 3 || !(e.path[0] == owner) || !(e.path[1] == keys::commands())) return {};
  return keys::nameOf(e.path[2].key);
}

std::string deckName(const StateTree& tree, int d) { return deckDisplayName(tree, d); }

struct LedPhrase {
  std::string_view command;
  std::string_view phrase;
};
constexpr std::array<LedPhrase, 28> kLedPhrases = {{
    {"ledFixtureAdd", "add an LED fixture"},
    {"ledFixtureRemove", "remove an LED fixture"},
    {"ledFixtureDuplicate", "duplicate an LED fixture"},
    {"ledFixtureMove", "reorder the LED fixtures"},
    {"ledFixtureConvertToPoints", "convert an LED fixture to points"},
    {"ledFixtureDetach", "make an LED fixture free-form"},
    {"ledFixtureSplit", "split an LED fixture"},
    {"ledFixtureJoin", "join LED fixtures"},
    {"ledChainNew", "add an LED chain"},
    {"ledChainAppend", "extend an LED chain"},
    {"ledChainRemove", "remove an LED chain"},
    {"ledPatchShift", "shift the LED universes"},
    {"ledPatchSwapPorts", "swap LED ports"},
    {"ledControllerAdd", "add an LED controller"},
    {"ledControllerAdopt", "adopt an LED controller"},
    {"ledControllerRemove", "remove an LED controller"},
    {"ledGroupAdd", "add an LED group"},
    {"ledGroupRemove", "remove an LED group"},
    {"ledGroupMembers", "set an LED group's members"},
    {"ledKitDrop", "drop an LED kit"},
    {"ledFixtureGeom", "edit an LED fixture's shape"},
    {"ledFixtureArray", "array an LED fixture"},
    {"ledFixtureEdit", "edit LED fixtures"},
    {"ledGroupAssign", "regroup LED fixtures"},
    {"ledGroupMove", "reorder the LED groups"},
    {"ledFixtureSource", "set an LED fixture's source"},
    {"ledFixturePatch", "patch LED fixtures"},
    {"ledImportResolume", "import a Resolume rig"},
}};

std::string reorderLabel(const StateTree& tree, const UiEdit& e) {
  if (labelPathEquals(e.path, effectCommandPath("effectMove"))) {
    const int s = editArgInt(tree, e, effectCommandPath("effectStack"));
    const int f = editArgInt(tree, e, effectCommandPath("effectFrom"));
    const int n = editArgInt(tree, e, effectCommandPath("effectCount"));
    const int s2 = editArgInt(tree, e, effectCommandPath("effectToStack"));
    const int p = editArgInt(tree, e, effectCommandPath("effectToPos"));
    std::string moved = n == 1 ? effectPluginName(tree, s * 8 + f) : std::string();
    if (moved.empty()) moved = effectCountWords(n);
    return "move " + moved + " to " + effectSlotName(tree, s2 * 8 + p);
  }
  if (labelPathEquals(e.path, OVRAK_PATH("compositor/commands/layerShift"))) {
    return "move Layer " + num(editArgInt(tree, e, OVRAK_PATH("compositor/commands/layerSlot")) + 1ll) + " to " +
           num(editArgInt(tree, e, OVRAK_PATH("compositor/commands/layerTo")) + 1ll) + " in " +
           deckName(tree, editArgInt(tree, e, OVRAK_PATH("compositor/commands/layerDeck")));
  }
  return "swap content";
}

std::string subtreesLabel(const StateTree& tree, const UiEdit& e) {
  if (const std::string_view led = ledCommandOf(e.path); !led.empty()) {
    for (const LedPhrase& p : kLedPhrases)
      if (p.command == led) return std::string(p.phrase);
    return {};
  }
  if (labelPathEquals(e.path, OVRAK_PATH("timelines/commands/timelineSetSide"))) return timelineCommandLabel(tree, e);
  if (labelPathEquals(e.path, OVRAK_PATH("clocks/commands/timerPromote"))) return "promote a timeline's timer";
  if (labelPathEquals(e.path, cueCommandPath("cueSetSide"))) {
    const int c = editArgInt(tree, e, cueCommandPath("cue"));
    const bool rig = editArgInt(tree, e, cueCommandPath("side")) == 1;
    return cues::cueLabel(c) + " → " + (rig ? "rig side" : "show side");
  }
  return {};
}

std::string stackCommandLabel(const StateTree& tree, const UiEdit& e, std::string_view name) {
  const int t = editArgInt(tree, e, effectCommandPath("effectStack"));
  const std::string S = effectStackName(tree, t);
  const int n = editArgInt(tree, e, effectCommandPath("effectCount"));
  const int m = n > 1 ? n : 1;
  const std::string slots = n > 1 ? num(n) + " effect slots" : "an effect slot";
  if (name == "effectSlotAdd") return "add " + slots + " in " + S;
  if (name == "effectSlotRemove") return "remove " + slots + " from " + S;
  if (name == "effectClear") return "clear " + effectCountWords(m) + " in " + S;
  if (name == "effectCut") return "cut " + effectCountWords(m) + " from " + S;
  if (name == "effectDuplicate") return "duplicate " + effectCountWords(m) + " in " + S;
  if (name == "effectPasteAll") return "replace " + S + " with the clipboard";
  if (name == "effectPaste") {
    const Property* p = tree.findProp(OVRAK_PATH("effects/clipboard/count"));
    const int c = p ? roundArg(p->fval) : 0;
    return "paste " + effectCountWords(c >= 2 ? c : 1) + " into " + S;
  }
  // effectLoad
  const int a = std::clamp(editArgInt(tree, e, effectCommandPath("effectAt")), 0, 7);
  const std::string id = editArgText(tree, e, effectCommandPath("effectPlugin"));
  return "load " + pluginDisplayName(id) + " into " + effectSlotName(tree, t * 8 + a);
}

std::string subtreeLabel(const StateTree& tree, const UiEdit& e) {
  const PathView path = e.path;
  if (const std::string_view name = commandName(e, keys::surfaces()); !name.empty()) {
    const int i = editArgInt(tree, e, OVRAK_PATH("surfaces/commands/surfaceSlot"));
    const std::string j = num(editArgInt(tree, e, OVRAK_PATH("surfaces/commands/surfaceElement")));
    const std::string on = " on " + schema::defaultSurfaceName(i);
    if (name == "surfaceElementAdd") {
      std::string kind = editArgText(tree, e, OVRAK_PATH("surfaces/commands/surfaceKind"));
      if (kind.empty()) kind = "element";
      return "add " + kind + on;
    }
    if (name == "surfaceElementRemove") return "remove element " + j + on;
    if (name == "surfaceElementDuplicate") return "duplicate element " + j + on;
    if (name == "surfaceElementMove")
      return "move element " + j + " to " + num(editArgInt(tree, e, OVRAK_PATH("surfaces/commands/surfaceTo"))) + on;
    if (name == "surfaceElementPlace") return "place element " + j + on;
    if (name == "surfaceElementPaste") return "paste element" + on;
    if (name == "surfaceClear") return "clear " + schema::defaultSurfaceName(i);
  }
  static const Seg elements(keys::intern("elements"));
  if (const int i = surfaceOfPath(path); i >= 0 && path.size() == 4 && path[2] == elements && path[3] == keys::count())
    return "set element count on " + schema::defaultSurfaceName(i);
  if (isLedPath(path) && path.back() == keys::count()) return "set the LED " + keys::nameOf(path[1].key) + " count";
  if (const std::string_view name = cueCommandOf(path); !name.empty()) return cueCommandLabel(tree, e, name);
  if (const std::string_view name = tripwireCommandOf(path); !name.empty()) {
    if (name == "tripwireAdd") return "add a tripwire";
    const std::string w = "tripwire " + num(editArgInt(tree, e, cueCommandPath("tripwire")) + 1ll);
    if (name == "tripwireRemove") return "remove " + w;
    if (name == "tripwireArm") return "arm " + w;
    return "disarm " + w;
  }
  if (!commandName(e, keys::timelines()).empty()) return timelineCommandLabel(tree, e);
  if (labelPathEquals(path, OVRAK_PATH("clocks/commands/timerAdd"))) return "add a timer";
  if (labelPathEquals(path, OVRAK_PATH("clocks/commands/timerRemove")))
    return "remove " + timerName(tree, editArgInt(tree, e, OVRAK_PATH("clocks/commands/timer")));
  if (const std::string_view name = commandName(e, keys::effects()); !name.empty() && name != "effectMove")
    return stackCommandLabel(tree, e, name);
  int effectSlot = 0;
  if (schema::effectSlotKeyOf(path, keys::plugin().key, effectSlot)) {
    if (!e.text.empty()) return "load " + pluginDisplayName(e.text) + " into " + effectSlotName(tree, effectSlot);
    return "clear " + effectSlotName(tree, effectSlot);
  }
  if (labelPathEquals(path, OVRAK_PATH("compositor/commands/layerAdd")))
    return "add layer in " + deckName(tree, editArgInt(tree, e, OVRAK_PATH("compositor/commands/layerDeck")));
  if (labelPathEquals(path, OVRAK_PATH("compositor/commands/slotClear"))) {
    int g = editArgInt(tree, e, OVRAK_PATH("compositor/commands/clearSlot"));
    if (g < 256) g += 256 * std::clamp(editArgInt(tree, e, OVRAK_PATH("compositor/commands/layerBank")), 0, 1);
    return "clear " + generatorSlotName(tree, g);
  }
  const int g = generatorSlotOfProp(path);
  if (!path.empty() && path.back() == keys::deck()) {
    const int v = roundArg(e.value);
    if (v < 0) return "clear " + generatorSlotName(tree, g);
    return "route " + deckName(tree, v) + " into " + generatorSlotName(tree, g);
  }
  if (!e.text.empty()) return "load " + pluginDisplayName(e.text) + " into " + generatorSlotName(tree, g);
  return "clear " + generatorSlotName(tree, g);
}

// The subject of a property label (section 5).
std::string subject(const StateTree& tree, PathView path) {
  if (labelPathEquals(path, OVRAK_PATH("project/background"))) return "background";
  if (path.size() == 4 && path[0] == keys::cues()) {
    const bool list = path[1] == keys::list() && labelIndexBelow(path[2].key, 256) >= 0;
    const bool rig = path[1] == keys::rig() && labelIndexBelow(path[2].key, 64) >= 0;
    if (list || rig) {
      const StateNode* cue = tree.findNode(path.first(3));
      const Property* n = cue ? cue->prop(keys::number().key) : nullptr;
      return keyWords(path[3].key) + " of " + cues::cueLabel(n ? roundArg(n->fval) : 0);
    }
  }
  if (const int i = timerOfPath(path); i >= 0) return timerName(tree, i) + " " + keys::nameOf(path.back().key);
  if (path.size() >= 2 && path[0] == keys::timelines()) {
    int side = 0, i = -1;
    std::size_t at = 0;
    if (path.size() >= 3 && path[1] == keys::rig() && labelIndexBelow(path[2].key, 8) >= 0) {
      side = 1;
      i = keys::indexOf(path[2].key);
      at = 3;
    } else if (labelIndexBelow(path[1].key, 16) >= 0) {
      i = keys::indexOf(path[1].key);
      at = 2;
    }
    if (i >= 0) {
      const std::string N = timelineName(tree, side, i);
      const std::size_t r = path.size() - at;
      std::string S = N;
      if (r == 3 && path[at] == keys::markers())
        S = "marker of " + N;
      else if (r == 3 && path[at] == keys::lanes())
        S = "lane of " + N;
      else if (r == 2 && path[at] == keys::timer())
        S = N + "'s timer";
      return S + " " + keyWords(path.back().key);
    }
  }
  if (path.size() >= 3 && path[0] == keys::outputs()) {
    if (const int n = labelDigitsOf(path[1].key); n >= 0) {
      std::string S = readText(tree, Path{path[0], path[1], keys::name()});
      if (S.empty()) S = "Output " + num(n + 1ll);
      return S + (path[2] == keys::kind() ? std::string(" sink") : " " + keyWords(path[2].key));
    }
  }
  int g = 0;
  std::size_t next = 0;
  if (schema::matchSlotPart(path, g, next) && path.size() > next + 1 && path[next] == keys::params())
    return keys::nameOf(path.back().key);
  const engine::CompositorSlot cs = engine::compositorSlotOf(path);
  if (cs.ok && cs.effectIndex >= 0 && cs.key == keys::params().key && path.size() == cs.consumed + 1)
    return keys::nameOf(path.back().key);
  if (cs.ok && cs.effectIndex < 0 && cs.key == keys::enabled().key && path.size() == cs.consumed)
    return "layer effects" + ownerSuffix(tree, path);
  return keyWords(path.back().key) + ownerSuffix(tree, path);
}

std::string valueLabel(const StateTree& tree, const UiEdit& e) {
  if (e.path.empty()) return {};
  const std::string S = subject(tree, e.path);
  switch (e.kind) {
    case UiEditKind::bind:
      return "drive " + S + " with " + editSourceName(e.text);
    case UiEditKind::unbind:
      return "release " + S;
    case UiEditKind::bindRange:
      return "set " + S + " range";
    case UiEditKind::bindThreshold:
      return "set " + S + " threshold";
    default:
      return "set " + S;
  }
}

}  // namespace

std::string editLabel(const StateTree& tree, const UiEdit& edit, const EditScope& scope) {
  switch (scope.kind) {
    case EditScope::none:
      return {};
    case EditScope::layerRemoval:
      return "remove Layer " + num(editArgInt(tree, edit, OVRAK_PATH("compositor/commands/layerSlot")) + 1ll) +
             " from " + deckName(tree, editArgInt(tree, edit, OVRAK_PATH("compositor/commands/layerDeck")));
    case EditScope::reorder:
      return reorderLabel(tree, edit);
    case EditScope::subtrees:
      return subtreesLabel(tree, edit);
    case EditScope::subtree:
      return subtreeLabel(tree, edit);
    default:
      return valueLabel(tree, edit);
  }
}

std::string keyWords(KeyId key) {
  const std::string& t = keys::nameOf(key);
  std::string out;
  out.reserve(t.size() + 4);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i > 0 && c >= 'A' && c <= 'Z' && t[i - 1] >= 'a' && t[i - 1] <= 'z') {
      out += ' ';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::string timerName(const StateTree& tree, int i) {
  if (i >= 0 && i < 16) {
    std::string t = textAt(tree, Path{keys::clocks(), keys::timers(), Seg(keys::index(i)), keys::name()});
    if (!t.empty()) return t;
  }
  return "Timer " + num(i + 1ll);
}

std::string timelineName(const StateTree& tree, int side, int i) {
  if (i >= 0 && i < (side == 1 ? 8 : 16)) {
    std::string t = textAt(tree, paths::withSeg(paths::timeline(side, i), keys::name()));
    if (!t.empty()) return t;
  }
  return (side == 1 ? "Rig timeline " : "Timeline ") + num(i + 1ll);
}

std::string effectStackName(const StateTree& tree, int t) {
  if (t < 0 || t > 783) return "an effect stack";
  if (t >= 768) return deckName(tree, (t - 768) % 8) + (t >= 776 ? " preview" : "") + " · Master";
  const int slot = t / 3, bank = slot / 128, deck = (slot % 128) / 16, layer = slot % 16;
  static constexpr const char* parts[] = {"Content", "Mask", "Layer"};
  return deckName(tree, deck) + (bank == 1 ? " preview" : "") + " · Layer " + num(layer + 1) + " · " + parts[t % 3];
}

std::string effectSlotName(const StateTree& tree, int e) {
  return effectStackName(tree, e / 8) + " · Effect " + num(e % 8 + 1);
}

std::string effectPluginName(const StateTree& tree, int e) {
  if (e < 0 || e >= 784 * 8) return {};
  Path p = schema::targetEffectsPath(e / 8);
  p.push_back(keys::slots());
  p.push_back(Seg(keys::index(e % 8)));
  p.push_back(keys::plugin());
  const std::string id = readText(tree, p);
  return id.empty() ? std::string() : pluginDisplayName(id);
}

std::string effectCountWords(int n) { return n == 1 ? std::string("an effect") : num(n) + " effects"; }

std::string pluginDisplayName(std::string_view id) {
  std::string_view rest = id;
  if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos && dot != 0) rest = rest.substr(0, dot);
  if (rest.size() > 11 && rest.substr(0, 12) == "ffgl-plugin-") rest.remove_prefix(12);
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '-') {
      out += ' ';
      continue;
    }
    if ((i == 0 || rest[i - 1] == '-') && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out.empty() ? std::string(id) : out;
}

std::string generatorSlotName(const StateTree& tree, int g) { return ui::generatorSlotLabel(tree, g); }

std::string ownerSuffix(const StateTree& tree, PathView path) {
  if (isLedPath(path)) return ledItemSuffix(path);
  if (const int i = surfaceOfPath(path); i >= 0) {
    int s = 0, el = 0;
    if (surfaceElementOfPath(path, s, el))
      return " · " + schema::defaultSurfaceName(i) + " · element " + num(el);
    return " · " + schema::defaultSurfaceName(i);
  }
  if (path.size() >= 3 && path[0] == keys::compositor() && path[1] == keys::decks()) {
    const std::string& dt = keys::nameOf(path[2].key);
    const bool digits = !dt.empty() && dt.size() <= 9 && std::all_of(dt.begin(), dt.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    if (digits) {
      const int d = std::stoi(dt);
      std::string M = deckName(tree, d);
      if (path.size() >= 4 && path[3] == keys::preview() && labelIndexBelow(path[2].key, 8) >= 0) M += " preview";
      int slot = 0;
      std::size_t next = 0;
      if (schema::parseSlotPath(path, slot, next)) return " · " + M + " · Layer " + num(slot % 16 + 1);
      return " in " + M;
    }
  }
  return {};
}

std::string ledItemSuffix(PathView path) {
  if (path.size() < 4) return {};
  const int v = labelDigitsOf(path[2].key);
  if (v < 0) return {};
  const KeyId section = path[1].key;
  const char* what = section == keys::fixtures().key      ? "LED fixture"
                     : section == keys::chains().key      ? "LED chain"
                     : section == keys::controllers().key ? "LED controller"
                     : section == keys::groups().key      ? "LED group"
                                                          : nullptr;
  if (!what) return {};
  return std::string(" · ") + what + " " + num(v + 1ll);
}

std::string editSourceName(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() == 4 && parts[0] == "rhythmbox" && parts[1] == "ch") {
    if (const int n = labelDigitsOf(parts[2]); n >= 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "R%02d", n + 1);
      return buf;
    }
  }
  if (parts.size() == 3 && parts[0] == "modulators") {
    if (const int n = labelDigitsOf(parts[1]); n >= 0) return "Mod " + num(n + 1ll);
  }
  return std::string(text);
}

std::string cueCommandLabel(const StateTree& tree, const UiEdit& e, std::string_view name) {
  const std::string c = cues::cueLabel(editArgInt(tree, e, cueCommandPath("cue")));
  if (name == "cueAdd") {
    const std::optional<int> n = cues::newCueNumber(tree, editArgInt(tree, e, cueCommandPath("number")), nullptr);
    return n ? "add " + cues::cueLabel(*n) : std::string("add a cue");
  }
  if (name == "cueImport") return "import a cue";
  if (name == "cueRemove") return "remove " + c;
  if (name == "cueDuplicate") return "duplicate " + c;
  if (name == "cueRename") return "rename " + c;
  if (name == "cueRenumber") return "renumber " + c + " → " + labelMillis(editArgInt(tree, e, cueCommandPath("number")));
  if (name == "cueStepAdd") return "step added to " + c;
  if (name == "cueStepRemove") return "step removed from " + c;
  if (name == "cueStepMove") return "step moved in " + c;
  if (name == "cueStepSet") return "step set in " + c;
  return {};
}

std::string timelineCommandLabel(const StateTree& tree, const UiEdit& e) {
  const int side = editArgInt(tree, e, OVRAK_PATH("timelines/commands/side")) == 1 ? 1 : 0;
  const std::string N = timelineName(tree, side, editArgInt(tree, e, OVRAK_PATH("timelines/commands/timeline")));
  const std::string_view name = e.path.empty() ? std::string_view() : keys::nameOf(e.path.back().key);
  if (name == "timelineAdd") return "add timeline " + num(paths::timelineSlotFree(tree, 0) + 1ll);
  if (name == "timelineImport") return "import a timeline";
  if (name == "timelineRemove") return "remove " + N;
  if (name == "timelineSetSide") return N + " → " + (side == 1 ? "show side" : "rig side");
  if (name == "timelineRename") return "rename " + N;
  if (name == "timelineSetClock") return "set the clock of " + N;
  if (name == "markerAdd") return "add marker to " + N;
  if (name == "markerRemove") return "remove marker from " + N;
  if (name == "markerMove") return "move marker";
  if (name == "markerSet") return "set marker";
  if (name == "laneAdd") return "add lane to " + N;
  if (name == "laneRemove") return "remove lane from " + N;
  if (name == "laneRename") return "rename lane";
  return "draw lane";
}

}  // namespace ovrak
