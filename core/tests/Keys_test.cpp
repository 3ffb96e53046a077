#include <gtest/gtest.h>

#include <thread>

#include "ovrak/Keys.h"

using namespace ovrak;

TEST(Keys, EmptyTextIsIdZeroAndIdsAreStable) {
  EXPECT_EQ(keys::intern(""), 0u);
  EXPECT_EQ(keys::find(""), 0u);
  KeyId a = keys::intern("keys-test-alpha");
  EXPECT_NE(a, 0u);
  EXPECT_EQ(keys::intern("keys-test-alpha"), a);
  EXPECT_EQ(keys::nameOf(a), "keys-test-alpha");
  EXPECT_EQ(keys::nameOf(0xfffffff0u), "");
}

TEST(Keys, IndexKeys) {
  EXPECT_EQ(keys::index(5), keys::intern("5"));
  EXPECT_EQ(keys::index(64), keys::intern("64"));
  EXPECT_EQ(keys::index(-1), keys::intern("-1"));
  struct Row { const char* text; int index; };
  for (Row r : {Row{"0", 0}, {"10", 10}, {"123456789", 123456789}, {"", -1}, {"007", -1},
                {"1234567890", -1}, {"-1", -1}, {"1a", -1}, {"a", -1}}) {
    EXPECT_EQ(keys::indexOf(keys::intern(r.text)), r.index) << r.text;
  }
}

TEST(Paths, EscapingRoundTrips) {
  EXPECT_EQ(paths::toText({}), "");
  Path p{Seg(keys::intern("a/b%c"))};
  EXPECT_EQ(paths::toText(p), "a%2Fb%25c");
  EXPECT_EQ(paths::parse("a%2Fb%25c"), p);
  EXPECT_EQ(paths::unescapeSeg("%2f"), "/");
  EXPECT_EQ(paths::unescapeSeg("%2F"), "/");
  EXPECT_EQ(paths::unescapeSeg("%41"), "%41");
  EXPECT_EQ(paths::unescapeSeg("%2"), "%2");
  EXPECT_EQ(paths::unescapeSeg("%"), "%");
  EXPECT_EQ(paths::unescapeSeg("x%25"), "x%");
}

TEST(Paths, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(paths::split(""), V{});
  EXPECT_EQ(paths::split("a//b"), (V{"a", "", "b"}));
  EXPECT_EQ(paths::split("/a"), (V{"", "a"}));
  EXPECT_EQ(paths::split("a/"), (V{"a", ""}));
}

TEST(Paths, FindAddsNothingParseAdds) {
  keys::intern("decks");
  const auto before = keys::tableSize();
  EXPECT_FALSE(paths::find("decks/never-interned-key-xyz"));
  EXPECT_EQ(keys::tableSize(), before);
  Path p = paths::parse("decks/never-interned-key-xyz");
  EXPECT_EQ(p.size(), 2u);
  EXPECT_GT(keys::tableSize(), before);
  EXPECT_TRUE(paths::find("decks/never-interned-key-xyz"));
}

// Once every key exists, find answers what parse does, escapes and empty pieces alike.
TEST(Paths, FindAgreesWithParse) {
  for (const char* text : {"", "a", "decks/0/layers", "a//b", "/a", "a/", "slash%2Fkey/x", "pct%25/y", "odd%2"}) {
    SCOPED_TRACE(text);
    const Path parsed = paths::parse(text);
    const std::optional<Path> found = paths::find(text);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, parsed);
  }
  EXPECT_FALSE(paths::find("decks/0/never-interned-find-key"));
  EXPECT_FALSE(paths::find("never-interned-find-key%2Fx/decks"));
}

TEST(PathIds, InternAndLookUp) {
  EXPECT_EQ(PathId::of({}), PathId(0));
  EXPECT_EQ(PathId::text(PathId(0)), "");
  PathId d = PathId::fromText("decks/0");
  EXPECT_EQ(PathId::text(d), "decks/0");
  EXPECT_EQ(PathId::of(paths::parse("decks/0")), d);
  EXPECT_EQ(PathId::child(PathId::fromText("decks"), keys::index(0)), d);
  EXPECT_EQ(PathId::entry(d).segs, paths::parse("decks/0"));
  EXPECT_EQ(PathId::findText("decks/0"), d);
  // every key exists but the path was never interned
  keys::intern("pid-x");
  keys::intern("pid-y");
  EXPECT_FALSE(PathId::find(Path{Seg(keys::intern("pid-y")), Seg(keys::intern("pid-x"))}));
  EXPECT_EQ(PathId::text(PathId(0xfffffff0u)), "");
}

TEST(PathIds, ConcurrentInternGivesOneId) {
  const KeyId k = keys::intern("concurrent-leaf");
  std::vector<PathId> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      PathId parent = PathId::fromText("concurrent/parent");
      got[t] = PathId::child(parent, k);
    });
  for (auto& th : threads) th.join();
  for (PathId id : got) EXPECT_EQ(id, got[0]);
}

TEST(RemoteText, Unescape) {
  EXPECT_EQ(RemotePathApi::unescapeText("a\\nb"), "a\nb");
  EXPECT_EQ(RemotePathApi::unescapeText("a\\rb\\\\c"), "a\rb\\c");
  EXPECT_EQ(RemotePathApi::unescapeText("\\t"), "\\t");
  EXPECT_EQ(RemotePathApi::unescapeText("end\\"), "end\\");
}
