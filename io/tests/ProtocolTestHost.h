#pragma once
// A protocol host over a plain tree for the protocol tests.
#include <string>
#include <vector>

#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"

namespace ovrak::protocols {

struct TestHost final : ProtocolHost {
  StateTree tree_;
  double clock = 0.0;
  std::vector<std::string> revealed;
  std::vector<UiEdit> edits;  // applied to the tree as they arrive
  std::int64_t selection = 0;
  bool driven = false;  // every target driven by a bind, or none
  MidiSyncExchange* sync = nullptr;

  StateTree& tree() override { return tree_; }
  double now() const override { return clock; }
  int applyEdit(const UiEdit& edit) override {
    edits.push_back(edit);
    return ovrak::applyEdit(tree_, edit) ? 0 : 1;
  }
  std::int64_t selectionSignature() override { return selection; }
  bool isDriven(PathView) override { return driven; }
  void revealFolder(std::string_view folder) override { revealed.emplace_back(folder); }
  std::string appVersion() const override { return "test"; }
  EventBus& events() override { std::abort(); }
  MidiSyncExchange* midiSync() override { return sync; }

  // A prop's number (-1 when missing) or text ("<missing>") by its path text.
  float value(const std::string& path) const {
    const Property* p = tree_.findProp(paths::parse(path));
    return p ? p->fval : -1.f;
  }
  std::string text(const std::string& path) const {
    const Property* p = tree_.findProp(paths::parse(path));
    return p ? p->sval : "<missing>";
  }
};

}  // namespace ovrak::protocols
