#pragma once
// The LED library window's two readouts: every library item with a summary
// and the number of saved rigs that use it, and the drawing of the selected
// model or kit. Rebuilt only when the library or the rig folder moves, or the
// selection changes. Application logic thread only.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/led/Rig.h"

namespace ovrak {
class LedLibrary;
class StateTree;
}  // namespace ovrak

namespace led_ent {

struct UsageIndex {
  std::map<std::string, int, std::less<>> types, models, profiles;
  static int count(const std::map<std::string, int, std::less<>>& map, const std::string& name);
};

class LedLibraryView {
 public:
  void update(ovrak::StateTree& tree, const ovrak::LedLibrary& library, const std::string& rigFolder, double now);

  std::uint64_t seenGeneration = std::numeric_limits<std::uint64_t>::max();
  std::int64_t rigStamp = -2;
  double nextCheck = 0;
  std::string selected = std::string(1, '\x01');
  std::uint64_t previewGeneration = std::numeric_limits<std::uint64_t>::max();

 private:
  void rebuildItems(ovrak::StateTree& tree, const ovrak::LedLibrary& library, const std::string& rigFolder);
};

// The rigs of the folder's ".json" files, in path order; files that do not read are skipped.
std::vector<zorp::led::Rig> loadSavedRigs(const std::string& folder);
UsageIndex buildUsageIndex(const std::vector<zorp::led::Rig>& rigs, const zorp::led::Library& lists);
nlohmann::json libraryItemsJson(const ovrak::LedLibrary& library, const UsageIndex& usage);
nlohmann::json libraryPreviewJson(const ovrak::LedLibrary& library, const std::string& selection);
// One polyline, thinned to at most 2049 points keeping its first and last.
void appendStroke(nlohmann::json& points, nlohmann::json& strokes, const std::vector<zorp::led::ModelPoint>& positions);
std::string pixelTypeSummary(const zorp::led::PixelType& type);
std::string modelSummary(const zorp::led::Model& model);
std::string profileSummary(const zorp::led::Profile& profile);

}  // namespace led_ent
