#pragma once
// The interface library's context, fonts and back ends, behind calls that
// keep its headers out of the program's other folders. Main thread.
#include <string>
#include <utility>

struct GLFWwindow;

namespace ovrak::ui {

class ImguiRuntime {
 public:
  // The fonts are read from `fontFolder` (Debian's fonts-dejavu-core).
  explicit ImguiRuntime(std::string fontFolder = "/usr/share/fonts/truetype/dejavu/")
      : fontFolder_(std::move(fontFolder)) {}
  ~ImguiRuntime();
  ImguiRuntime(const ImguiRuntime&) = delete;
  ImguiRuntime& operator=(const ImguiRuntime&) = delete;

  // Checks the library's version and layout, creates the context (keyboard
  // navigation, no settings file, settings saved every 0.5 s), loads the
  // fonts at scale 1 and applies the theme.
  bool create();
  // The GLFW back end (callbacks installed) and the OpenGL 3 back end; a
  // failure prints its line and the start goes on.
  void initBackends(GLFWwindow* window);
  // Rebuilds the fonts at 13 × scale pixels (sharp, not scaled bitmaps) and
  // re-applies the theme; between frames.
  void setScale(float scale);
  void newFrame();
  // ImGui::Render; then drawData() renders it through the OpenGL 3 back end.
  void render();
  void drawData();
  bool anyItemActive() const;
  // Shuts the back ends down and destroys the context.
  void destroy();
  bool backends() const { return glfwReady_ || glReady_; }

 private:
  void loadFonts(float scale);
  std::string fontFolder_;
  bool created_ = false;
  bool glfwReady_ = false;
  bool glReady_ = false;
};

}  // namespace ovrak::ui
