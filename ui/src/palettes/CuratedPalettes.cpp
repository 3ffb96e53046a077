// The built-in Curated palettes offered by the picker, by group.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/ui/PaletteRow.h"

namespace ovrak::ui {
namespace {

struct CpRow {
  std::string_view name, group, text;
};

constexpr CpRow kCpRows[] = {
    {"Ultraviolet Gold", "Duotones", "#1e0652 #ffc21a | Ultraviolet Gold"},
    {"Deep Sea Coral", "Duotones", "#001d4d #ff8f6b | Deep Sea Coral"},
    {"Plum Lime", "Duotones", "#3a0040 #b6ff2e | Plum Lime"},
    {"Indigo Ice", "Duotones", "#140a4a #5ff0ff | Indigo Ice"},
    {"Emerald Rose", "Duotones", "#00290f #ff80bc | Emerald Rose"},
    {"Oxblood Mint", "Duotones", "#3a000e #6dffc4 | Oxblood Mint"},
    {"Ember", "Warm", "#000000 #5a0a00 #c42a00 #ff7a00 #ffd23f | Ember"},
    {"Lava", "Warm", "#0a0000 #8b0000 #ff2a00 #ff9e1f | Lava"},
    {"Tungsten", "Warm", "#000000 #4a1c00 #b35a00 #ffb050 #fff1d6 | Tungsten"},
    {"Rose Hour", "Warm", "#1a0008 #8c1c3a #ff4f6d #ffa070 | Rose Hour"},
    {"Saffron", "Warm", "#000000 #7a2e00 #ff8c00 #ffe14d | Saffron"},
    {"Matchstick", "Warm", "#000000 #ff3300 #ffdd00 | Matchstick"},
    {"Glacier", "Cold", "#000814 #003566 #0077b6 #48cae4 #bdf3ff | Glacier"},
    {"Midnight", "Cold", "#000000 #0a1a5c #2047ff #7aa6ff | Midnight"},
    {"Aurora", "Cold", "#00040d #00406b #00b38f #7dffb3 #e0fff5 | Aurora"},
    {"Deep Space", "Cold", "#000000 #1d0b4f #4a1fb8 #00a3ff | Deep Space"},
    {"Frostbite", "Cold", "#000000 #00334d #00a6c7 #b3f5ff | Frostbite"},
    {"Moonlit", "Cold", "#05060f #2b3a67 #6b7fd7 #d6e0ff | Moonlit"},
    {"Sunset Riot", "Neon", "#000000 #3a0ca3 #f72585 #ffbe0b | Sunset Riot"},
    {"Acid Rave", "Neon", "#000000 #ff00e6 #39ff14 | Acid Rave"},
    {"Night Market", "Neon", "#000000 #ff0080 #00e5ff #fff200 | Night Market"},
    {"Primaries", "Neon", "#000000 #0000ff #ff0000 #00ff00 | Primaries"},
    {"Blacklight", "Neon", "#000000 #3d00b8 #b300ff #ff3df2 #39ff14 | Blacklight"},
    {"Hazard", "Neon", "#000000 #ff3c00 #fff700 | Hazard"},
    {"Cotton Candy", "Pastel", "#1a1033 #e07ab8 #8ec5ff #fff3b0 | Cotton Candy"},
    {"Sorbet", "Pastel", "#2b0f1f #d95a78 #ff9e7a #9fe8b8 #fff4b8 | Sorbet"},
    {"Lavender Mist", "Pastel", "#140f2b #8f7fd6 #c9b8ff #f3eaff | Lavender Mist"},
    {"Seafoam", "Pastel", "#06201f #5ec4b6 #a8efe0 #f0fff8 | Seafoam"},
    {"Dream Pop", "Pastel", "#1b1035 #b39bff #ff9fd8 #9ff4ff #fffbe6 | Dream Pop"},
    {"Terracotta", "Earth", "#120802 #6b2d12 #c4622d #e8a87c #f5e1c8 | Terracotta"},
    {"Forest Floor", "Earth", "#050a03 #1f3d12 #4f7a28 #a3b84a #e6dca0 | Forest Floor"},
    {"Desert Night", "Earth", "#0b0712 #3d2b56 #a3552f #e8a35c #f6dfb0 | Desert Night"},
    {"Rust and Moss", "Earth", "#0d0905 #5c2a0e #a8471c #8a9a3a #e0d8a0 | Rust and Moss"},
    {"Ochre", "Earth", "#000000 #4d2e00 #a86a00 #e0b040 #fff0c2 | Ochre"},
    {"Scarlet", "Ramps", "#000000 #5b0503 #b9150f #fb6958 #fdc5bb #ffffff | Scarlet"},
    {"Amber", "Ramps", "#000000 #452503 #8f530e #e0851d #fdc89b #ffffff | Amber"},
    {"Emerald", "Ramps", "#000000 #063903 #17780f #2bbe1e #43fd33 #ffffff | Emerald"},
    {"Teal", "Ramps", "#000000 #043535 #117171 #22b4b4 #31f1f1 #ffffff | Teal"},
    {"Cobalt", "Ramps", "#000000 #011b80 #0944f7 #6e9bfa #c0d5fd #ffffff | Cobalt"},
    {"Ultraviolet", "Ramps", "#000000 #3c066c #7e18da #b081fa #dbcafd #ffffff | Ultraviolet"},
    {"Fuchsia", "Ramps", "#000000 #500546 #a51491 #fb3edf #fdbcee #ffffff | Fuchsia"},
    {"Silver", "Ramps", "#000000 #3b3b3b #777777 #b9b9b9 #ffffff | Silver"},
};

constexpr std::string_view kCpGroups[] = {"Duotones", "Warm", "Cold", "Neon", "Pastel", "Earth", "Ramps"};

struct CpLists {
  std::vector<Palette> palettes;
  std::vector<PickerItem> items;
  std::vector<std::string> colourTexts;  // sorted, names left out
};

const CpLists& cpLists() {
  static const CpLists lists = [] {
    CpLists l;
    l.palettes.reserve(std::size(kCpRows));
    for (const CpRow& r : kCpRows) l.palettes.push_back(parsePaletteText(r.text).value_or(Palette{}));
    for (std::string_view g : kCpGroups)
      for (std::size_t i = 0; i < std::size(kCpRows); ++i)
        if (kCpRows[i].group == g) l.items.push_back({kCpRows[i].name, kCpRows[i].group, kCpRows[i].text, &l.palettes[i]});
    for (const Palette& p : l.palettes) l.colourTexts.push_back(paletteToText(p, false));
    std::sort(l.colourTexts.begin(), l.colourTexts.end());
    return l;
  }();
  return lists;
}

}  // namespace

const std::vector<PickerItem>& curatedItems() { return cpLists().items; }

bool isCuratedColours(const Palette& palette) {
  static std::string text;  // kept: rows ask every frame
  paletteToTextInto(palette, text, false);
  const std::vector<std::string>& all = cpLists().colourTexts;
  return std::binary_search(all.begin(), all.end(), text);
}

}  // namespace ovrak::ui
