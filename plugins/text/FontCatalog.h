#pragma once
// The font families of the machine: found once per process by a background
// scan of the font folders and published through an atomic pointer.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

typedef struct hb_set_t hb_set_t;

namespace zorp::text {

struct FontFaceRef {
  std::string path;
  std::int32_t faceIndex = 0;
};

struct FontFamily {
  std::string name;
  std::vector<FontFaceRef> faces;
};

class FontCatalog {
 public:
  FontCatalog() = default;
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  // The first family in fallback order whose first face holds `codePoint`, or -1. Any thread.
  int findFallbackFamily(std::uint32_t codePoint) const;

  std::vector<FontFamily> families;
  std::int32_t defaultFamily = -1;

  struct FallbackChain {
    mutable std::mutex mutex;
    std::vector<int> order;
    mutable std::vector<hb_set_t*> coverage;
  } chain;
};

// The family whose lower-cased name equals `name` lower-cased, or -1.
int findFamily(const FontCatalog& catalog, const std::string& name);

// The folders walked, in order: each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share)
// and $XDG_DATA_HOME (default ~/.local/share) with "/fonts", then ~/.fonts.
std::vector<std::filesystem::path> fontFolders();

// A catalog of the faces under `folders`; the walk ends early once `stop` is set.
FontCatalog* buildFontCatalogFrom(const std::vector<std::filesystem::path>& folders,
                                  const std::atomic<bool>* stop = nullptr);

// Gives the calling thread the smallest share of CPU time, so a scan takes as little as it
// can from frames; the library's scan thread starts with it.
void lowerScanPriority();

// Starts the scan once per process (the library is pinned while it runs).
void startFontScan();
// The published catalog, or null while the scan runs.
const FontCatalog* publishedCatalog();

// The "Font" option's labels and values: "Default", then each family.
void fontOptionList(const FontCatalog* catalog, std::vector<std::string>& labels, std::vector<float>& values);

}  // namespace zorp::text
