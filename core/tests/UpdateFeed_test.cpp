#include <gtest/gtest.h>

#include <string>

#include "ovrak/UpdateFeed.h"

using namespace ovrak;
using namespace std::string_literals;

namespace {

std::string item(const std::string& version, const std::string& extra = {}) {
  return "<item><sparkle:version>" + version + "</sparkle:version>" + extra + "</item>";
}

std::string feed(const std::string& items) {
  return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
         "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
         "<channel><title>Ovrak</title>\n" +
         items + "\n</channel></rss>\n";
}

const std::string kNoRss = "not an appcast: no <rss> element";
const std::string kNoChannel = "not an appcast: no <channel> element";
const std::string kOpenItem = "not an appcast: an <item> without its </item>";
const std::string kItemAttrs = "not an appcast: an <item> with attributes";

}  // namespace

TEST(UpdateFeed, FeedAddress) {
  struct Row {
    const char* channel;
    const char* flavour;
    const char* base;
    const char* url;
  };
  for (const Row& r : {
           Row{"stable", "windows", "https://u.example/ovrak", "https://u.example/ovrak/stable/appcast-windows.xml"},
           {"beta", "windows-portable", "https://u.example/ovrak///",
            "https://u.example/ovrak/beta/appcast-windows-portable.xml"},
           {"Beta", "windows", "https://u.example/", "https://u.example/stable/appcast-windows.xml"},
           {"", "windows", "https://u.example", "https://u.example/stable/appcast-windows.xml"},
           {"nightly", "windows", "", "/stable/appcast-windows.xml"},
           {"beta", "windows", "///", "/beta/appcast-windows.xml"},
       }) {
    EXPECT_EQ(appcastUrl(r.channel, r.flavour, r.base), r.url) << r.channel << " " << r.base;
  }
}

TEST(UpdateFeed, VersionValidityAndOrder) {
  struct Row {
    const char* a;
    const char* b;
    int cmp;
  };
  for (const Row& r : {
           Row{"1.2", "1.2.0", 0}, {"1.10", "1.9", 1}, {"2", "1.99.99", 1}, {"007", "7", 0},
           {"1.0.1", "1.0", 1}, {"0.9", "1", -1}, {"3", "3", 0},
           // Components too large for 64 bits read as the largest value.
           {"99999999999999999999", "9223372036854775807", 0},
           {"99999999999999999999", "9223372036854775806", 1},
           // Invalid texts: older than any valid one, equal to each other.
           {"", "0", -1}, {"1..2", "1.2", -1}, {".1", "0", -1}, {"1.", "0", -1},
           {"1.2a", "0", -1}, {"1.2", "1. 2", 1}, {"-1", "x", 0}, {"", "", 0}, {"v1", "1.0", -1},
       }) {
    EXPECT_EQ(compareVersions(r.a, r.b), r.cmp) << r.a << " vs " << r.b;
    EXPECT_EQ(compareVersions(r.b, r.a), -r.cmp) << r.b << " vs " << r.a;
  }
  EXPECT_TRUE(isAppcastVersion("0"));
  EXPECT_TRUE(isAppcastVersion("10.0.007"));
  EXPECT_FALSE(isAppcastVersion("1,2"));
  EXPECT_FALSE(isAppcastVersion(std::string("1\0" "2", 3)));
}

TEST(UpdateFeed, Unescape) {
  struct Row {
    const char* in;
    const char* out;
  };
  for (const Row& r : {
           Row{"a&amp;b", "a&b"}, {"&lt;&gt;&quot;&apos;", "<>\"'"}, {"&amp;amp;", "&amp;"},
           {"&#38;", "&#38;"}, {"&nbsp;", "&nbsp;"}, {"&", "&"}, {"x&amp", "x&amp"},
           {"&&amp;", "&&"}, {"&AMP;", "&AMP;"}, {"&lt", "&lt"}, {"&l;t;", "&l;t;"}, {"", ""},
       }) {
    EXPECT_EQ(xmlUnescape(r.in), r.out) << r.in;
  }
}

