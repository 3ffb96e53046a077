#include "FontCatalog.h"

#include <dlfcn.h>
#include <hb-ot.h>
#include <hb.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace zorp::text {

namespace {

constexpr const char* kDefaultFamilies[] = {"Helvetica Neue", "Segoe UI",        "Arial",    "Noto Sans",
                                            "DejaVu Sans",    "Liberation Sans", "Helvetica"};

constexpr const char* kFallbackFamilies[] = {
    "Helvetica Neue",     "Arial Unicode MS", "Hiragino Sans",  "PingFang SC",        "Hiragino Sans GB",
    "Apple SD Gothic Neo", "Geeza Pro",       "Arial Hebrew",   "Kohinoor Devanagari", "Thonburi",
    "Apple Symbols",      "Segoe UI",         "Arial",          "Microsoft YaHei",    "Yu Gothic",
    "Malgun Gothic",      "Nirmala UI",       "Leelawadee UI",  "Segoe UI Symbol",    "Segoe UI Historic",
    "Noto Sans",          "DejaVu Sans",      "Noto Sans CJK SC", "Noto Sans Arabic", "Noto Sans Hebrew",
    "Noto Sans Devanagari", "Noto Sans Thai", "FreeSans"};

std::string catalogLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool catalogLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

struct CatalogByteLess {
  bool operator()(const std::string& a, const std::string& b) const { return catalogLess(a, b); }
};

hb_language_t catalogEnglish() {
  static const hb_language_t en = hb_language_from_string("en", -1);
  return en;
}

std::string catalogReadName(hb_face_t* face, hb_ot_name_id_t id, hb_language_t lang) {
  char buffer[256];
  unsigned size = sizeof buffer;
  const unsigned n = hb_ot_name_get_utf8(face, id, lang, &size, buffer);
  if (n == 0) return {};
  return std::string(buffer, size);
}

std::string catalogFamilyNameOf(hb_face_t* face) {
  std::string name = catalogReadName(face, 16, catalogEnglish());
  if (name.empty()) name = catalogReadName(face, 1, catalogEnglish());
  if (!name.empty()) return name;
  unsigned count = 0;
  const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face, &count);
  for (hb_ot_name_id_t id : {hb_ot_name_id_t(16), hb_ot_name_id_t(1)})
    for (unsigned i = 0; i < count; ++i) {
      if (entries[i].name_id != id) continue;
      name = catalogReadName(face, id, entries[i].language);
      if (!name.empty()) return name;
    }
  return {};
}

bool catalogIsFontFile(const std::filesystem::path& p) {
  const std::string ext = catalogLower(p.extension().string());
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

using CatalogFamilies = std::map<std::string, FontFamily, CatalogByteLess>;

void catalogAddFontFile(const std::filesystem::path& path, CatalogFamilies& families) {
  const std::string narrow = path.string();
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(narrow.c_str());
  if (!blob) return;
  const unsigned faces = hb_face_count(blob);
  for (unsigned i = 0; i < faces; ++i) {
    hb_face_t* face = hb_face_create(blob, i);
    if (hb_face_get_glyph_count(face) > 0) {
      const std::string name = catalogFamilyNameOf(face);
      if (!name.empty() && name[0] != '.') {
        FontFamily& f = families[catalogLower(name)];
        if (f.name.empty()) f.name = name;
        f.faces.push_back(FontFaceRef{narrow, std::int32_t(i)});
      }
    }
    hb_face_destroy(face);
  }
  hb_blob_destroy(blob);
}

bool catalogStopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

std::string catalogEnvOrDefault(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// One per process; never destroyed, so a scan still running at exit can lock it safely.
struct FontScanState {
  std::mutex mutex;
  bool started = false;
  std::atomic<bool> stop{false};
  std::atomic<const FontCatalog*> published{nullptr};
  FontCatalog* owned = nullptr;
};

FontScanState& catalogScanState() {
  static FontScanState* state = new FontScanState;
  return *state;
}

// At exit: stop the scan and free the published catalog.
struct FontScanTeardown {
  ~FontScanTeardown() {
    FontScanState& s = catalogScanState();
    s.stop.exchange(true);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.published.store(nullptr);
    delete s.owned;
    s.owned = nullptr;
  }
};

void catalogScanThread() {
  lowerScanPriority();
  FontScanState& s = catalogScanState();
  FontCatalog* catalog = buildFontCatalogFrom(fontFolders(), &s.stop);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.stop.load()) {
    delete catalog;
    return;
  }
  delete s.owned;
  s.owned = catalog;
  s.published.exchange(catalog);
}

}  // namespace

