#pragma once
// The shader workbench's logic half: follows workbench/plugin, opens the
// shader (by file path on the worker, or by name from the ISF catalogue),
// hands the engine its record through the catalogue, compiles typed text
// and writes its status under "workbench". Application thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Events.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/ParameterInfo.h"
#include "ovrak/SlotMirrors.h"

namespace ovrak {

class GeneratorRegistry;
class StateTree;
class ViewTable;

namespace generators {

class GeneratorWorker;
struct WorkbenchLoaded;

using WorkbenchView = ovrak::WorkbenchView;

// One line per parameter; equal texts mean the same parameter layout.
std::string parameterSignature(const std::vector<ParameterInfo>& params);

class Workbench {
 public:
  Workbench(GeneratorRegistry* registry, GeneratorWorker& worker) : registry_(registry), worker_(worker) {}

  void sync(StateTree& tree);
  void compile(StateTree& tree, const std::string& text, const std::string& vertexText);
  void onLoaded(StateTree& tree, const WorkbenchLoaded& m);
  void onActivated(StateTree& tree, const WorkbenchActivated& e);
  void onDeactivated(StateTree& tree);
  void onFailed(StateTree& tree, const std::string& message);
  void onCompiled(StateTree& tree, const std::string& shader, bool ok, const std::string& log);
  void onShaderChanged(StateTree& tree, const std::string& fileName);
  // The same view while the mirror stands still: no copy per publish.
  void publishView(ViewTable& views);

  bool retryLookup = false;  // new shaders were listed: a failed look-up runs again

 private:
  void open(StateTree& tree, const std::string& target);
  void openByName(StateTree& tree);
  void close(StateTree& tree);
  void flushPending(StateTree& tree);
  void report(StateTree& tree, bool ok, const std::string& text);
  void publishStatus(StateTree& tree);
  void play(StateTree& tree, std::shared_ptr<const IsfInfo> record, bool followsFile);
  void rebuildParams(StateTree& tree, const std::vector<ParameterInfo>& params);
  void resetMirror();
  void setExchange(std::shared_ptr<const IsfInfo> record);

  GeneratorRegistry* registry_;
  GeneratorWorker& worker_;
  std::optional<std::string> lastPlugin_;
  std::string target_;
  std::string name_;
  std::shared_ptr<const IsfInfo> info_;
  std::shared_ptr<const IsfInfo> playing_;
  bool followsFile_ = false;
  bool lookupFailed_ = false;
  std::uint64_t serialCounter_ = 0;
  std::uint64_t awaitedSerial_ = 0;
  std::optional<std::pair<std::string, std::string>> pendingText_;
  std::string paramSignature_;
  std::string error_;
  std::string inputError_;
  std::optional<std::string> lastInput_;
  WorkbenchView mirror_;  // every change raises its version
  std::shared_ptr<const WorkbenchView> published_;
};

}  // namespace generators
}  // namespace ovrak
