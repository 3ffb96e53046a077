#include "ovrak/Keys.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace ovrak {
namespace {

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

struct Fnv1aText {
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = kFnvBasis;
    for (unsigned char c : s) {
      h ^= c;
      h *= kFnvPrime;
    }
    return static_cast<std::size_t>(h);
  }
};

struct Fnv1aKey64 {
  std::size_t operator()(std::uint64_t k) const noexcept {
    std::uint64_t h = kFnvBasis;
    for (int i = 0; i < 8; ++i) {  // little-endian: the key id's bytes first
      h ^= (k >> (8 * i)) & 0xffu;
      h *= kFnvPrime;
    }
    return static_cast<std::size_t>(h);
  }
};

// ---- key table ----
constexpr std::uint32_t kKeyChunk = 1024;
constexpr std::uint32_t kKeyChunks = 4096;

struct KeyTable {
  std::mutex lock;
  std::array<std::unique_ptr<std::string[]>, kKeyChunks> chunks;
  std::atomic<std::uint32_t> count{0};
  std::unordered_map<std::string_view, KeyId, Fnv1aText> lookup;
  bool fullReported = false;
};

KeyTable& keyTable() {
  static KeyTable* t = new KeyTable;  // lives for the process; never destroyed
  return *t;
}

// Called with the lock held.
KeyId addName(KeyTable& t, std::string_view text) {
  std::uint32_t id = t.count.load(std::memory_order_relaxed);
  if (id >= kKeyChunk * kKeyChunks) {
    if (!t.fullReported) {
      std::fprintf(stderr, "keys: key table full, further keys map to the empty key\n");
      t.fullReported = true;
    }
    return 0;
  }
  auto& chunk = t.chunks[id / kKeyChunk];
  if (!chunk) chunk.reset(new std::string[kKeyChunk]);
  std::string& slot = chunk[id % kKeyChunk];
  slot.assign(text);
  t.lookup.emplace(std::string_view(slot), id);
  t.count.store(id + 1, std::memory_order_release);
  return id;
}

void ensureEmpty(KeyTable& t) {
  if (t.count.load(std::memory_order_relaxed) == 0) addName(t, {});
}

KeyId internLocked(KeyTable& t, std::string_view text) {
  ensureEmpty(t);
  auto it = t.lookup.find(text);
  if (it != t.lookup.end()) return it->second;
  return addName(t, text);
}

const std::array<KeyId, 64>& indexTable() {
  static const std::array<KeyId, 64> table = [] {
    std::array<KeyId, 64> ids{};
    KeyTable& t = keyTable();
    for (int n = 0; n < 64; ++n) {
      std::string text = std::to_string(n);
      std::lock_guard g(t.lock);
      ids[n] = internLocked(t, text);
    }
    return ids;
  }();
  return table;
}

// ---- path table ----
constexpr std::uint32_t kPathChunk = 512;
constexpr std::uint32_t kPathChunks = 2048;

struct PathTable {
  std::shared_mutex lock;
  std::array<std::unique_ptr<PathId::Entry[]>, kPathChunks> chunks;
  std::atomic<std::uint32_t> count{0};
  std::unordered_map<std::uint64_t, std::uint32_t, Fnv1aKey64> lookup;
  bool fullReported = false;
};

PathTable& pathTable() {
  static PathTable* t = new PathTable;
  return *t;
}

const PathId::Entry& emptyEntry() {
  static const PathId::Entry e;
  return e;
}

// Called with the exclusive lock held.
std::uint32_t addEntry(PathTable& t, Path segs, std::string text) {
  std::uint32_t id = t.count.load(std::memory_order_relaxed);
  if (id >= kPathChunk * kPathChunks) {
    if (!t.fullReported) {
      std::fprintf(stderr, "paths: path table full, further paths map to the root\n");
      t.fullReported = true;
    }
    return 0;
  }
  auto& chunk = t.chunks[id / kPathChunk];
  if (!chunk) chunk.reset(new PathId::Entry[kPathChunk]);
  PathId::Entry& e = chunk[id % kPathChunk];
  e.segs = std::move(segs);
  e.text = std::move(text);
  t.count.store(id + 1, std::memory_order_release);
  return id;
}

inline std::uint64_t stepKey(std::uint32_t parent, KeyId key) {
  return (std::uint64_t(parent) << 32) | key;
}

}  // namespace

