#pragma once
// Entities: self-contained features, each described by a FeatureSpec, with up
// to three parts (logic on the application thread, engine on the engine
// thread, windows on the main thread). The registry holds the descriptors in
// tick order; it is filled once on the main thread before any worker starts
// and only read afterwards, by all three threads, without locks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;
class StoreHub;
class LogicPartBase;
class EnginePartBase;
class UiPartBase;

// One window of an entity; only the id is read here, the rest is the
// window shell's.
struct FeaturePanel {
  struct Size {
    float width = 0.f;  // 0 x 0: no default size
    float height = 0.f;
  };
  // The window title computed from the tree for window `index`; false keeps `title`.
  using TitleFn = bool (*)(const StateTree& tree, int index, std::string& out);

  std::string id;
  std::string title{};
  std::string imguiName{};
  Size defaultSize{};
  int deck = -1;  // index of an indexed window, -1 when none
  TitleFn titleFor = nullptr;
  int section = 0;  // View menu: 0 Perform, 1 Signals, 2 Setup, 3 Shows & Sets, 4 Debug, 5 Help
  std::string summary{};
  std::string helpSlug{};
  std::string group{};
  int windowFlags = 0;
  std::uint8_t flagByte = 0;
  bool titleOnly = false;  // titleFor only names the window and never hides it

  // The interface library's window name: imguiName, else title + "###" + id.
  std::string imguiWindowName() const { return imguiName.empty() ? title + "###" + id : imguiName; }
};

struct FeatureSpec {
  std::string id;
  std::string stateKey;  // text path of the state node
  void (*declare)(StateTree&) = nullptr;
  std::string prefix;        // requested signal prefix, empty without signals
  std::string title;         // display name
  std::string signalPrefix;  // assigned by the tick order
  std::int32_t bindClass = 1;  // Rhythm until the tick order assigns a class
  std::vector<FeaturePanel> panels;
  bool listState = false;  // instance n lives under the state path's index key n
  std::vector<std::string> runsAfter;
  std::vector<std::string> ownedPaths;  // text sub-paths of the state path
  void (*pathsFn)(const StateTree&, std::vector<Path>&) = nullptr;
  bool stateRuleFlag = false;
  std::vector<std::string> rulePaths0;
  std::vector<std::string> rulePaths1;
  std::int32_t formatVersion = 0;
  std::unique_ptr<LogicPartBase> (*makeLogic)() = nullptr;
  std::unique_ptr<EnginePartBase> (*makeEngine)() = nullptr;
  std::unique_ptr<UiPartBase> (*makeUi)() = nullptr;
  // First panel of the group the last add*Window call made; setHelpSlug
  // acts on panels from here to the end.
  std::size_t panelGroup = 0;

  // Builders for the feature table; each returns the record so calls chain.
  FeatureSpec& addWindow(std::string panelId, std::string panelTitle, int section);
  FeatureSpec& addWindow(std::string panelId, std::string panelTitle, int section, std::string summary);
  FeatureSpec& addWindowDef(FeaturePanel panel);
  // `count` windows idPrefix0.., titled titlePrefix1.., grouped under the
  // title prefix in plural; nothing for a count below 1.
  FeatureSpec& addIndexedWindows(std::string_view idPrefix, std::string_view titlePrefix, int count,
                                 FeaturePanel::TitleFn titleFor, int section, std::uint8_t flagByte);
  FeatureSpec& setHelpSlug(std::string_view slug);
  FeatureSpec& addOwnedPath(std::string path);
  FeatureSpec& addOwnedPaths(std::vector<std::string> texts);
  FeatureSpec& addPersistedPaths(std::vector<std::string> texts);

  // Parsed stateKey, followed by the index key of n for a list entity.
  Path statePath(int n) const;
  // statePath(n) followed by each ownedPaths text parsed.
  std::vector<Path> ownedPathList(int n) const;
  // (path, flag) pairs for the store hub: the whole state first, then
  // rulePaths0 (false) and rulePaths1 (true) under the state path ("*" for
  // the instance level of a list entity).
  std::vector<std::pair<Path, bool>> persistRules() const;
  // Windows only: no bind class, no persistence.
  bool windowOnly() const;
};

class EntityRegistry {
 public:
  std::vector<FeatureSpec> specs;  // tick order

  // The first entity whose id equals `name` byte for byte, or null.
  const FeatureSpec* find(std::string_view name) const;
  // Entities that requested a signal prefix, in tick order.
  std::vector<const FeatureSpec*> withPrefix() const;
  std::vector<FeaturePanel> collectPanels() const;
  // Runs each declare, then numbers the signals of each entity with a prefix.
  void declareAll(StateTree& tree) const;
  // Registers owned paths, serializers and persistence rules with the hub.
  void wireStores(StoreHub& hub) const;
};

namespace entities {

// Orders `specs` (registration order, consumed) by their runsAfter lists,
// assigns bind classes and signal prefixes, and fills `registry`. False on
// a cycle, with "entity tick-order cycle: " and the cycle in `reason`; the
// registry is then left untouched.
bool tickOrder(EntityRegistry& registry, std::vector<FeatureSpec>&& specs, std::string* reason);

}  // namespace entities

}  // namespace ovrak
