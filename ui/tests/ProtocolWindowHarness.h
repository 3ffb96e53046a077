#pragma once
// One protocol's window parts drawn headless inside the control harness:
// the body gets the tab context of that kind; clicks and typing go through
// probes; what the parts change is read from the outbox.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "ControlHarness.h"
#include "OutboxReaders.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/ProtocolUi.h"

namespace ovrak::test {

class ProtocolWindowHarness {
 public:
  explicit ProtocolWindowHarness(std::string kind) : kind_(std::move(kind)) {}

  void draw(float x, float y, bool down) {
    h.probes.clear();
    h.mouse(x, y, down);
    h.frame([&](UiTree& tree) {
      protocols::ui::ProtocolUiCtx ctx{&tree, &model, kind_, keys::intern(kind_),
                                       ui::CommandRef(tree, schema::protocolCommandsPath(kind_))};
      if (body) body(ctx);
    });
  }
  void idle() { draw(-100.f, -100.f, false); }
  bool drawn(const std::string& probe) {
    idle();
    return h.probes.count(probe) > 0;
  }
  void click(const std::string& probe) {
    idle();
    ASSERT_TRUE(h.probes.count(probe)) << probe;
    const ui::ProbeRect r = h.probes.at(probe);
    draw(r.cx(), r.cy(), true);
    draw(r.cx(), r.cy(), false);
  }
  // Focuses a field by its probe (at its left end, clear of step buttons),
  // selects its text and types over it.
  // A held Ctrl turns a slider into its text field first.
  void typeInto(const std::string& probe, const std::string& text, bool ctrl = false) {
    idle();
    ASSERT_TRUE(h.probes.count(probe)) << probe;
    const ui::ProbeRect r = h.probes.at(probe);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    draw(r.x + 6.f, r.cy(), true);
    draw(r.x + 6.f, r.cy(), false);
    io.KeyCtrl = false;
    io.KeyCtrl = true;
    io.KeysDown[300 + ImGuiKey_A] = true;
    idle();
    io.KeyCtrl = false;
    io.KeysDown[300 + ImGuiKey_A] = false;
    for (char c : text) io.AddInputCharacter(static_cast<unsigned>(c));
    idle();
  }
  // What typing into a field writes to a path, case by case.
  struct Typed {
    const char* field;
    const char* typed;
    const char* path;
    float stored;
  };
  void expectWrites(std::initializer_list<Typed> cases) {
    for (const Typed& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " " + c.typed);
      h.outbox = UiOutbox();
      typeInto(c.field, c.typed);
      const std::optional<float> v = written(c.path);
      ASSERT_TRUE(v);
      EXPECT_NEAR(*v, c.stored, 1e-6f);
    }
  }
  void put(const std::string& path, float v) { h.tree.ensureProp(paths::parse(path), PropType::Float).fval = v; }
  void putText(const std::string& path, const std::string& v) {
    h.tree.ensureProp(paths::parse(path), PropType::Text).sval = v;
  }
  const StateNode& node(const std::string& path) { return *h.tree.findNode(paths::parse(path)); }
  std::optional<float> written(const std::string& path) { return outboxSetFloat(h.outbox.entries(), path); }
  std::optional<std::string> writtenText(const std::string& path) { return outboxSetText(h.outbox.entries(), path); }

  ControlHarness h;
  protocols::ProtocolUiModel model;
  std::function<void(protocols::ui::ProtocolUiCtx&)> body;

 private:
  std::string kind_;
};

}  // namespace ovrak::test
