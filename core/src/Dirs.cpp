#include "ovrak/Dirs.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "ovrak/FolderPath.h"
#include "ovrak/persistence/Files.h"

namespace ovrak {

std::string trimmed(const std::string& text) {
  std::vector<std::string> lines;
  std::string copy = text;
  dirs::flushLine(copy, lines);
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace ovrak

namespace ovrak::dirs {

namespace {
std::mutex gMutex;
std::string gCommandLine;
std::string gConfigDir;  // empty until set or resolved

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

void trimTrailingSlashes(std::string& p) {
  while (p.size() > 1 && p.back() == '/' && p[p.size() - 2] != ':') p.pop_back();
}

bool isDriveStart(std::string_view p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "ovrak-YYYY.N.N-suffix": a release folder of another installation.
bool isReleaseFolderName(std::string_view c) {
  if (!startsWithNoCase(c, "ovrak-")) return false;
  std::string_view rest = c.substr(6);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  std::string_view version = rest.substr(0, dash);
  std::string_view suffix = rest.substr(dash + 1);
  const std::size_t d1 = version.find('.');
  if (d1 == std::string_view::npos) return false;
  const std::size_t d2 = version.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  std::string_view g1 = version.substr(0, d1), g2 = version.substr(d1 + 1, d2 - d1 - 1), g3 = version.substr(d2 + 1);
  if (g1.size() != 4 || !allDigits(g1) || !allDigits(g2) || !allDigits(g3)) return false;
  if (suffix.empty()) return false;
  for (char ch : suffix) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '_') return false;
  }
  return true;
}

bool isBundleName(std::string_view c) {
  return c.size() >= 9 && startsWithNoCase(c, "ovrak") && endsWithNoCase(c, ".app");
}

}  // namespace

std::string cleanPath(std::string p) {
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r' || p.back() == ' ' || p.back() == '\t')) p.pop_back();
  std::size_t lead = 0;
  while (lead < p.size() && (p[lead] == ' ' || p[lead] == '\t')) ++lead;
  p.erase(0, lead);
  p = forwardSlashes(std::move(p));
  trimTrailingSlashes(p);
  return p;
}

std::string homeDir() {
  std::string home = env("USERPROFILE");
  if (home.empty()) home = env("HOME");
  if (home.empty()) return {};
  return cleanPath(std::move(home));
}

std::string tempDir(std::error_code& error) {
  error.clear();
  try {
    std::filesystem::path p = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::u8string text = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  } catch (const std::exception&) {
    error = std::make_error_code(std::errc::io_error);
    return {};
  }
}

std::string expandUserPath(std::string path) {
  std::string p = cleanPath(std::move(path));
  if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
    const std::string home = homeDir();
    if (!home.empty()) return cleanPath(home) + p.substr(1);
  }
  return p;
}

std::string resolveConfigDir(const std::string& commandLineFolder) {
  if (std::string given = expandUserPath(commandLineFolder); !given.empty()) return given;
  if (std::string fromEnv = expandUserPath(env("OVRAK_CONFIG_DIR")); !fromEnv.empty()) return fromEnv;
  if (std::string appData = env("APPDATA"); !appData.empty()) return cleanPath(appData) + "/ovrak";
  if (std::string home = homeDir(); !home.empty()) return home + "/.ovrak";
  std::error_code ec;
  if (std::string temp = tempDir(ec); !ec && !temp.empty()) return cleanPath(temp) + "/ovrak";
  return "ovrak";
}

std::string configDir() {
  std::lock_guard lock(gMutex);
  if (gConfigDir.empty()) gConfigDir = resolveConfigDir(gCommandLine);
  return gConfigDir;
}

bool setConfigDirOverride(std::string value) {
  std::string e = expandUserPath(std::move(value));
  if (e.empty()) return false;
  std::lock_guard lock(gMutex);
  gConfigDir = std::move(e);
  return true;
}

void setConfigDir(std::string folder) {
  std::lock_guard lock(gMutex);
  gCommandLine = std::move(folder);
  gConfigDir.clear();
}

std::string appDirFrom(const std::string& x, const std::string& appImage, const std::string& appDirEnv) {
  static constexpr std::string_view kMacOS = ".app/Contents/MacOS";
  if (x.size() > 19 && x.compare(x.size() - kMacOS.size(), kMacOS.size(), kMacOS) == 0 &&
      x[x.size() - kMacOS.size() - 1] != '/') {
    return x.substr(0, x.size() - 5) + "Resources";
  }
  if (!appImage.empty() && !appDirEnv.empty() && !x.empty()) {
    const std::string d = cleanPath(appDirEnv);
    const bool inside = !d.empty() && d.size() < x.size() && x.compare(0, d.size(), d) == 0 &&
                        (d.back() == '/' || x[d.size()] == '/');
    if (inside) {
      const std::string i = cleanPath(appImage);
      const std::size_t cut = i.rfind('/');
      if (cut != std::string::npos) return cut == 0 ? std::string("/") : i.substr(0, cut);
    }
  }
  return x;
}

std::string appDir() {
  static const std::string exeDir = executableDir();  // thread-safe one-time initialisation
  return appDirFrom(exeDir, env("APPIMAGE"), env("APPDIR"));
}

std::string lexicalNormal(const std::string& path) {
  std::string out;
  try {
    std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::u8string text = p.lexically_normal().generic_u8string();
    out.assign(reinterpret_cast<const char*>(text.data()), text.size());
  } catch (const std::exception&) {
    out = path;
  }
  trimTrailingSlashes(out);
  return out;
}

std::string normalizeUserPath(std::string p) {
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r' || p.back() == ' ' || p.back() == '\t')) p.pop_back();
  std::size_t lead = 0;
  while (lead < p.size() && (p[lead] == ' ' || p[lead] == '\t')) ++lead;
  p.erase(0, lead);
  p = forwardSlashes(std::move(p));
  if (!p.empty() && p[0] == '~') {
    if (std::string home = homeDir(); !home.empty()) p = home + p.substr(1);
  }
  if (!p.empty() && p[0] != '/' && !isDriveStart(p)) {
    if (std::string app = appDir(); !app.empty()) p = lexicalNormal(app + "/" + p);
  }
  trimTrailingSlashes(p);
  return p;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') flushLine(line, lines);
    else line.push_back(c);
  }
  flushLine(line, lines);
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out.push_back('\n');
  }
  return out;
}

