#include "FeedVerdict.h"

#include "ovrak/UpdateFeed.h"

namespace ovrak::updates {

FeedVerdict evaluateFeed(std::string_view body, std::string_view buildVersion, std::string_view ignoredVersion) {
  const ovrak::AppcastResult r = checkAppcast(body, buildVersion, ignoredVersion);
  FeedVerdict v;
  v.kind = r.status;
  v.version = r.version;
  v.displayVersion = r.shortVersion;
  v.notesLink = r.notesLink;
  v.downloadUrl = r.url;
  v.message = r.error;
  return v;
}

int compareFeedVersions(std::string_view a, std::string_view b) { return compareVersions(a, b); }

std::string feedAddress(std::string_view channel, std::string_view flavour, std::string_view base) {
  return appcastUrl(channel, flavour, base);
}

}  // namespace ovrak::updates
