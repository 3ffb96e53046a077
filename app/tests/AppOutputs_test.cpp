// The outputs service inside a booted application, driven over a real patch
// API socket: add and remove outputs, the refusal of the last one, and the
// settings each change hands to the main thread.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "AppFixture.h"
#include "FreePort.h"
#include "ovrak/StateTree.h"

namespace ovrak::test {
namespace {

class AppOutputsTest : public AppFixture {
 protected:
  Application& start() {
    ApplicationOptions o;
    port = freeLoopbackPort();
    o.apiPort = port;
    Application& a = booted(o);
    step();
    bridge.takeIntents();
    return a;
  }
  // Sends a line, then steps until its answer line arrives (bounded).
  std::string ask(LoopbackClient& c, const std::string& line) {
    c.send(line + "\n");
    for (int i = 0; i < 200; ++i) {
      step();
      c.drain();
      const std::size_t nl = c.in.find('\n');
      if (nl != std::string::npos) {
        std::string answer = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        return answer;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "<no answer>";
  }
  float live(int o) { return readFloat(app->tree(), paths::parse("outputs/" + std::to_string(o) + "/live"), -1.f); }
  std::vector<int> appliedSlots() {
    std::vector<int> slots;
    for (const MainIntent& i : bridge.takeIntents())
      if (i.kind == MainIntent::applyOutput) slots.push_back(i.slot);
    return slots;
  }

  int port = 0;
};

}  // namespace

TEST_F(AppOutputsTest, AddAndRemoveOverThePatchApi) {
  start();
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(ask(c, "fire outputs/commands/outputAdd"), "ok");
  step();
  EXPECT_EQ(live(1), 1.f);
  EXPECT_EQ(app->tree().findProp(paths::parse("outputs/commands/addedOutput"))->sval, "1");

  // A window on output 1 reaches the main thread once.
  EXPECT_EQ(ask(c, "set outputs/1/kind 1"), "ok");
  step();
  step();
  EXPECT_EQ(appliedSlots(), std::vector<int>{1});

  EXPECT_EQ(ask(c, "fire outputs/commands/outputRemove removeOutput=1"), "ok");
  step();
  EXPECT_EQ(live(1), 0.f);
  EXPECT_EQ(readFloat(app->tree(), paths::parse("outputs/1/kind"), -1.f), 0.f);
  step();
  EXPECT_EQ(appliedSlots(), std::vector<int>{1});  // turned off

  // Output 0 is now the last one: refused, nothing changes.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ask(c, "fire outputs/commands/outputRemove removeOutput=0"), "ok");
  step();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Output remove refused: output 1 is the last output"),
            std::string::npos);
  EXPECT_EQ(live(0), 1.f);
  EXPECT_TRUE(appliedSlots().empty());
}

}  // namespace ovrak::test
