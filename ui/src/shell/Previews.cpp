#include "ovrak/ui/Previews.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "ovrak/DeckSchema.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SelectionNav.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/ControlAddresses.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/OutputsPanel.h"
#include "ovrak/ui/PanelFrame.h"
#include "ovrak/ui/UiShell.h"

namespace ovrak::ui {
namespace {

enum PvKind : std::uint8_t {
  pvOutputZero = 1,
  pvSelection = 2,
  pvOutput = 4,
  pvDeck = 5,
  pvPreview = 6,
  pvGenerator = 8,
  pvWorkbench = 9
};

FrameSurfaceId pvSurface(std::uint8_t kind, int index) { return FrameSurfaceId(kind, std::uint32_t(index)); }
FrameSurfaceId pvOutputSurface(int n) { return n == 0 ? pvSurface(pvOutputZero, 0) : pvSurface(pvOutput, n); }

std::uint32_t pvUpload(std::uint32_t texture, int width, int height, const void* pixels, bool tight) {
  GLuint t = texture;
  if (t == 0) glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (tight) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  if (tight) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// The deck a selection belongs to; 0 when it names none.
int pvSelectionDeck(const StateTree& tree, const Selection& s) {
  return std::max(deck::resolveSelection(tree, s.kind, s.index).deck, 0);
}

}  // namespace

std::string activeDeckMonitorTitle(int deck) {
  if (deck < 0) return "Active deck";
  return "Active deck (Deck " + std::to_string(deck + 1) + ")";
}

std::string deckMonitorTitle(const StateTree& tree, int deck) {
  std::string title = "Deck " + std::to_string(deck + 1);
  const std::string name = deckDisplayName(tree, deck);
  if (name != title) title += " \xC2\xB7 " + name;
  return title;
}

std::string outputMonitorTitle(const StateTree& tree, int output) {
  std::string title = "Output " + std::to_string(output + 1);
  const std::string name = outputLabel(tree, output);
  if (name != title) title += " \xC2\xB7 " + name;
  return title;
}

std::string previewMonitorTitle(const StateTree& tree, int deck) {
  std::string title = "Deck " + std::to_string(deck + 1) + " preview";
  const std::vector<CardStripEntry> cards = cardStripState(tree, deck);
  const std::string_view shown = previewedCardName(cards);
  if (!shown.empty()) (title += " \xC2\xB7 ") += shown;
  return title;
}

std::string selectionMonitorTitle(const Selection& selection) { return deck::selectionLabel(selection) + " (100%)"; }

std::string workbenchMonitorTitle(std::string_view plugin) {
  std::string title = "Workbench";
  if (!plugin.empty()) {
    const std::size_t slash = plugin.find_last_of('/');
    (title += " \xC2\xB7 ") += plugin.substr(slash == std::string_view::npos ? 0 : slash + 1);
  }
  return title;
}

std::uint32_t uploadRgbaTexture(std::uint32_t texture, int width, int height, const void* pixels) {
  return pvUpload(texture, width, height, pixels, true);
}

std::uint32_t uploadRgbaTextureAligned(std::uint32_t texture, int width, int height, const void* pixels) {
  return pvUpload(texture, width, height, pixels, false);
}

void deleteTexture(std::uint32_t texture) {
  const GLuint t = texture;
  if (t) glDeleteTextures(1, &t);
}

void UiShell::gatherFrameFacts(const UiTree& ui, const FrameInputs& in) {
  const StateTree& tree = ui.tree();
  facts_.tree = &ui;
  facts_.surfaces = in.surfaces;
  facts_.resolver = in.resolver;
  facts_.selection = readSelection(tree);
  const int active = activeDeckIndex(tree, in.resolver);
  facts_.activeDeck = active >= 0 && schema::isDeckLive(tree, active) ? active : -1;
  facts_.workbenchPlugin.assign(workbenchPluginId(tree));
  const schema::PixelSize size = workbenchSize(tree, facts_.activeDeck);
  facts_.workbenchWidth = size.width;
  facts_.workbenchHeight = size.height;
}

void UiShell::clearFrameFacts() {
  facts_.tree = nullptr;
  facts_.surfaces = nullptr;
  facts_.resolver = nullptr;
  facts_.selection = Selection{};
  facts_.activeDeck = -1;
  facts_.workbenchPlugin.clear();  // keeps its buffer for the next frame
  facts_.workbenchWidth = 0;
  facts_.workbenchHeight = 0;
}

FrameSurfaceId UiShell::workbenchSurface() const {
  if (!facts_.tree || facts_.workbenchPlugin.empty()) return {};
  const Property* id = facts_.tree->tree().findProp(paths::workbenchPluginIdPath());
  return id && !id->sval.empty() ? pvSurface(pvWorkbench, 0) : FrameSurfaceId{};
}

SelectionSurfaces UiShell::selectionSurface(const Selection& s) const {
  const FrameSurfaceId selection = pvSurface(pvSelection, 0);
  switch (s.kind) {
    case 0: return {pvSurface(pvGenerator, std::clamp(s.index, 0, 511)), {}};
    case 1: return {selection, {}};
    case 2: return {pvSurface(pvGenerator, 2 * s.index), {}};
    case 3: return {s.index / 8 == 1 ? pvSurface(pvPreview, s.index % 8) : pvOutputSurface(0), {}};
    case 4: {
      const int t = s.index / 8;
      if (t < 768 && t % 3 != 2) return {pvSurface(pvGenerator, (t / 3) * 2 + t % 3), {}};
      if (t < 768) return {selection, {}};
      const int deck = (t - 768) % 8;
      const bool preview = (t - 768) / 8 == 1;
      return {selection, pvSurface(preview ? pvPreview : pvDeck, deck)};
    }
    case 5: return {workbenchSurface(), {}};
    default: return {};
  }
}

MonitorView UiShell::monitorView(const MonitorTarget& target) const {
  MonitorView v;
  v.target = target;
  if (!facts_.tree) return v;
  const StateTree& tree = facts_.tree->tree();
  const int n = target.index;
  const bool indexed = n >= 0 && n <= 7;
  auto show = [&v](schema::PixelSize size, FrameSurfaceId surface, FrameSurfaceId fallback) {
    v.width = size.width;
    v.height = size.height;
    v.surface = surface;
    v.fallback = fallback;
  };
  switch (target.kind) {
    case 0: {
      const Selection& sel = facts_.selection;
      v.title = selectionMonitorTitle(sel);
      v.emptyText = "No signal";
      v.available = true;
      const SelectionSurfaces ss = selectionSurface(sel);
      const schema::PixelSize size = sel.kind == 5 ? schema::PixelSize{facts_.workbenchWidth, facts_.workbenchHeight}
                                                   : schema::deckRenderSize(tree, pvSelectionDeck(tree, sel));
      show(size, ss.surface, ss.fallback);
      break;
    }
    case 1: {
      const int d = facts_.activeDeck;
      v.title = activeDeckMonitorTitle(d);
      v.emptyText = "No signal";
      v.available = d >= 0;
      if (v.available) show(schema::deckRenderSize(tree, d), pvSurface(pvDeck, d), {});
      break;
    }
    case 2:
      v.outputIndex = n;
      v.title = outputMonitorTitle(tree, n);
      v.emptyText = "No output";
      v.available = indexed && schema::isOutputLive(tree, n);
      if (v.available) show(schema::outputSize(tree, n), pvOutputSurface(n), {});
      break;
    case 3:
      v.title = deckMonitorTitle(tree, n);
      v.emptyText = "No signal";
      v.available = indexed && schema::isDeckLive(tree, n);
      if (v.available) show(schema::deckRenderSize(tree, n), pvSurface(pvDeck, n), {});
      break;
    case 4:
      v.available = indexed && schema::hasPreviewSide(tree, n);
      v.title = v.available ? previewMonitorTitle(tree, n) : "Deck " + std::to_string(n + 1) + " preview";
      v.emptyText = "No preview open \xE2\x80\x94 select a card in Deck " + std::to_string(n + 1);
      if (v.available) show(schema::deckRenderSize(tree, n), pvSurface(pvPreview, n), {});
      break;
    case 5:
      v.title = workbenchMonitorTitle(facts_.workbenchPlugin);
      v.emptyText = "No shader open in the Shader Editor";
      v.available = !facts_.workbenchPlugin.empty();
      if (v.available) show({facts_.workbenchWidth, facts_.workbenchHeight}, workbenchSurface(), {});
      break;
    default: break;
  }
  return v;
}

}  // namespace ovrak::ui

namespace ovrak {

void UiWatch::mark(const MonitorTarget& t) {
  const std::uint32_t bit = t.index >= 0 && t.index <= 7 ? 1u << t.index : 0u;
  switch (t.kind) {
    case 0: selection = true; break;
    case 1: activeDeck = true; break;
    case 2: masks[3] |= bit; break;
    case 3: masks[0] |= bit; break;
    case 4: masks[1] |= bit; break;
    case 5: workbench = true; break;
    default: break;
  }
}

void UiWatch::publish(UiTree& tree, std::array<float, 7>& mirror) const {
  static const std::array<Path, 7> paths7 = {
      paths::parse("ui/watched/outputs"),     paths::parse("ui/watched/decks"),
      paths::parse("ui/watched/previews"),    paths::parse("ui/watched/deckWindows"),
      paths::parse("ui/watched/selection"),   paths::parse("ui/watched/activeDeck"),
      paths::parse("ui/watched/workbench")};
  const float values[7] = {float(masks[3]),         float(masks[0]),          float(masks[1]),
                           float(masks[2]),         selection ? 1.f : 0.f,    activeDeck ? 1.f : 0.f,
                           workbench ? 1.f : 0.f};
  for (std::size_t i = 0; i < 7; ++i) {
    if (values[i] == mirror[i]) continue;  // a NaN mirror differs from every value
    tree.setFloat(paths7[i], values[i]);
    mirror[i] = values[i];
  }
}

}  // namespace ovrak

namespace ovrak::ui {

UiPicture UiShell::pictureFor(std::string_view text, float maxWidth, float maxHeight) {
  UiPicture out;
  const std::optional<MonitorTarget> target = parseMonitorTarget(text);
  if (!target) return out;
  const MonitorView view = monitorView(*target);
  float w = maxWidth, h = maxHeight;
  if (view.width > 0 && view.height > 0 && maxWidth > 0.f && maxHeight > 0.f) {
    const float s = std::min(maxHeight / float(view.height), maxWidth / float(view.width));
    w = float(view.width) * s;
    h = float(view.height) * s;
  }
  if (view.available) {
    watch.mark(view.target);
    if (const FrameSurfaceTable* table = facts_.surfaces) {
      out.texture = table->take(view.surface, {w, h, 0});
      if (out.texture == 0 && view.fallback.kind != 0) out.texture = table->take(view.fallback, {w, h, 0});
    }
  }
  out.width = view.width;
  out.height = view.height;
  out.available = view.available;
  out.title = view.title;
  out.emptyText = view.emptyText;
  return out;
}

}  // namespace ovrak::ui
