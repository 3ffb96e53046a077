#include <gtest/gtest.h>

#include "ovrak/GeneratorResolver.h"

namespace ovrak {
namespace {

TEST(SourceKindTest, ClassifiesIdsByTheirEnding) {
  struct Row {
    const char* id;
    SourceKind kind;
  };
  const Row rows[] = {
      {"ovrak:router", SourceKind::Router},
      {"ovrak:router-fx", SourceKind::Router},
      {"ovrak:router-f", SourceKind::Plugin},
      {"ovrak:router-fxx", SourceKind::Plugin},
      {"scene.tox", SourceKind::Component},
      {"scene.TOX", SourceKind::Plugin},  // case-sensitive, and no clip extension
      {"wave.fs", SourceKind::Shader},
      {"/clips/clip.MOV", SourceKind::Clip},
      {"C:\\clips\\a.webm", SourceKind::Clip},
      {"/clips/dir.mov/clip", SourceKind::Plugin},  // the dot is in a folder name
      {"Blur.so", SourceKind::Plugin},
      {"", SourceKind::Plugin},
  };
  for (const Row& r : rows) EXPECT_EQ(sourceKindOf(r.id), r.kind) << r.id;
}

}  // namespace
}  // namespace ovrak