FontCatalog::~FontCatalog() {
  for (hb_set_t* set : chain.coverage)
    if (set) hb_set_destroy(set);
}

int FontCatalog::findFallbackFamily(std::uint32_t cp) const {
  std::lock_guard<std::mutex> lock(chain.mutex);
  for (int f : chain.order) {
    hb_set_t*& set = chain.coverage[std::size_t(f)];
    if (!set) {
      set = hb_set_create();
      const FontFamily& fam = families[std::size_t(f)];
      if (!fam.faces.empty()) {
        if (hb_blob_t* blob = hb_blob_create_from_file_or_fail(fam.faces[0].path.c_str())) {
          hb_face_t* face = hb_face_create(blob, unsigned(fam.faces[0].faceIndex));
          hb_face_collect_unicodes(face, set);
          hb_face_destroy(face);
          hb_blob_destroy(blob);
        }
      }
    }
    if (hb_set_has(set, cp)) return f;
  }
  return -1;
}

void lowerScanPriority() {
  // The lowest share of CPU time, for this thread alone (Linux applies nice values per
  // thread), and no preempting a running thread when it wakes. Not SCHED_IDLE: frames
  // that keep every core busy would starve the scan, and the text would never appear.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

int findFamily(const FontCatalog& catalog, const std::string& name) {
  const std::string key = catalogLower(name);
  const auto it = std::lower_bound(catalog.families.begin(), catalog.families.end(), key,
                                   [](const FontFamily& f, const std::string& k) { return catalogLess(catalogLower(f.name), k); });
  if (it == catalog.families.end() || catalogLower(it->name) != key) return -1;
  return int(it - catalog.families.begin());
}

std::vector<std::filesystem::path> fontFolders() {
  std::vector<std::filesystem::path> out;
  const std::string home = catalogEnvOrDefault("HOME", "");
  const std::string dirs = catalogEnvOrDefault("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
    if (colon > from) out.emplace_back(dirs.substr(from, colon - from) + "/fonts");
    from = colon + 1;
  }
  const std::string dataHome = catalogEnvOrDefault("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
  if (!dataHome.empty()) out.emplace_back(dataHome + "/fonts");
  if (!home.empty()) out.emplace_back(home + "/.fonts");
  return out;
}

FontCatalog* buildFontCatalogFrom(const std::vector<std::filesystem::path>& folders, const std::atomic<bool>* stop) {
  auto catalog = std::make_unique<FontCatalog>();
  CatalogFamilies families;
  namespace fs = std::filesystem;
  for (const fs::path& folder : folders) {
    if (catalogStopped(stop)) break;
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec) continue;
    if (fs::is_regular_file(st)) {
      catalogAddFontFile(folder, families);
      continue;
    }
    if (!fs::is_directory(st)) continue;
    // Directory links are not followed, so a link back up cannot loop the walk.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (catalogStopped(stop)) break;
      std::error_code fe;
      if (it->is_regular_file(fe) && catalogIsFontFile(it->path())) catalogAddFontFile(it->path(), families);
    }
  }
  for (auto& [key, family] : families) catalog->families.push_back(std::move(family));
  catalog->defaultFamily = catalog->families.empty() ? -1 : 0;
  for (const char* name : kDefaultFamilies) {
    const int i = findFamily(*catalog, name);
    if (i >= 0) {
      catalog->defaultFamily = i;
      break;
    }
  }
  std::vector<char> taken(catalog->families.size(), 0);
  for (const char* name : kFallbackFamilies) {
    const int i = findFamily(*catalog, name);
    if (i >= 0 && !taken[std::size_t(i)]) {
      taken[std::size_t(i)] = 1;
      catalog->chain.order.push_back(i);
    }
  }
  for (std::size_t i = 0; i < taken.size(); ++i)
    if (!taken[i]) catalog->chain.order.push_back(int(i));
  catalog->chain.coverage.assign(catalog->families.size(), nullptr);
  return catalog.release();
}

void startFontScan() {
  static FontScanTeardown teardown;
  FontScanState& s = catalogScanState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.started) return;
  s.started = true;
  // Keep this library mapped for the rest of the process: the scan thread is detached.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&startFontScan), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE);
  try {
    std::thread(catalogScanThread).detach();
  } catch (const std::system_error&) {
    // No thread: no catalog is ever published and the source draws nothing.
  }
}

const FontCatalog* publishedCatalog() { return catalogScanState().published.load(); }

void fontOptionList(const FontCatalog* catalog, std::vector<std::string>& labels, std::vector<float>& values) {
  labels.assign(1, "Default");
  if (catalog)
    for (const FontFamily& f : catalog->families) labels.push_back(f.name);
  values.resize(labels.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i);
}

}  // namespace zorp::text
