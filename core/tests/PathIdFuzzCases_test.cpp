#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ovrak/Keys.h"

using namespace ovrak;

// Found by fuzzing: once the path table was full, a path whose first pieces
// were known but whose middle was new came out as some other, shorter path.
TEST(PathTableFull, NewPathsMapToTheRoot) {
  const std::string input("//#/\td\x9d///\x01\x02\x04S\td\x9d//5///+\x0b", 25);
  const Path p = paths::parse(input);
  EXPECT_EQ(PathId::entry(PathId::fromText(input)).segs, p);
  EXPECT_EQ(paths::parse(paths::toText(p)), p);

  // In a child process: filling the process-wide table must not leak into other tests.
  EXPECT_EXIT(
      {
        const PathId known = PathId::fromText("fullA/fullB");
        const KeyId k = keys::intern("fullLeaf");
        PathId last = known;
        for (std::uint32_t n = 0; last; ++n) last = PathId::child(known, keys::index(int(n)));
        if (PathId::fromText("fullA/fullB/fullLeaf") != PathId()) std::_Exit(2);
        if (PathId::fromText("fullA/fullB/fullLeaf/fullA") != PathId()) std::_Exit(5);
        // "fullLeaf" alone is not a path yet either; a known path keeps its id.
        if (PathId::of(Path{Seg(k)}) != PathId()) std::_Exit(3);
        if (PathId::fromText("fullA/fullB") != known) std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "path table full");
}

// Found by fuzzing: a path of empty keys got the empty text, the root's, so
// a bind to "////" was written as a bind to nothing.
TEST(PathIdText, EmptyKeysKeepTheirSlashes) {
  for (const char* text : {"//", "////", "/a", "a//b", "a/", "%2F/"}) {
    const PathId id = PathId::fromText(text);
    EXPECT_EQ(PathId::text(id), paths::toText(paths::parse(text))) << text;
    EXPECT_EQ(PathId::fromText(PathId::text(id)), id) << text;
  }
}
