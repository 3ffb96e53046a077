// A display server of the test's own takes a new client at once after its
// last one left, as a test's glfwTerminate followed by the platform's
// glfwInit needs.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "AppFixture.h"
#include "ProgramRun.h"

#include <X11/Xlib.h>  // last: its macros (Bool, None, ...) would break the headers above

namespace ovrak::test {
namespace {

TEST(OwnXvfb, ANewClientIsTakenRightAfterTheLastOneLeft) {
  TempFolder folder;
  const OwnXvfb server = startXvfb(folder.path + "/xvfb.log");
  if (server.pid < 0) GTEST_SKIP() << "Xvfb did not start: " << slurp(folder.path + "/xvfb.log");
  // A server that resets when its last client leaves drops some of these.
  int refused = 0;
  for (int i = 0; i < 150; ++i) {
    Display* d = XOpenDisplay(server.display.c_str());
    if (!d) {
      ++refused;
      continue;
    }
    XSync(d, False);
    XCloseDisplay(d);
  }
  kill(server.pid, SIGTERM);
  waitFor(server.pid, 5);
  EXPECT_EQ(refused, 0) << "of 150 connections to " << server.display;
}

}  // namespace
}  // namespace ovrak::test
