// A display server that dies while a thread other than the main one talks to
// it (as the GL threads do): the main thread's next event wait must return.
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "DisplayLoss.h"
#include "GlfwWhy.h"
#include "ProgramRun.h"

extern "C" Display* glfwGetX11Display(void);

namespace ovrak::test {
namespace {

// Runs in a forked child: 0 when the main thread saw the loss and its event
// wait returned, 2 when no display opened.
int dlChildRun(const std::string& display, pid_t server) {
  setenv("DISPLAY", display.c_str(), 1);
  if (!glfwInit()) {
    std::cerr << "no display opened: " << glfwWhy() << std::endl;
    return 2;
  }
  app::watchDisplayLoss();
  Display* x = glfwGetX11Display();
  std::atomic<bool> stop{false};
  std::thread talker([&] {
    Window root = DefaultRootWindow(x);
    while (!stop.load()) {
      Window r;
      int px, py;
      unsigned w, h, b, d;
      XGetGeometry(x, root, &r, &px, &py, &w, &h, &b, &d);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(server, SIGKILL);
  while (!app::displayLost()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  glfwPollEvents();
  glfwWaitEventsTimeout(0.05);
  stop.store(true);
  talker.join();
  return 0;
}

TEST(DisplayLoss, AnotherThreadMeetingTheLossLeavesTheMainLoopFree) {
  const OwnXvfb server = startXvfb("/dev/null");
  if (server.pid < 0) GTEST_SKIP() << "Xvfb did not start";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(dlChildRun(server.display, server.pid));
  const int code = waitFor(child, 20);
  waitFor(server.pid, 5);  // its lock and socket stay for the next server to replace (see Headless)
  if (code == 2) GTEST_SKIP() << "no display opened (the child's reason is above)";
  EXPECT_EQ(code, 0) << "the main thread hung in its event wait after the loss";
}

}  // namespace
}  // namespace ovrak::test
