#include "ovrak/UpdateFeed.h"

#include <cstdint>
#include <limits>

namespace ovrak {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The C library's isspace in the "C" locale, without its undefined behaviour
// on negative chars and without depending on the process locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

AppcastRelease readRelease(std::string_view body, bool& valid) {
  AppcastRelease r;
  r.version = appcastElementText(body, "sparkle:version");
  valid = isAppcastVersion(r.version);
  if (!valid) return r;
  r.shortVersion = appcastElementText(body, "sparkle:shortVersionString");
  if (r.shortVersion.empty()) r.shortVersion = r.version;
  r.notesLink = appcastElementText(body, "sparkle:releaseNotesLink");
  r.url = appcastAttribute(body, "enclosure", "url");
  return r;
}

// Reads the next component at pos (digits up to the next "."), saturating at
// the largest 64-bit value, and moves pos past its dot.
std::int64_t nextComponent(std::string_view v, std::size_t& pos) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t n = 0;
  while (pos < v.size() && v[pos] != '.') {
    const int d = v[pos] - '0';
    n = (n > (kMax - d) / 10) ? kMax : n * 10 + d;
    ++pos;
  }
  if (pos < v.size()) ++pos;  // the dot
  return n;
}

}  // namespace

std::string appcastUrl(std::string_view channel, std::string_view flavour, std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  const std::string_view part = channel == "beta" ? "beta" : "stable";
  std::string out;
  out.reserve(base.size() + part.size() + flavour.size() + 16);
  out.append(base).append("/").append(part).append("/appcast-").append(flavour).append(".xml");
  return out;
}

AppcastResult checkAppcast(std::string_view document, std::string_view currentVersion,
                          std::string_view ignoredVersion) {
  return decideUpdate(parseAppcast(document), currentVersion, ignoredVersion);
}

Appcast parseAppcast(std::string_view doc) {
  Appcast feed;
  const std::size_t len = doc.size();
  if (len < 4 || doc.find("<rss") == npos) {
    feed.error = "not an appcast: no <rss> element";
    return feed;
  }
  if (len < 8 || doc.find("<channel") == npos) {
    feed.error = "not an appcast: no <channel> element";
    return feed;
  }
  std::size_t m = 0;
  while (m <= len - 6) {
    const std::size_t open = doc.find("<item>", m);
    if (open == npos) break;
    const std::size_t bodyStart = open + 6;
    const std::size_t close = open + 7 > len ? npos : doc.find("</item>", bodyStart);
    if (close == npos) {
      feed.error = "not an appcast: an <item> without its </item>";
      return feed;
    }
    bool valid = false;
    AppcastRelease r = readRelease(doc.substr(bodyStart, close - bodyStart), valid);
    if (valid) feed.releases.push_back(std::move(r));
    m = close + 7;
  }
  if (m <= len - 6 && doc.find("<item ", m) != npos) {
    feed.error = "not an appcast: an <item> with attributes";
    return feed;
  }
  feed.ok = true;
  return feed;
}

AppcastResult decideUpdate(const Appcast& feed, std::string_view currentVersion,
                          std::string_view ignoredVersion) {
  AppcastResult out;
  if (!feed.ok) {
    out.status = kUpdateFeedError;
    out.error = feed.error;
    return out;
  }
  if (feed.releases.empty()) return out;
  const AppcastRelease* newest = &feed.releases.front();
  for (const AppcastRelease& r : feed.releases) {
    if (compareVersions(r.version, newest->version) > 0) newest = &r;
  }
  out.version = newest->version;
  out.shortVersion = newest->shortVersion;
  out.notesLink = newest->notesLink;
  out.url = newest->url;
  if (compareVersions(newest->version, currentVersion) > 0) {
    const bool ignored =
        !ignoredVersion.empty() && compareVersions(newest->version, ignoredVersion) == 0;
    out.status = ignored ? kUpdateNone : kUpdateAvailable;
  }
  return out;
}

bool isAppcastVersion(std::string_view text) {
  if (text.empty() || !isDigit(text.front()) || !isDigit(text.back())) return false;
  char prev = 0;
  for (char c : text) {
    if (c == '.') {
      if (prev == '.') return false;
    } else if (!isDigit(c)) {
      return false;
    }
    prev = c;
  }
  return true;
}

int compareVersions(std::string_view a, std::string_view b) {
  const bool va = isAppcastVersion(a);
  const bool vb = isAppcastVersion(b);
  if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
  std::size_t pa = 0;
  std::size_t pb = 0;
  while (pa < a.size() || pb < b.size()) {
    const std::int64_t ca = pa < a.size() ? nextComponent(a, pa) : 0;
    const std::int64_t cb = pb < b.size() ? nextComponent(b, pb) : 0;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::string appcastElementText(std::string_view fragment, std::string_view name) {
  const std::string open = concat("<", name);
  std::size_t at = 0;
  std::size_t start = npos;
  while ((at = fragment.find(open, at)) != npos) {
    const std::size_t after = at + open.size();
    if (after >= fragment.size()) return {};
    const char c = fragment[after];
    if (c == '>' || c == '/' || isSpace(c)) {
      start = at;
      break;
    }
    at = after;
  }
  if (start == npos) return {};
  const std::size_t gt = fragment.find('>', start);
  if (gt == npos || fragment[gt - 1] == '/') return {};
  const std::size_t close = fragment.find(concat("</", name, ">"), gt + 1);
  if (close == npos) return {};
  return xmlUnescape(trim(fragment.substr(gt + 1, close - gt - 1)));
}

std::string appcastAttribute(std::string_view fragment, std::string_view element,
                             std::string_view attribute) {
  const std::string open = concat("<", element);
  const std::size_t at = fragment.find(open);
  if (at == npos) return {};
  const std::size_t gt = fragment.find('>', at);
  if (gt == npos) return {};
  const std::size_t insideStart = at + open.size();
  const std::string_view inside = fragment.substr(insideStart, gt - insideStart);
  const std::string key = concat(attribute, "=");
  std::size_t k = 0;
  while ((k = inside.find(key, k)) != npos) {
    if (k == 0 || isSpace(inside[k - 1])) break;
    k += key.size();
  }
  if (k == npos) return {};
  const std::size_t q = k + key.size();
  if (q + 1 >= inside.size()) return {};  // no quote, or the quote is the last character
  const char quote = inside[q];
  if (quote != '"' && quote != '\'') return {};
  const std::size_t end = inside.find(quote, q + 1);
  if (end == npos) return {};
  return xmlUnescape(inside.substr(q + 1, end - q - 1));
}

std::string xmlUnescape(std::string_view text) {
  struct Entity {
    std::string_view name;  // with its ";", which is then the next ";" after the "&"
    char out;
  };
  static constexpr Entity kEntities[] = {
      {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '&') {
      out.push_back(c);
      continue;
    }
    const std::string_view rest = text.substr(i + 1);
    bool replaced = false;
    for (const Entity& e : kEntities) {
      if (rest.starts_with(e.name)) {
        out.push_back(e.out);
        i += e.name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back('&');
  }
  return out;
}

}  // namespace ovrak
