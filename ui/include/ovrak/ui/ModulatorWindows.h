#pragma once
// The open modulator editors, one window per control asked for through the
// control menu. The editor itself is not in this build: its window names the
// control and says so. Main thread.
#include <string>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class SignalRings;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

struct ControlCtx;

class ModulatorWindows {
 public:
  // Opens the editor of `control`, or brings its open editor to the front.
  void open(UiTree& tree, const Path& control);
  // Every open editor, "Modulator — <control>###mod<n>"; a closed one is dropped.
  void draw(UiTree& tree, ControlCtx& controls, const SignalRings* rings);
  bool empty() const { return editors_.empty(); }

 private:
  struct Editor {
    Path control;
    std::string name;
    bool raise = true;
  };
  std::vector<Editor> editors_;
  int next_ = 0;
};

}  // namespace ovrak::ui