TEST(UpdateFeed, ElementText) {
  struct Row {
    const char* fragment;
    const char* name;
    const char* text;
  };
  for (const Row& r : {
           Row{"<a>x</a>", "a", "x"},
           {"<a>  \n x y \t</a>", "a", "x y"},
           {"<a/>", "a", ""},
           {"<a />", "a", ""},
           {"<a/><a>later</a>", "a", ""},  // the first element wins, even when empty
           {"<ab>no</ab><a>yes</a>", "a", "yes"},
           {"<a\tk='1'>v</a>", "a", "v"},
           {"<a>1 &lt; 2</a>", "a", "1 < 2"},
           {"<a>open", "a", ""},
           {"<a", "a", ""},
           {"<a x", "a", ""},
           {"", "a", ""},
           {"<A>case</A>", "a", ""},
           {"<sparkle:version>1.2</sparkle:version>", "sparkle:version", "1.2"},
           {"<sparkle:versionX>9</sparkle:versionX>", "sparkle:version", ""},
       }) {
    EXPECT_EQ(appcastElementText(r.fragment, r.name), r.text) << r.fragment;
  }
}

TEST(UpdateFeed, Attribute) {
  struct Row {
    const char* fragment;
    const char* text;
  };
  for (const Row& r : {
           Row{"<enclosure url=\"https://d/x.exe\" length=\"5\"/>", "https://d/x.exe"},
           {"<enclosure url='a?b=1&amp;c=2' />", "a?b=1&c=2"},
           {"<enclosure\nurl=\"v\">", "v"},
           {"<enclosure xurl=\"no\" url=\"yes\"/>", "yes"},
           {"<enclosure xurl=\"no\"/>", ""},
           {"<enclosure url=v/>", ""},
           {"<enclosure url=\"unterminated/>", ""},
           {"<enclosure url=\">", ""},  // the quote is the inside's last character
           {"<enclosure url=", ""},
           {"<enclosure url=\"a\"", ""},  // no ">"
           {"<enclosure url=\"\"/>", ""},
           {"<enclosureX url=\"prefix\"/>", "prefix"},  // first "<enclosure" whatever follows
           {"<enclosure length=\"1\"/><enclosure url=\"second\"/>", ""},
           {"<item url=\"x\"/>", ""},
       }) {
    EXPECT_EQ(appcastAttribute(r.fragment, "enclosure", "url"), r.text) << r.fragment;
  }
}

TEST(UpdateFeed, ParseRejectsDocumentsThatAreNotAppcasts) {
  struct Row {
    std::string doc;
    std::string error;
  };
  for (const Row& r : {
           Row{"", kNoRss},
           {"<rs", kNoRss},
           {"<html><body>Not found</body></html>", kNoRss},
           {"<rss>", kNoChannel},
           {"<rss version='2.0'></rss>", kNoChannel},
           {"<channel><rss>", ""},  // the order of the two is not checked
           {feed("<item><sparkle:version>1</sparkle:version>"), kOpenItem},
           {feed(item("1")) + "<item>", kOpenItem},
           {"<rss><channel><item>", kOpenItem},
           {feed("<item id=\"1\"><sparkle:version>2</sparkle:version></item>"), kItemAttrs},
           {feed(item("1") + "<item id=\"1\"></item>"), kItemAttrs},
           // An item with attributes before a plain one is passed over.
           {feed("<item id=\"1\"></item>" + item("1")), ""},
       }) {
    const Appcast a = parseAppcast(r.doc);
    EXPECT_EQ(a.ok, r.error.empty()) << r.doc;
    EXPECT_EQ(a.error, r.error) << r.doc;
    const AppcastResult u = checkAppcast(r.doc, "1.0", "");
    EXPECT_EQ(u.status, r.error.empty() ? kUpdateNone : kUpdateFeedError) << r.doc;
    EXPECT_EQ(u.error, r.error) << r.doc;
  }
}

TEST(UpdateFeed, ParseReadsReleases) {
  const std::string doc = feed(
      "<item>\n <title>Ovrak 1.4</title>\n"
      " <sparkle:version> 140 </sparkle:version>\n"
      " <sparkle:shortVersionString>1.4 &quot;Lume&quot;</sparkle:shortVersionString>\n"
      " <sparkle:releaseNotesLink>https://u.example/notes/1.4.html</sparkle:releaseNotesLink>\n"
      " <enclosure url=\"https://u.example/dl?v=1.4&amp;os=win\" sparkle:version=\"140\" "
      "length=\"123\" type=\"application/octet-stream\"/>\n"
      "</item>\n" +
      item("1..3") + item("") + item("138", "<sparkle:shortVersionString/>") +
      "<item><title>no version</title></item>");
  const Appcast a = parseAppcast(doc);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(a.releases.size(), 2u);
  EXPECT_EQ(a.releases[0].version, "140");
  EXPECT_EQ(a.releases[0].shortVersion, "1.4 \"Lume\"");
  EXPECT_EQ(a.releases[0].notesLink, "https://u.example/notes/1.4.html");
  EXPECT_EQ(a.releases[0].url, "https://u.example/dl?v=1.4&os=win");
  EXPECT_EQ(a.releases[1].version, "138");
  EXPECT_EQ(a.releases[1].shortVersion, "138");
  EXPECT_EQ(a.releases[1].notesLink, "");
  EXPECT_EQ(a.releases[1].url, "");

  const Appcast empty = parseAppcast(feed(""));
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.releases.empty());
}

