// The small shared widgets: typing that survives snapshots, sizes, the
// trace's points by table, and the string list written once per change.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "ControlHarness.h"
#include "OutboxReaders.h"
#include "ovrak/Signals.h"
#include "ovrak/ui/SmallWidgets.h"

namespace ovrak::ui {
namespace {

TEST(SmallWidgets, AnEditBufferKeepsTypingUntilItsKeyChanges) {
  EditBuffer b;
  b.load("a", "first");
  std::strcpy(b.buf, "typed");
  b.load("a", "snapshot");  // same key: the typing stays
  EXPECT_STREQ(b.buf, "typed");
  b.load("b", "other");
  EXPECT_STREQ(b.buf, "other");
  b.load("c", std::string(2000, 'x'));
  EXPECT_EQ(std::strlen(b.buf), 1023u);
}

TEST(SmallWidgets, SizesAreClampedAndWrittenOnlyWhenTheyChange) {
  EXPECT_EQ(sizeText(1920, 1080), "1920\xC3\x97" "1080");
  StateTree t;
  const Path w = paths::parse("test/size/width"), h = paths::parse("test/size/height");
  t.ensureProp(w, PropType::Int);
  t.ensureProp(h, PropType::Int);
  UiOutbox outbox;
  UiTree ui(t, outbox);
  EXPECT_TRUE(applySize(ui, w, h, 8, 40000));
  std::vector<UiOutbox::Entry> out;
  outbox.takeAll(out);
  EXPECT_EQ(test::outboxSetFloat(out, "test/size/width"), 16.f);
  EXPECT_EQ(test::outboxSetFloat(out, "test/size/height"), 16384.f);
  EXPECT_FALSE(applySize(ui, w, h, 16, 16384));
  out.clear();
  outbox.takeAll(out);
  EXPECT_TRUE(out.empty());
}

TEST(SmallWidgets, TracePointsBySampleAndByTime) {
  std::vector<TracePoint> pts;
  signalTracePoints(nullptr, 0, 0, 255, 100, 0.f, pts);
  EXPECT_TRUE(pts.empty());  // the frame and mid line only

  SignalRing ring;
  for (int i = 0; i < 10; ++i) ring.append({double(i) * 0.1, 0.5f});
  signalTracePoints(&ring, 0, 0, 255, 100, 0.f, pts);
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_FLOAT_EQ(pts.front().x, 255.f - 9.f);  // the right 9/255 of the width
  EXPECT_FLOAT_EQ(pts.back().x, 255.f);
  EXPECT_FLOAT_EQ(pts.back().y, 50.f);

  // Over 0.35 s: samples at 0.9, 0.8, 0.7, 0.6 fit; 0.5 lands past the left edge and ends the walk.
  signalTracePoints(&ring, 10, 0, 100, 100, 0.35f, pts);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_FLOAT_EQ(pts.front().x, 10.f);
  EXPECT_FLOAT_EQ(pts.back().x, 110.f);
}

TEST(SmallWidgets, TheStringListIsWrittenOncePerChange) {
  test::ControlHarness h;
  h.tree.ensureProp(paths::parse("test/folders"), PropType::Text).sval = "/a";
  const Path path = paths::parse("test/folders");
  StringListSpec spec;
  spec.parse = [](const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line, ';');)
      if (!line.empty()) v.push_back(line);
    return v;
  };
  spec.join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ";") + x;
    return s;
  };
  StringListEditor list;
  int writes = 0;
  const auto frame = [&] {
    h.frame([&](UiTree& ui) {
      list.sync(h.tree.findProp(path)->sval, spec);
      list.draw(spec);
      if (list.commit(ui, path, spec)) ++writes;
    });
  };
  const auto click = [&](const char* probe) {
    frame();
    const ProbeRect r = h.probes.at(probe);
    h.mouse(r.cx(), r.cy(), true);
    frame();
    h.mouse(r.cx(), r.cy(), false);
    frame();
  };
  frame();
  ASSERT_EQ(list.items, std::vector<std::string>{"/a"});
  click("list/remove/0");
  click("list/addButton");  // an empty add field adds nothing
  EXPECT_TRUE(list.items.empty());
  EXPECT_EQ(writes, 1);
  std::vector<UiOutbox::Entry> out;
  h.outbox.takeAll(out);
  int texts = 0;
  for (const UiOutbox::Entry& e : out)
    if (const UiEdit* ed = std::get_if<UiEdit>(&e); ed && ed->kind == UiEditKind::setText) ++texts;
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(test::outboxSetText(out, "test/folders"), "");
}

}  // namespace
}  // namespace ovrak::ui
