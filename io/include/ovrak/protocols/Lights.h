#pragma once
// Pad lights shared by the MIDI and OSC feedback: the lights text of a map
// ("0 0 5 7 13 21 29", a value per pad state, "/ch" optional) and the memo
// that paces what each map last lit. Application thread only.
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace ovrak::protocols {

// One entry per pad state: 0 none, 1 empty, 2 stored, 3 cannot load,
// 4 previewed, 5 coming, 6 playing. Channel 0 uses the map's channel.
struct LightEntry {
  float value = 0.f;
  int channel = 0;
  bool operator==(const LightEntry&) const = default;
};
using LightTable = std::array<LightEntry, 7>;

// Bad tokens keep their position's default (0, 0, 0, 0, 127, 127, 127).
LightTable parseLights(std::string_view text);

struct LightMemo {
  std::string text;
  LightTable table{};
  bool parsed = false;
  std::string route;
  LightEntry lastEntry;
  double lastTime = 0.0;
  bool sentOnce = false;
};

struct LightsRecord {
  double interval = 0.015;
  std::map<std::string, LightMemo, std::less<>> memos;
};

struct LightDecision {
  LightEntry entry;
  bool send = false;
};

// Whether the map's light is sent now: on a new table, route or selection,
// or when its entry changed and the interval has passed.
LightDecision decideLight(LightsRecord& record, std::string_view mapId, std::string_view route,
                          std::string_view lightsText, int state, bool resendAll, double now);
void forgetLight(LightsRecord& record, std::string_view mapId);

}  // namespace ovrak::protocols