TEST(UpdateFeed, Decision) {
  const std::string two = feed(item("1.2", "<enclosure url=\"first\"/>") + item("1.10", "<enclosure url=\"ten\"/>") +
                               item("1.10.0", "<enclosure url=\"ten-again\"/>") + item("1.9"));
  struct Row {
    std::string doc;
    const char* current;
    const char* ignored;
    int status;
    const char* version;
    const char* url;
  };
  for (const Row& r : {
           Row{two, "1.9", "", kUpdateAvailable, "1.10", "ten"},
           {two, "1.9", "1.10.0", kUpdateNone, "1.10", "ten"},  // ignored: texts still filled
           {two, "1.9", "1.9", kUpdateAvailable, "1.10", "ten"},
           {two, "1.10", "", kUpdateNone, "1.10", "ten"},
           {two, "2.0", "", kUpdateNone, "1.10", "ten"},  // differs but is not newer
           {two, "", "", kUpdateAvailable, "1.10", "ten"},  // an unreadable running version
           {feed(item("x") + item("1..2")), "1.0", "", kUpdateNone, "", ""},
           {feed(""), "1.0", "", kUpdateNone, "", ""},
           {feed(item("3", "<enclosure url=\"a\"/>") + item("3.0", "<enclosure url=\"b\"/>")), "1", "", kUpdateAvailable,
            "3", "a"},
       }) {
    const AppcastResult u = checkAppcast(r.doc, r.current, r.ignored);
    EXPECT_EQ(u.status, r.status) << r.current << " / " << r.ignored;
    EXPECT_EQ(u.version, r.version) << r.current;
    EXPECT_EQ(u.url, r.url) << r.current;
    EXPECT_EQ(u.error, "");
  }
}

TEST(UpdateFeed, HostileDocumentsGiveAResult) {
  // Truncations of a good feed at every length never crash and never answer a
  // release read from a document cut inside its only item.
  const std::string good =
      feed(item("2.0", "<sparkle:releaseNotesLink>n</sparkle:releaseNotesLink><enclosure url=\"u\"/>"));
  ASSERT_EQ(checkAppcast(good, "1.0", "").status, kUpdateAvailable);
  for (std::size_t n = 0; n <= good.size(); ++n) {
    const AppcastResult u = checkAppcast(good.substr(0, n), "1.0", "");
    if (u.status == kUpdateFeedError) continue;
    EXPECT_TRUE(u.version.empty() || u.version == "2.0") << n;
    EXPECT_EQ(u.status == kUpdateAvailable, u.version == "2.0") << n;
  }

  // Non-UTF-8 bytes, NULs and high bytes around the markup are plain text.
  const std::string bytes =
      "<rss><channel>\xff\xfe\x80<item>\0\xc3<sparkle:version>\xa0 5 \x85</sparkle:version></item>\0\0\xff"s;
  const AppcastResult b = checkAppcast(bytes, "1", "");
  EXPECT_EQ(b.status, kUpdateNone);  // "\xa0 5 \x85" is not a version: high bytes are not trimmed
  std::string nul = feed(item("4"));
  nul.insert(nul.begin() + 3, '\0');
  EXPECT_EQ(checkAppcast(nul, "1", "").status, kUpdateAvailable);

  // Large hostile inputs stay linear: many "&" without ";", many near-miss
  // element names and a huge number of empty items.
  std::string amps(1 << 20, '&');
  EXPECT_EQ(xmlUnescape(amps).size(), amps.size());
  std::string nearMiss;
  for (int i = 0; i < 50000; ++i) nearMiss += "<sparkle:versionX>";
  nearMiss += "<sparkle:version>7</sparkle:version>";
  EXPECT_EQ(appcastElementText(nearMiss, "sparkle:version"), "7");
  std::string many = "<rss><channel>";
  for (int i = 0; i < 100000; ++i) many += "<item></item>";
  many += item("9");
  const AppcastResult m = checkAppcast(many, "1", "");
  EXPECT_EQ(m.status, kUpdateAvailable);
  EXPECT_EQ(m.version, "9");
}
