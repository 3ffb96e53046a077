// The engine's text fields as the tree hands them over: palettes (read and
// faded), routed sources and probe sources.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/PaletteFader.h"

using namespace ovrak::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RouteSource r = parseRouteSource(text);
  if (r.kind < 0 || r.kind > 4 || (r.kind == 0 && !(r == RouteSource{}))) std::abort();
  const ProbeSource p = parseProbeSource(text);
  if (p.kind < 0 || p.kind > 3 || (p.kind == 0 && !(p == ProbeSource{}))) std::abort();

  (void)PaletteFader::parse(text);
  static PaletteFader fader;
  PaletteSettings settings;
  settings.fadeSec = 0.5f;
  settings.mode = size % 3;
  settings.sorted = (size & 1) != 0;
  (void)fader.update(text, settings, 0.1f);
  (void)fader.update(text.substr(size / 2), settings, 0.1f);
  return 0;
}