std::vector<std::string> parseDirList(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : splitLines(text)) {
    std::string n = normalizeUserPath(line);
    if (n.empty()) continue;
    bool seen = false;
    for (const std::string& o : out) seen = seen || o == n;
    if (!seen) out.push_back(std::move(n));
  }
  return out;
}

std::string findInSearchPath(const std::string& dirList, const std::string& name) {
  if (name.empty()) return {};
  for (const std::string& folder : parseDirList(dirList)) {
    std::string candidate = folder + "/" + name;
    if (files::exists(candidate)) return candidate;
  }
  return {};
}

bool isBuiltinFolder(const std::string& folder, std::string_view name) {
  std::string f = trimmed(folder);
  if (!f.empty() && f[0] == '~') {
    if (std::string home = homeDir(); !home.empty()) f = home + f.substr(1);
  }
  return isBuiltinFolderIn(f, name, appDir(), [](const std::string& p) { return canonicalText(p); });
}

bool isBuiltinFolderIn(const std::string& folder, std::string_view name, const std::string& app,
                       const std::function<std::string(const std::string&)>& canon) {
  if (name.empty()) return false;
  std::string t = forwardSlashes(trimmed(folder));
  if (t.empty()) return false;
  if (t[0] != '/' && t[0] != '~' && !isDriveStart(t)) {
    if (lexicalNormal(t) == name) return true;
    if (app.empty()) return false;
    t = forwardSlashes(app) + "/" + t;
  }
  t = lexicalNormal(t);
  if (!app.empty()) {
    const std::string e = lexicalNormal(forwardSlashes(app)) + "/" + std::string(name);
    if (equalsNoCase(t, e)) return true;
    if (canon) {
      const std::string ct = canon(t);
      if (!ct.empty() && ct == canon(e)) return true;
    }
  }
  const std::vector<std::string_view> c = splitSlash(t);
  const std::size_t n = c.size();
  if (n >= 2) {
    if (equalsNoCase(c[n - 1], name)) {
      if (isReleaseFolderName(c[n - 2])) return true;
      if (n >= 4 && equalsNoCase(c[n - 2], "Resources") && equalsNoCase(c[n - 3], "Contents") &&
          isBundleName(c[n - 4]))
        return true;
    }
    if (equalsNoCase(name, "plugins") && n >= 3 && equalsNoCase(c[n - 1], "PlugIns") &&
        equalsNoCase(c[n - 2], "Contents") && isBundleName(c[n - 3]))
      return true;
  }
  return false;
}

}  // namespace ovrak::dirs
