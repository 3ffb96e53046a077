#pragma once
// The machine-wide settings: the project's engine settings with their
// temporary override, the application's settings and remote servers, and the
// tempo and transport section. Declarations run on the thread that owns the
// tree; the override readers only read and may run on any thread that keeps
// its tree unchanged.
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace schema {

// One name per line, each ended by a line feed.
inline constexpr std::string_view kResWireNames =
    "resolution\nres\nsize\nresolution_x\nresolution_y\nresolution_w\nresolution_h\nres_x\nres_y\nresx\nresy\n"
    "width\nheight\n";

void declareEngineSettings(StateTree& tree);
void declareAppSettings(StateTree& tree, std::string_view configDir, std::string_view version);
void declareTempo(StateTree& tree);

// ---- Project override ----
// Kind 0: engine frame rate; any other kind: crossfade time.
struct OverrideSpec {
  const Path* storedPath = nullptr;
  const Path* overridePath = nullptr;
  float threshold = 0.f;  // the override is in force from this value on
};
OverrideSpec overrideSpec(int kind);
const Path& overrideEngineFpsPath();
const Path& overrideCrossfadeSecPath();

// Both overrides back to -1 (not in force).
void declareProjectOverride(StateTree& tree);
// The override when in force, else the stored setting, else the fallback.
float projectOverride(const StateTree& tree, int kind, float fallback);
bool hasProjectOverride(const StateTree& tree);
// Values below the thresholds clear their kind; logs one line and answers
// true when a value changed.
bool setProjectOverride(StateTree& tree, int fps, float crossfadeSec);

}  // namespace schema
}  // namespace ovrak