namespace keys {

KeyId intern(std::string_view text) {
  KeyTable& t = keyTable();
  std::lock_guard g(t.lock);
  return internLocked(t, text);
}

std::optional<KeyId> find(std::string_view text) {
  KeyTable& t = keyTable();
  std::lock_guard g(t.lock);
  ensureEmpty(t);
  auto it = t.lookup.find(text);
  if (it == t.lookup.end()) return std::nullopt;
  return it->second;
}

const std::string& nameOf(KeyId id) {
  static const std::string empty;
  KeyTable& t = keyTable();
  if (id >= t.count.load(std::memory_order_acquire)) return empty;
  return t.chunks[id / kKeyChunk][id % kKeyChunk];
}

KeyId index(int n) {
  if (n >= 0 && n < 64) return indexTable()[n];
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return intern(std::string_view(buf, r.ptr - buf));
}

int indexOfText(std::string_view s) {
  if (s.empty() || s.size() > 9) return -1;
  for (char c : s)
    if (c < '0' || c > '9') return -1;
  if (s.size() >= 2 && s[0] == '0') return -1;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

int indexOf(KeyId id) { return indexOfText(nameOf(id)); }

std::uint32_t tableSize() { return keyTable().count.load(std::memory_order_acquire); }

}  // namespace keys

namespace paths {

std::string escapeSeg(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '%')
      out += "%25";
    else if (c == '/')
      out += "%2F";
    else
      out += c;
  }
  return out;
}

std::string unescapeSeg(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      std::string_view pair = s.substr(i + 1, 2);
      if (pair == "2F" || pair == "2f") {
        out += '/';
        i += 2;
        continue;
      }
      if (pair == "25") {
        out += '%';
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = text.find('/', start);
    std::string_view piece = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    pieces.push_back(unescapeSeg(piece));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return pieces;
}

Path parse(std::string_view text) {
  Path p;
  for (const std::string& piece : split(text)) p.emplace_back(keys::intern(piece));
  return p;
}

namespace {

// Each segment's existing key in order; false at the first that has none.
template <class OnKey>
bool eachFoundKey(std::string_view text, OnKey&& onKey) {
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view piece =
        text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const std::optional<KeyId> k =
        piece.find('%') == std::string_view::npos ? keys::find(piece) : keys::find(unescapeSeg(piece));
    if (!k) return false;
    onKey(*k);
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

// Polled by readers every step: a path whose keys do not exist yet costs no allocation.
std::optional<Path> find(std::string_view text) {
  std::size_t count = 0;
  if (!eachFoundKey(text, [&](KeyId) { ++count; })) return std::nullopt;
  Path p;
  p.reserve(count);
  eachFoundKey(text, [&](KeyId k) { p.emplace_back(k); });
  return p;
}

std::string toText(PathView path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += '/';
    out += escapeSeg(keys::nameOf(path[i].key));
  }
  return out;
}

}  // namespace paths

PathId PathId::child(PathId parent, KeyId key) {
  PathTable& t = pathTable();
  const std::uint64_t k = stepKey(parent.value, key);
  {
    std::shared_lock g(t.lock);
    auto it = t.lookup.find(k);
    if (it != t.lookup.end()) return PathId(it->second);
  }
  std::unique_lock g(t.lock);
  if (t.count.load(std::memory_order_relaxed) == 0) addEntry(t, {}, {});
  auto it = t.lookup.find(k);
  if (it != t.lookup.end()) return PathId(it->second);
  const Entry& p = parent.value < t.count.load(std::memory_order_relaxed)
                       ? t.chunks[parent.value / kPathChunk][parent.value % kPathChunk]
                       : emptyEntry();
  Path segs = p.segs;
  segs.emplace_back(key);
  std::string text = p.text;
  if (parent.value != 0) text += '/';  // not text emptiness: a key may be empty
  text += paths::escapeSeg(keys::nameOf(key));
  std::uint32_t id = addEntry(t, std::move(segs), std::move(text));
  if (id != 0) t.lookup.emplace(k, id);
  return PathId(id);
}

PathId PathId::of(PathView path) {
  PathId id;
  for (Seg s : path) {
    id = child(id, s.key);
    // A full table gives the root; going on from there would name another path.
    if (!id) break;
  }
  return id;
}

PathId PathId::fromText(std::string_view text) { return of(paths::parse(text)); }

std::optional<PathId> PathId::find(PathView path) {
  if (path.empty()) return PathId();
  PathTable& t = pathTable();
  std::shared_lock g(t.lock);
  std::uint32_t cur = 0;
  for (Seg s : path) {
    auto it = t.lookup.find(stepKey(cur, s.key));
    if (it == t.lookup.end()) return std::nullopt;
    cur = it->second;
  }
  return PathId(cur);
}

std::optional<PathId> PathId::findText(std::string_view text) {
  auto p = paths::find(text);
  if (!p) return std::nullopt;
  return find(*p);
}

const PathId::Entry& PathId::entry(PathId id) {
  PathTable& t = pathTable();
  if (id.value >= t.count.load(std::memory_order_acquire)) return emptyEntry();
  return t.chunks[id.value / kPathChunk][id.value % kPathChunk];
}

const std::string& PathId::text(PathId id) { return entry(id).text; }

std::uint32_t PathId::count() { return pathTable().count.load(std::memory_order_acquire); }

std::string RemotePathApi::unescapeText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == 'n') { out += '\n'; ++i; continue; }
      if (n == 'r') { out += '\r'; ++i; continue; }
      if (n == '\\') { out += '\\'; ++i; continue; }
    }
    out += s[i];
  }
  return out;
}

}  // namespace ovrak
