#pragma once
// The verdict on a fetched release feed, in the updater's terms. Kept apart
// from the feed reader's own header, whose result record shares a name with
// the updater's.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovrak::updates {

struct FeedVerdict {
  std::int32_t kind = 0;  // 0 nothing to report, 1 a newer release, 2 unreadable feed
  std::string version;    // of the newest release, whenever the feed has one
  std::string displayVersion;
  std::string notesLink;
  std::string downloadUrl;
  std::string message;  // kind 2
};

FeedVerdict evaluateFeed(std::string_view body, std::string_view buildVersion, std::string_view ignoredVersion);
int compareFeedVersions(std::string_view a, std::string_view b);
// base + "/" + ("beta" | "stable") + "/appcast-" + flavour + ".xml".
std::string feedAddress(std::string_view channel, std::string_view flavour, std::string_view base);

}  // namespace ovrak::updates
