// The palette row: the place's palette as colour bands with its tooltip,
// the click that opens the picker and the right-click palette menu.
#include "ovrak/ui/PaletteRow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ovrak/StateTree.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/UiEdit.h"
#include "ovrak/UiTree.h"
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {

const PaletteRowOptions* currentPaletteRow = nullptr;

namespace {

constexpr const char* kPrKeys[10] = {"palette",        "paletteMode",   "paletteAmount", "paletteKeep",
                                     "paletteSorted",  "paletteStepped", "paletteOffset", "paletteSpread",
                                     "paletteReverse", "paletteBlendWrap"};

// Texts rebuilt every frame keep their storage.
struct PrScratch {
  Palette palette, other;
  std::string hex, tip, colours, paste, copy, row;
};
PrScratch& prScratch() {
  static PrScratch s;
  return s;
}

// A row's text as last parsed, with whether its colours are a curated set:
// rows draw every frame while their texts seldom change. Slots by the text
// path's address; a row that meets another's entry parses again.
struct PrParsed {
  const Path* key = nullptr;
  std::string text;
  Palette palette;
  PaletteTextFailure why{};
  bool readable = false;
  bool curated = false;
};
const PrParsed& prParsed(const Path* key, std::string_view text) {
  static std::array<PrParsed, 256> memo;
  PrParsed& m = memo[(std::uintptr_t(key) >> 4) % memo.size()];
  if (m.key == key && m.text == text) return m;
  m.key = key;
  m.text.assign(text);
  m.why = {};
  m.readable = parsePaletteTextInto(m.text, m.palette, &m.why);
  m.curated = m.readable && isCuratedColours(m.palette);
  return m;
}

// The value a control shows: the driven value while binds drive it.
float prShown(UiTree& tree, ControlCtx* controls, const Path& p, const Property& prop, bool* driven = nullptr) {
  if (controls) {
    const BindState& bs = bindStateFor(*controls, tree, p);
    if (driven) *driven = bs.driven;
    if (bs.driven) return bs.value;
  }
  return prop.fval;
}

const Property* prProp(const StateTree& st, const PalettePaths& paths, int i) {
  return paths[i] ? trailProp(st, *paths[i]) : nullptr;
}

// The palette's bands over a rectangle, evenly split in written order.
void prDrawBands(ImDrawList* dl, const Palette& p, ImVec2 a, ImVec2 b, bool horizontal, int alpha) {
  const int n = std::clamp(p.count, 0, 8);
  for (int i = 0; i < n; ++i) {
    const Rgb8 c = p.colors[std::size_t(i)];
    const float f0 = float(i) / float(n), f1 = float(i + 1) / float(n);
    const ImVec2 lo = horizontal ? ImVec2(a.x + (b.x - a.x) * f0, a.y) : ImVec2(a.x, a.y + (b.y - a.y) * f0);
    const ImVec2 hi = horizontal ? ImVec2(a.x + (b.x - a.x) * f1, b.y) : ImVec2(b.x, a.y + (b.y - a.y) * f1);
    dl->AddRectFilled(lo, hi, packColor(c.r, c.g, c.b, alpha));
  }
}

// The show's Custom palettes: palettes/list/<i>/{name, colors}, read up to the first gap.
template <class Fn>
void prEachCustom(const StateTree& st, Fn&& fn) {
  static const Path list = paths::parse("palettes/list");
  static const KeyId nameKey = keys::intern("name"), coloursKey = keys::intern("colors");
  const StateNode* node = st.findNode(list);
  if (!node) return;
  char digits[8];
  for (int i = 0; i < 1000; ++i) {
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    const std::optional<KeyId> key = keys::find(std::string_view(digits, std::size_t(end - digits)));
    const StateNode* entry = key ? node->child(*key) : nullptr;
    if (!entry) return;
    const Property* name = entry->prop(nameKey);
    const Property* colours = entry->prop(coloursKey);
    if (!fn(i, name ? std::string_view(name->sval) : std::string_view(),
            colours ? std::string_view(colours->sval) : std::string_view()))
      return;
  }
}

bool prIsInCustom(const StateTree& st, const Palette& p) {
  std::string& colours = prScratch().colours;
  paletteToTextInto(p, colours, false);
  bool found = false;
  prEachCustom(st, [&](int, std::string_view, std::string_view c) {
    found = c == colours;
    return !found;
  });
  return found;
}

// A bool setting as a menu item, with its binding menu and overlay.
void prToggleItem(UiTree& tree, ControlCtx* controls, const Path& p, const char* label, const char* tip, bool mapMode) {
  const Property* prop = tree.tree().findProp(p);
  if (!prop) return;
  bool driven = false;
  const bool on = prShown(tree, controls, p, *prop, &driven) >= 0.5f;
  if (controls) allowOverlay(*controls);
  if (ImGui::MenuItem(label, nullptr, on, mapMode && !driven)) tree.setFloat(p, on ? 0.f : 1.f);
  if (probing()) probe(std::string("palettemenu/") + label);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip(mapMode ? "%s" : "%s\n(Map only.)", tip);
  if (controls) {
    mapOverlay(*controls, tree, p);
    char id[48];
    std::snprintf(id, sizeof id, "##bind%s", label);
    if (beginItemMenu(id)) {
      controlMenu(*controls, tree, p, bindStateFor(*controls, tree, p));
      ImGui::EndPopup();
    }
  }
}

void prSlider(UiTree& tree, ControlCtx* controls, const Path& p, const char* id, float lo, float hi, const char* format,
              const char* tip, bool mapOnly, bool mapMode) {
  const Property* prop = tree.tree().findProp(p);
  if (!prop) return;
  const float u = scale();
  if (controls) {
    paramSlider(*controls, tree, p, id, lo, hi, format, 0, 160.f * u);
  } else {
    float v = prop->fval;
    ImGui::SetNextItemWidth(160.f * u);
    if (ImGui::SliderFloat(id, &v, lo, hi, format)) tree.setFloat(p, v);
  }
  if (tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip(mapOnly && !mapMode ? "%s\n(Map only.)" : "%s", tip);
}

UiArgEdit prTextArg(const char* path, const std::string& text) {
  UiArgEdit e;
  e.path = paths::parse(path);
  e.text = text;
  e.isText = true;
  return e;
}

// The menu's paste text: the system clipboard when it holds a palette, else
// the program's clipboard when it holds one (kind 6).
void prPasteText(const StateTree& st, std::string& out) {
  out.clear();
  Palette& p = prScratch().other;
  if (const char* sys = ImGui::GetClipboardText(); sys && parsePaletteTextInto(sys, p) && p.count > 0) {
    paletteToTextInto(p, out);
    return;
  }
  static const Path kind = paths::parse("clipboard/kind"), text = paths::parse("clipboard/palette");
  const Property* k = st.findProp(kind);
  const Property* t = st.findProp(text);
  if (k && std::lround(k->fval) == 6 && t && parsePaletteTextInto(t->sval, p) && p.count > 0) paletteToTextInto(p, out);
}

void prPaletteMenu(UiTree& tree, ControlCtx* controls, const PalettePaths& paths, std::string_view rowText,
                   bool full) {
  if (!ImGui::BeginPopup("##palettemenu")) return;
  const StateTree& st = tree.tree();
  int m = 0;
  if (const Property* mode = prProp(st, paths, PalettePaths::mode)) {
    bool driven = false;
    m = int(std::lround(prShown(tree, controls, *paths[PalettePaths::mode], *mode, &driven)));
    ImGui::TextDisabled("Mode");
    const std::vector<std::string>& names = schema::optionList(mode->optionNames);
    for (int i = 0; i < int(names.size()); ++i) {
      ImGui::PushID(i);
      if (controls) allowOverlay(*controls);
      if (ImGui::MenuItem(names[std::size_t(i)].c_str(), nullptr, i == m, !driven) && i != m)
        tree.setFloat(*paths[PalettePaths::mode], float(i));
      if (probing()) probe("palettemenu/" + names[std::size_t(i)]);
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip(i == 0 ? "Map: the picture's brightness onto the palette's ramp \xE2\x80\x94\nanything comes "
                                   "out in exactly these colours."
                                 : "Snap: each colour's hue pulled toward the nearest swatch \xE2\x80\x94\na "
                                   "many-coloured picture stays many-coloured.");
      if (controls) {
        mapOverlay(*controls, tree, *paths[PalettePaths::mode]);
        if (beginItemMenu("##bindmode")) {
          controlMenu(*controls, tree, *paths[PalettePaths::mode], bindStateFor(*controls, tree, *paths[PalettePaths::mode]));
          ImGui::EndPopup();
        }
      }
      ImGui::PopID();
    }
  }
  const bool mapMode = m == 0;
  if (paths[PalettePaths::amount])
    prSlider(tree, controls, *paths[PalettePaths::amount], "##paletteamount", 0.f, 1.f, "amount %.2f", nullptr, false,
             mapMode);
  if (full) ImGui::Separator();
  const auto toggle = [&](int i, const char* label, const char* tip) {
    if (paths[i]) prToggleItem(tree, controls, *paths[i], label, tip, mapMode);
  };
  toggle(PalettePaths::keep, "Keep brightness",
         "The ramp colours the picture and its brightness is kept,\nso black stays black.");
  toggle(PalettePaths::sorted, "Sorted", "The ramp runs dark to light. Off: the palette's own order.");
  toggle(PalettePaths::stepped, "Stepped", "Hard bands between the swatches instead of a smooth ramp.");
  ImGui::BeginDisabled(!mapMode);
  if (paths[PalettePaths::offset])
    prSlider(tree, controls, *paths[PalettePaths::offset], "##paletteoffset", 0.f, 1.f, "offset %.2f",
             "Slides the palette round: the colours move along the picture's\nbrightness and wrap from the last back "
             "to the first.",
             true, mapMode);
  if (paths[PalettePaths::spread])
    prSlider(tree, controls, *paths[PalettePaths::spread], "##palettespread", 0.f, 8.f, "spread %.2f",
             "Stretches the picture's brightness over the palette, about mid-grey.\nAbove 1, a picture in a narrow "
             "band of brightness uses more of the\npalette; 0 puts the whole picture on one colour, chosen by Offset.",
             true, mapMode);
  ImGui::EndDisabled();
  toggle(PalettePaths::reverse, "Reverse", "The palette from its far end: dark parts take the light colours.");
  toggle(PalettePaths::blendWrap, "Blend wrap",
         "Where Offset or Spread wraps the palette round, the last colour\nblends back into the first instead of a "
         "hard edge. Smooth ramp only.");
  if (full) ImGui::Separator();
  PrScratch& sc = prScratch();
  const bool hasColours = parsePaletteTextInto(rowText, sc.palette) && sc.palette.count > 0;
  if (hasColours) paletteToTextInto(sc.palette, sc.copy);
  if (hasColours && !prIsInCustom(st, sc.palette)) {
    if (ImGui::MenuItem("Save to Custom")) {
      static const Path save = paths::parse("palettes/commands/paletteSave");
      tree.fireWith(save, {prTextArg("palettes/commands/paletteText", sc.copy),
                           UiArgEdit(paths::parse("palettes/commands/paletteIndex"), -1.f)});
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep these colours in this show's Custom palettes.");
  }
  if (ImGui::MenuItem("Manage palettes\xE2\x80\xA6")) {
    static const Path focus = paths::parse("ui/focus/palettes");
    tree.fire(focus);
  }
  ImGui::Separator();
  const bool copy = ImGui::MenuItem("Copy", nullptr, false, hasColours);
  if (probing()) probe("palettemenu/Copy");
  if (copy) {
    ImGui::SetClipboardText(sc.copy.c_str());
    static const Path copyCommand = paths::parse("palettes/commands/paletteCopy");
    tree.fireWith(copyCommand, {prTextArg("palettes/commands/paletteText", sc.copy)});
  }
  prPasteText(st, sc.paste);
  if (ImGui::MenuItem("Paste", nullptr, false, !sc.paste.empty()) && sc.paste != rowText)
    choosePalette(tree, paths, sc.paste);
  if (probing()) probe("palettemenu/Paste");
  if (sc.paste.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("The clipboard holds no palette. Copy one from a strip,\nor copy hex codes: #1e0652 #ffc21a");
  ImGui::Separator();
  if (ImGui::MenuItem("Clear", nullptr, false, !rowText.empty())) choosePalette(tree, paths, {});
  if (probing()) probe("palettemenu/Clear");
  ImGui::EndPopup();
}

// Where the picker opens beside a vertical strip or below a horizontal one.
ImVec2 prPickerAt(ImVec2 a, ImVec2 b, bool horizontal, float pickerW) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float left = vp->WorkPos.x, right = vp->WorkPos.x + vp->WorkSize.x, top = vp->WorkPos.y;
  const float u = scale();
  float x = horizontal ? a.x : b.x + 4.f * u;
  if (!horizontal && x + pickerW > right) x = a.x - 4.f * u - pickerW;
  x = std::max(std::min(x, right - pickerW), left);
  const float y = horizontal ? b.y + 4.f * u : std::max(a.y, top);
  return ImVec2(x, y);
}

}  // namespace

const PaletteKeySet& layerPaletteKeys(int layerSlot) {
  static const std::array<std::array<Path, 10>, 256> table = [] {
    std::array<std::array<Path, 10>, 256> t;
    for (int s = 0; s < 256; ++s)
      for (int k = 0; k < 10; ++k) t[std::size_t(s)][std::size_t(k)] = schema::slotKeyPath(s, Seg(keys::intern(kPrKeys[k])));
    return t;
  }();
  static const std::array<PaletteKeySet, 256> sets = [] {
    std::array<PaletteKeySet, 256> s;
    for (std::size_t i = 0; i < 256; ++i)
      for (std::size_t k = 0; k < 10; ++k) s[i].at[k] = &table[i][k];
    return s;
  }();
  return sets[std::size_t(std::clamp(layerSlot, 0, 255))];
}

const PaletteKeySet& masterPaletteKeys(int deck, int bank) {
  static const std::array<std::array<Path, 10>, 16> table = [] {
    std::array<std::array<Path, 10>, 16> t;
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 10; ++k)
        t[std::size_t(i)][std::size_t(k)] = schema::masterKeyPath(i % 8, i / 8, Seg(keys::intern(kPrKeys[k])));
    return t;
  }();
  static const std::array<PaletteKeySet, 16> sets = [] {
    std::array<PaletteKeySet, 16> s;
    for (std::size_t i = 0; i < 16; ++i)
      for (std::size_t k = 0; k < 10; ++k) s[i].at[k] = &table[i][k];
    return s;
  }();
  return sets[std::size_t(std::clamp(deck, 0, 7) + 8 * std::clamp(bank, 0, 1))];
}

float fieldWidth() { return 10.f * ImGui::GetFontSize(); }

void choosePalette(UiTree& tree, const PalettePaths& paths, std::string_view text) {
  if (currentPaletteRow && currentPaletteRow->onChoose) {
    currentPaletteRow->onChoose(text);
    return;
  }
  if (paths[PalettePaths::text]) tree.setText(*paths[PalettePaths::text], text);
}

void hexListInto(const Palette& palette, std::string& out) { paletteToTextInto(palette, out, false); }

void paletteRow(UiTree& tree, ControlCtx* controls, const PalettePaths& paths, float width, float height,
                PaletteStills* stills, const PaletteRowOptions& options) {
  const StateTree& st = tree.tree();
  const Property* prop = prProp(st, paths, PalettePaths::text);
  const ImVec2 size(std::max(1.f, width), std::max(1.f, height));
  if (!prop) {
    ImGui::Dummy(ImVec2(size.x, height));
    return;
  }
  struct Restore {
    const PaletteRowOptions* previous;
    ~Restore() { currentPaletteRow = previous; }
  } restore{currentPaletteRow};
  currentPaletteRow = &options;

  PrScratch& sc = prScratch();
  // A copy: a choice made below rewrites the property.
  sc.row.assign(options.textOverride ? *options.textOverride : std::string_view(prop->sval));
  const std::string_view text = sc.row;
  const PrParsed& parsed = prParsed(paths[PalettePaths::text], text);
  const PaletteTextFailure why = parsed.why;
  const bool readable = parsed.readable;
  const float u = scale();

  if (ImGui::InvisibleButton("##palette", size)) ImGui::OpenPopup("##palettepicker");
  if (probing()) probe("palette/" + paths::toText(*paths[PalettePaths::text]));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  float at[2];
  const bool opening = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (opening) {
    const ImVec2 p = prPickerAt(a, b, options.horizontal, pickerWidth(false));
    at[0] = p.x;
    at[1] = p.y;
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##palettemenu");

  static const PalettePaths kTextOnly;
  PalettePaths menuPaths = options.full ? paths : kTextOnly;
  menuPaths.at[0] = paths.at[0];
  prPaletteMenu(tree, controls, menuPaths, text, options.full);

  // The look.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float t = u > 1.f ? std::floor(u) : 1.f;
  const Palette& pal = parsed.palette;
  if (!readable) {
    dl->AddRect(a, b, 0xff4646e6, 2.f * u, 0, t);
    if (hovered)
      ImGui::SetTooltip("Palette: not readable (%s).\nClick to choose a palette; right-click to clear.",
                        paletteTextErrorText(why));
  } else if (pal.count == 0) {
    dl->AddRect(a, b, hovered ? 0xdc7a7171 : 0x5a7a7171, 2.f * u, 0, t);
    if (hovered) ImGui::SetTooltip("No palette \xE2\x80\x94 click to choose one.");
  } else {
    int alpha = 255;
    if (const Property* amount = prProp(st, paths, PalettePaths::amount);
        amount && prShown(tree, controls, *paths[PalettePaths::amount], *amount) <= 0.f)
      alpha = 80;
    prDrawBands(dl, pal, a, b, options.horizontal, alpha);
    const bool noSet = !parsed.curated && !prIsInCustom(st, pal);
    if (noSet) {
      const float v = std::min(0.6f * (b.x - a.x), 5.f * u);
      dl->AddTriangleFilled(a, ImVec2(a.x + v, a.y), ImVec2(a.x, a.y + v), 0xfff5f4f4);
      dl->AddTriangle(a, ImVec2(a.x + v, a.y), ImVec2(a.x, a.y + v), 0xc8000000, t);
    }
    dl->AddRect(a, b, hovered ? 0xff403a3a : 0xff2a2626, 0.f, 0, t);
    if (hovered) {
      hexListInto(pal, sc.hex);
      ImGui::SetTooltip("Palette: %s\n%s%s\nClick to choose another; right-click: %s.",
                        pal.name.empty() ? "(unnamed)" : pal.name.c_str(), sc.hex.c_str(),
                        noSet ? "\nIn no set \xE2\x80\x94 right-click \xE2\x96\xB8 Save to Custom keeps it." : "",
                        options.full ? "mode, amount, edit, copy, paste" : "edit, copy, paste");
    }
  }
  palettePicker(tree, controls, paths, text, stills, opening ? at : nullptr);
}

void paletteRowDefault(UiTree& tree, ControlCtx& controls, const PaletteKeySet& keys, float height,
                       PaletteStills* stills) {
  static const PaletteRowOptions options = [] {
    PaletteRowOptions o;
    o.full = true;
    return o;
  }();
  paletteRow(tree, &controls, keys, fieldWidth(), height, stills, options);
}

}  // namespace ovrak::ui
