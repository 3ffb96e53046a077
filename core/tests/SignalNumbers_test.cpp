#include <gtest/gtest.h>

#include "ovrak/SignalNumbers.h"
#include "ovrak/StateTree.h"

using namespace ovrak;

TEST(SignalPrefixes, NormaliseAndMakeUnique) {
  const std::vector<std::string> got =
      signals::assignPrefixes({"LFO", "lfo", "", "a-1b", "LFOA", "ñ", "LFO", "AB"});
  // "lfo" becomes "LFO", taken: "LFOA" is requested later, so "LFOB"; "a-1b" becomes "AB".
  const std::vector<std::string> want = {"LFO", "LFOB", "", "AB", "LFOA", "", "LFOC", "ABA"};
  EXPECT_EQ(got, want);

  std::vector<std::string> many(28, "Q");
  const auto q = signals::assignPrefixes(many);
  EXPECT_EQ(q[0], "Q");
  EXPECT_EQ(q[1], "QA");
  EXPECT_EQ(q[26], "QZ");
  EXPECT_EQ(q[27], "QAA");
}

TEST(SignalNumbers, NumbersSignalsInWalkOrder) {
  StateTree t;
  t.ensureProp(paths::parse("sigN/a"), PropType::Float).signal = true;
  t.ensureProp(paths::parse("sigN/b"), PropType::Float);
  t.ensureProp(paths::parse("sigN/c/d"), PropType::Float).signal = true;
  t.ensureProp(paths::parse("sigN/e"), PropType::Float).signal = true;
  const PathId node = PathId::fromText("sigN");
  t.findNode(paths::parse("sigN"))->numberSignals(node);
  EXPECT_EQ(signals::numberOf(PathId::fromText("sigN/a")), 1);
  EXPECT_EQ(signals::numberOf(PathId::fromText("sigN/e")), 2);
  EXPECT_EQ(signals::numberOf(PathId::fromText("sigN/c/d")), 3);
  EXPECT_EQ(signals::numberOf(PathId::fromText("sigN/b")), -1);
  EXPECT_EQ(signals::numberOf(PathId(0xfffffff0u)), -1);
  EXPECT_EQ(signals::label("LFO", 7), "LFO07");
  EXPECT_EQ(signals::label("X", 123), "X123");
}
