#include "ovrak/ui/ImguiRuntime.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdio>
#include <iostream>

#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

// Latin, Latin-1, Extended-A, Greek, Cyrillic, punctuation, arrows, maths
// operators, geometric shapes, misc symbols.
const ImWchar kRuntimeGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF,
                                       0x2000, 0x206F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF,
                                       0x2600, 0x26FF, 0};

bool runtimeFileExists(const char* path) {
  if (std::FILE* f = std::fopen(path, "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

}  // namespace

ImguiRuntime::~ImguiRuntime() { destroy(); }

bool ImguiRuntime::create() {
  if (!IMGUI_CHECKVERSION()) return false;
  ImGui::CreateContext();
  created_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;  // the workspace store keeps the layouts
  io.IniSavingRate = 0.5f;
  loadFonts(1.f);
  applyTheme(1.f);
  return true;
}

void ImguiRuntime::loadFonts(float s) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Rebuilt at 13 × scale pixels rather than scaled, so text stays sharp at 2–3×.
  const float px = 13.f * s;
  const std::string uiPath = fontFolder_ + "DejaVuSans.ttf", monoPath = fontFolder_ + "DejaVuSansMono.ttf";
  ImFontConfig ui;
  ui.SizePixels = px;
  if (runtimeFileExists(uiPath.c_str())) {
    io.Fonts->AddFontFromFileTTF(uiPath.c_str(), px, &ui, kRuntimeGlyphRanges);
  } else {
    std::cerr << "[ui] interface font missing: " << uiPath << "; using the built-in font" << std::endl;
    io.Fonts->AddFontDefault(&ui);
  }
  ImFontConfig mono;
  std::snprintf(mono.Name, sizeof mono.Name, "DejaVu Sans Mono");
  if (runtimeFileExists(monoPath.c_str()))
    io.Fonts->AddFontFromFileTTF(monoPath.c_str(), px, &mono, kRuntimeGlyphRanges);
  else
    std::cerr << "[ui] monospace font missing: " << monoPath << "; monospaced text uses the interface font"
              << std::endl;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

void ImguiRuntime::initBackends(GLFWwindow* window) {
  if (!created_ || !window) return;
  glfwReady_ = ImGui_ImplGlfw_InitForOpenGL(window, true);
  if (!glfwReady_) std::cerr << "Failed to initialize GLFW" << std::endl;
  glReady_ = ImGui_ImplOpenGL3_Init("#version 410");
  if (!glReady_) std::cerr << "Failed to initialize imgui opengl context" << std::endl;
}

void ImguiRuntime::setScale(float s) {
  if (!created_) return;
  loadFonts(s);
  if (glReady_) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  applyTheme(s);
}

void ImguiRuntime::newFrame() {
  if (glReady_) ImGui_ImplOpenGL3_NewFrame();
  if (glfwReady_) ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

void ImguiRuntime::render() { ImGui::Render(); }

void ImguiRuntime::drawData() {
  if (glReady_) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

bool ImguiRuntime::anyItemActive() const { return created_ && ImGui::IsAnyItemActive(); }

void ImguiRuntime::destroy() {
  if (glReady_) ImGui_ImplOpenGL3_Shutdown();
  if (glfwReady_) ImGui_ImplGlfw_Shutdown();
  glReady_ = glfwReady_ = false;
  if (created_) ImGui::DestroyContext();
  created_ = false;
}

}  // namespace ovrak::ui
