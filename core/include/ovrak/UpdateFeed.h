#pragma once
// Reader of the update feed: an RSS 2.0 appcast (Sparkle / WinSparkle form).
// Not a general XML parser: elements and attributes are found by plain,
// case-sensitive text search, first match wins, five character entities.
// Pure functions with no state and no input or output; callable from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {

struct AppcastRelease {
  std::string version;       // build version, a dotted number
  std::string shortVersion;  // shown to users; equals version when the feed gives none
  std::string notesLink;     // may be empty
  std::string url;           // download address; may be empty
};

struct Appcast {
  bool ok = false;  // false until the whole document was accepted
  std::string error;
  std::vector<AppcastRelease> releases;  // document order; not to be used when !ok
};

enum : std::int32_t { kUpdateNone = 0, kUpdateAvailable = 1, kUpdateFeedError = 2 };

// The feed reader's answer; the updater hands its own UpdateResult to the interface.
struct AppcastResult {
  std::int32_t status = kUpdateNone;  // 0 nothing to offer, 1 newer release, 2 feed not usable
  // Copied from the newest release whenever the feed has one, whatever the status.
  std::string version;
  std::string shortVersion;
  std::string notesLink;
  std::string url;
  std::string error;  // the parse error when status is 2
};

// base + "/" + ("beta" | "stable") + "/appcast-" + flavour + ".xml", with every
// trailing "/" of base removed.
std::string appcastUrl(std::string_view channel, std::string_view flavour, std::string_view base);

// parseAppcast followed by decideUpdate.
AppcastResult checkAppcast(std::string_view document, std::string_view currentVersion,
                          std::string_view ignoredVersion);

Appcast parseAppcast(std::string_view document);

// An empty ignoredVersion never suppresses an offer.
AppcastResult decideUpdate(const Appcast& feed, std::string_view currentVersion,
                          std::string_view ignoredVersion);

// -1, 0 or 1: a older than, equal to, newer than b. A valid version is newer
// than an invalid one; two invalid versions are equal.
int compareVersions(std::string_view a, std::string_view b);

// True for a non-empty text of digits and single dots that starts and ends with a digit.
bool isAppcastVersion(std::string_view text);

// Trimmed, unescaped text of the first <name> element; empty when there is none
// or it is written as an empty tag.
std::string appcastElementText(std::string_view fragment, std::string_view name);

// Unescaped value of the attribute in the start tag of the first <element.
std::string appcastAttribute(std::string_view fragment, std::string_view element,
                             std::string_view attribute);

// Replaces &lt; &gt; &amp; &quot; &apos;; anything else after "&" stays as written.
std::string xmlUnescape(std::string_view text);

}  // namespace ovrak
