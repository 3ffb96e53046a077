#pragma once
// Interned keys and paths: every tree key, command name and list index is a
// 32-bit key id; every distinct path gets a 32-bit PathId. Both tables are
// process-wide, grow only, and are safe to use from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrak {

using KeyId = std::uint32_t;

// One path segment: a key id (a list index is the key of its decimal text).
struct Seg {
  KeyId key = 0;
  constexpr Seg() = default;
  constexpr explicit Seg(KeyId k) : key(k) {}
  friend constexpr bool operator==(Seg a, Seg b) { return a.key == b.key; }
};

using Path = std::vector<Seg>;
// A borrowed path; every tree operation takes this so cached paths pass without copies.
using PathView = std::span<const Seg>;

namespace keys {
KeyId intern(std::string_view text);
std::optional<KeyId> find(std::string_view text);
// The interned text; an empty text for ids never handed out. Takes no lock.
const std::string& nameOf(KeyId id);
// Key of a list index; 0..63 come from a prebuilt table.
KeyId index(int n);
// The list index a key encodes, or -1 ("0", "17"; not "007", "-1", "1a").
int indexOf(KeyId id);
int indexOfText(std::string_view text);
// Number of interned keys (also the next id).
std::uint32_t tableSize();
}  // namespace keys

namespace paths {
std::string escapeSeg(std::string_view key);
std::string unescapeSeg(std::string_view text);
std::vector<std::string> split(std::string_view text);
// Interns every piece: a path text always parses.
Path parse(std::string_view text);
// Adds nothing; empty when a piece was never interned.
std::optional<Path> find(std::string_view text);
std::string toText(PathView path);
}  // namespace paths

// Id of an interned path; 0 is the root.
class PathId {
 public:
  struct Entry {
    Path segs;
    std::string text;
  };

  constexpr PathId() = default;
  constexpr explicit PathId(std::uint32_t v) : value(v) {}
  friend constexpr bool operator==(PathId a, PathId b) { return a.value == b.value; }
  constexpr explicit operator bool() const { return value != 0; }

  static PathId child(PathId parent, KeyId key);
  static PathId of(PathView path);
  static PathId fromText(std::string_view text);
  static std::optional<PathId> find(PathView path);
  static std::optional<PathId> findText(std::string_view text);
  // No lock: entries never move and are complete before their id is handed out.
  static const Entry& entry(PathId id);
  static const std::string& text(PathId id);
  static std::uint32_t count();

  std::uint32_t value = 0;
};

class StateTree;
struct UiEdit;

// Text values of the remote line protocol: "\n", "\r" and "\\" are decoded.
struct RemotePathApi {
  static std::string unescapeText(std::string_view text);

  // Validates a remote unbind of `target` and fills `edit` as its unbind;
  // false with the reason in `message` otherwise.
  static bool checkUnbind(const StateTree& tree, std::string_view target, UiEdit& edit, std::string& message);
  // A checked unbind edit handed to `sink`; (true, "ok") or (false, the reason).
  static std::pair<bool, std::string> unbind(const StateTree& tree, std::string_view target,
                                             const std::function<void(const UiEdit&)>& sink);
};

}  // namespace ovrak
