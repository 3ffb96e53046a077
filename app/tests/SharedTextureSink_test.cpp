// The shared-texture sink on a platform without a shared-texture kit: it keeps
// its sender and state as the outputs expect and reports every frame as not
// delivered, saying why. No GL call is made without a fence.
#include <gtest/gtest.h>

#include "ovrak/app/OutputWindow.h"
#include "ovrak/app/SharedTextureSink.h"

namespace ovrak {
namespace {

OutputConfig spout(std::string name) {
  OutputConfig c;
  c.kind = kOutputSpout;
  c.serverName = std::move(name);
  return c;
}

TEST(SharedTextureSink, SenderKeepsItsNameAndReportsTheKitUnavailable) {
  SharedTextureSink sink;
  EXPECT_FALSE(sink.active());
  sink.apply(spout(""));
  EXPECT_TRUE(sink.active());
  EXPECT_EQ(sink.status().name, "Ovrak");
  EXPECT_EQ(sink.nameInUse(), "");  // opened lazily by the first frame

  ::testing::internal::CaptureStderr();
  OutputDelivery d = sink.publish(7, 64, 36, nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(d.delivered);
  EXPECT_FALSE(d.displayPaces);
  EXPECT_NE(log.find("SharedTextureSink: shared textures are not available on this platform"), std::string::npos)
      << log;
  EXPECT_EQ(sink.nameInUse(), "Ovrak");
  OutputStatus s = sink.status();
  EXPECT_EQ(s.error, "Spout shared textures are not available on this platform.");
  EXPECT_EQ(s.dropped, 1u);
  EXPECT_FALSE(s.presented);
  EXPECT_EQ(s.receivers, -1);
  EXPECT_FALSE(s.genlocked);
  EXPECT_EQ(s.kind, kOutputSpout);

  // An empty picture is its own drop.
  sink.publish(0, 64, 36, nullptr);
  EXPECT_EQ(sink.status().error, "Nothing rendered this frame.");
  EXPECT_EQ(sink.status().dropped, 2u);

  // A rename reopens the sender under the new name at the next frame; counts start again.
  sink.apply(spout("Stage"));
  EXPECT_EQ(sink.nameInUse(), "Ovrak");
  ::testing::internal::CaptureStderr();
  sink.publish(7, 64, 36, nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink.nameInUse(), "Stage");
  EXPECT_EQ(sink.status().dropped, 1u);
  EXPECT_EQ(sink.status().name, "Stage");
}

TEST(SharedTextureSink, TurningOffClosesAtTheNextFrameWithoutADrop) {
  SharedTextureSink sink;
  sink.apply(spout("A"));
  ::testing::internal::CaptureStderr();
  sink.publish(7, 8, 8, nullptr);
  ::testing::internal::GetCapturedStderr();
  const std::uint64_t dropped = sink.status().dropped;

  OutputConfig off;
  sink.apply(off);
  EXPECT_TRUE(sink.active());  // the open sender waits for the engine thread
  EXPECT_EQ(sink.status().dropped, dropped);
  EXPECT_FALSE(sink.publish(7, 8, 8, nullptr).delivered);
  EXPECT_FALSE(sink.active());
  EXPECT_EQ(sink.nameInUse(), "");
  const OutputStatus s = sink.status();
  EXPECT_EQ(s.dropped, 0u);  // blank
  EXPECT_EQ(s.kind, 0);
  EXPECT_TRUE(s.error.empty());

  // Syphon is not supported here: the sink stays unwanted.
  OutputConfig syphon;
  syphon.kind = kOutputSyphon;
  sink.apply(syphon);
  EXPECT_FALSE(sink.active());

  // At engine finish the sink returns to idle whatever its state.
  sink.apply(spout("B"));
  ::testing::internal::CaptureStderr();
  sink.publish(7, 8, 8, nullptr);
  ::testing::internal::GetCapturedStderr();
  sink.releaseGl();
  EXPECT_FALSE(sink.active());
  EXPECT_EQ(sink.nameInUse(), "");
}

TEST(SharedTextureSink, SlotReportsTheSinkStatusForSpoutAndNdiStatusForNdi) {
  OutputWindow slot;
  slot.apply(spout("Desk"));
  EXPECT_TRUE(slot.anyActive());
  EXPECT_EQ(slot.status().name, "Desk");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(slot.publish(5, 16, 16, nullptr).delivered);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(slot.status().error, "Spout shared textures are not available on this platform.");
  OutputConfig off;
  slot.apply(off);
  slot.publish(5, 16, 16, nullptr);
  EXPECT_FALSE(slot.anyActive());
  EXPECT_EQ(slot.status().receivers, -1);
}

}  // namespace
}  // namespace ovrak
