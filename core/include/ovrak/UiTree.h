#pragma once
// The user interface's way of changing the tree: every change is made at once
// in the interface's own copy and recorded as a UiEdit for the application.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"

namespace ovrak {

// A message of the user interface that is neither an edit nor a prefix list.
struct UiOutboxMessage {
  std::int32_t code = 0;
};

// The user interface's outgoing entries, in the order added. Main thread only.
class UiOutbox {
 public:
  using Entry = std::variant<UiEdit, std::vector<Path>, UiOutboxMessage>;

  UiEdit* push(UiEdit&& edit);
  void pushPrefixes(std::vector<Path>&& prefixes);
  void pushMessage(UiOutboxMessage message);

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Hands every entry over in order and leaves the outbox empty; `out` is
  // cleared first and its storage handed back for reuse.
  void takeAll(std::vector<Entry>& out);

 private:
  std::vector<Entry> entries_;
};

// A facade over the user interface's copy of the tree. Holds no state of its
// own; neither pointer is owned. Main thread only.
class UiTree {
 public:
  UiTree(StateTree& tree, UiOutbox& outbox) : tree_(&tree), outbox_(&outbox) {}

  StateTree& tree() const { return *tree_; }
  UiOutbox& outbox() const { return *outbox_; }

  // Each returns what the tree operation on the copy returned and records an
  // edit only when that was true.
  bool setFloat(PathView path, float value);
  bool setText(PathView path, std::string_view text);
  bool fire(PathView path);
  bool fireWith(PathView path, std::vector<UiArgEdit>&& args);
  bool bind(PathView path, PathId source);
  bool bindAs(PathView path, PathId source, BindClass cls);
  bool unbindAll(PathView path);
  bool unbind(PathView path, BindClass cls);
  bool setBindRange(PathView path, float min, float max);
  bool setBindThreshold(PathView path, float threshold);

  // Writes into the copy only, unrecorded and unstamped, until the next
  // snapshot sync brings the application's value.
  void pokeFloat(PathView path, float value);
  void pokeText(PathView path, std::string_view text);

 private:
  UiEdit& record(UiEditKind kind, PathView path);

  StateTree* tree_;
  UiOutbox* outbox_;
};

namespace ui {

struct CommandArg {
  CommandArg(KeyId k, std::string t) : key(k), text(std::move(t)), isText(true) {}
  CommandArg(KeyId k, float v) : key(k), value(v) {}

  KeyId key = 0;
  float value = 0.f;
  std::string text;
  bool isText = false;
};

// Fires commands of one command set by name through a UiTree.
class CommandRef {
 public:
  CommandRef(UiTree& ui, Path setPath) : ui_(&ui), setPath_(std::move(setPath)) {}

  bool fireArgs(KeyId command, std::vector<CommandArg> args = {});
  bool fire(KeyId command, const std::vector<CommandArg>& args = {}) { return fireArgs(command, args); }

  const Path& setPath() const { return setPath_; }

 private:
  UiTree* ui_;
  Path setPath_;
};

}  // namespace ui
}  // namespace ovrak
