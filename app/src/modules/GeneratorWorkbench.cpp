#include "GeneratorWorkbench.h"

#include <iostream>
#include <sstream>
#include <unordered_map>

#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/app/GeneratorRegistry.h"
#include "ovrak/engine/ParamDescriptions.h"
#include "ovrak/generators/GeneratorWorker.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::generators {
namespace {

struct BenchPaths {
  Path pluginId = paths::parse("workbench/pluginId");
  Path error = paths::parse("workbench/error");
  Path compileOk = paths::parse("workbench/compile/ok");
  Path compileLog = paths::parse("workbench/compile/log");
  Path compileSerial = paths::parse("workbench/compile/serial");
};

const BenchPaths& bp() {
  static const BenchPaths p;
  return p;
}

std::string benchText(const StateTree& tree, const Path& path) {
  const Property* p = tree.findProp(path);
  return p ? p->sval : std::string();
}

void benchPutText(StateTree& tree, const Path& path, const std::string& text) {
  const Property* p = tree.findProp(path);
  if (p && p->sval != text) tree.setText(path, text);
}

void benchBump(StateTree& tree, const Path& path) {
  if (const Property* p = tree.findProp(path)) tree.setFloat(path, p->fval + 1.f);
}

bool benchIsPath(const std::string& t) { return t.find_first_of("/\\") != std::string::npos; }

}  // namespace

std::string parameterSignature(const std::vector<ParameterInfo>& params) {
  std::ostringstream out;
  for (const ParameterInfo& p : params)
    out << p.name << '|' << unsigned(p.type) << '|' << p.label << '|' << p.min << '|' << p.max << '|'
        << p.defaultValue << '|' << p.group << '|' << (p.options ? p.options->size() : 0) << '\n';
  return out.str();
}

void Workbench::sync(StateTree& tree) {
  const std::string plugin = benchText(tree, schema::workbenchPluginPath());
  if (!lastPlugin_ || *lastPlugin_ != plugin) {
    lastPlugin_ = plugin;
    if (plugin.empty())
      close(tree);
    else
      open(tree, plugin);
  }
  if (lookupFailed_ && retryLookup) openByName(tree);
  retryLookup = false;
  const std::string input = benchText(tree, schema::workbenchInputPath());
  if (!lastInput_ || *lastInput_ != input) {
    lastInput_ = input;
    inputError_ = input.rfind("output:", 0) == 0
                      ? "An output cannot be the workbench's input yet \xE2\x80\x94 pick a deck or a layer"
                      : std::string();
    publishStatus(tree);
  }
}

void Workbench::setExchange(std::shared_ptr<const IsfInfo> record) {
  if (registry_) registry_->shaders.setState(std::move(record));
}

void Workbench::open(StateTree& tree, const std::string& target) {
  target_ = target;
  name_ = fileNameOf(target);
  info_.reset();
  pendingText_.reset();
  error_.clear();
  lookupFailed_ = false;
  awaitedSerial_ = 0;
  setExchange(nullptr);
  playing_.reset();
  followsFile_ = false;
  publishStatus(tree);
  if (benchIsPath(target)) {
    awaitedSerial_ = ++serialCounter_;
    WorkbenchRequest r;
    r.serial = awaitedSerial_;
    r.fromFile = true;
    r.path = target;
    worker_.setWorkbenchRequest(std::move(r));
    return;
  }
  openByName(tree);
}

void Workbench::openByName(StateTree& tree) {
  std::shared_ptr<const IsfInfo> found = registry_ ? registry_->shaders.find(name_) : nullptr;
  if (found) {
    lookupFailed_ = false;
    info_ = found;
    error_.clear();
    publishStatus(tree);
    play(tree, found, true);
    std::cout << "Workbench: " << name_ << " opened" << std::endl;
    flushPending(tree);
    return;
  }
  if (!lookupFailed_) {
    error_ = "No listed shader directory holds " + name_;
    publishStatus(tree);
    report(tree, false, name_ + ": error: " + error_);
  }
  lookupFailed_ = true;
}

void Workbench::onLoaded(StateTree& tree, const WorkbenchLoaded& m) {
  if (m.serial != awaitedSerial_ || target_.empty()) return;
  if (!m.fromFile) {
    if (!m.info || !info_ || m.info->fileName != info_->fileName) return;
    play(tree, m.info, false);
    return;
  }
  if (m.path != target_) return;
  if (m.info) {
    info_ = m.info;
    error_.clear();
    publishStatus(tree);
    play(tree, m.info, true);
    std::cout << "Workbench: " << m.path << " opened" << std::endl;
    flushPending(tree);
    return;
  }
  error_ = "No such file: " + m.path;
  publishStatus(tree);
  report(tree, false, name_ + ": error: " + error_);
}

void Workbench::compile(StateTree& tree, const std::string& text, const std::string& vertexText) {
  if (target_.empty()) {
    report(tree, false, "workbench: error: nothing is open in the workbench");
    return;
  }
  if (!info_) {
    pendingText_ = std::make_pair(text, vertexText);
    return;
  }
  awaitedSerial_ = ++serialCounter_;
  WorkbenchRequest r;
  r.serial = awaitedSerial_;
  r.info = info_;
  r.text = text;
  r.vertexText = vertexText;
  worker_.setWorkbenchRequest(std::move(r));
}

void Workbench::flushPending(StateTree& tree) {
  if (!pendingText_) return;
  auto [text, vertex] = std::move(*pendingText_);
  pendingText_.reset();
  compile(tree, text, vertex);
}

void Workbench::close(StateTree& tree) {
  if (!target_.empty()) std::cout << "Workbench: " << name_ << " closed" << std::endl;
  target_.clear();
  name_.clear();
  info_.reset();
  playing_.reset();
  followsFile_ = false;
  lookupFailed_ = false;
  pendingText_.reset();
  awaitedSerial_ = 0;
  setExchange(nullptr);
  paramSignature_.clear();
  rebuildParams(tree, {});
  benchPutText(tree, bp().pluginId, "");
  benchPutText(tree, schema::workbenchParamsForPath(), "");
  error_.clear();
  publishStatus(tree);
  resetMirror();
}

void Workbench::onActivated(StateTree& tree, const WorkbenchActivated& e) {
  if (target_.empty() || e.generator.identifier != "isf:" + name_) return;
  const ActivatedGenerator& g = e.generator;
  mirror_.active = true;
  mirror_.generatorId = g.generatorId;
  mirror_.name = g.name;
  mirror_.identifier = g.identifier;
  mirror_.pluginType = g.pluginType;
  mirror_.minInputs = g.minInputs;
  mirror_.maxInputs = g.maxInputs;
  mirror_.parameters = g.parameters;
  mirror_.error = g.error;
  ++mirror_.version;
  if (e.activation == 0 || parameterSignature(g.parameters) != paramSignature_) rebuildParams(tree, g.parameters);
  benchPutText(tree, bp().pluginId, g.identifier);
  benchPutText(tree, schema::workbenchParamsForPath(), target_);
  error_.clear();
  publishStatus(tree);
}

void Workbench::onDeactivated(StateTree& tree) {
  resetMirror();
  benchPutText(tree, bp().pluginId, "");
}

void Workbench::onFailed(StateTree& tree, const std::string& message) {
  if (target_.empty()) return;
  error_ = message;
  mirror_.error = message;
  ++mirror_.version;
  publishStatus(tree);
  std::cerr << "Workbench error: " << message << std::endl;
}

void Workbench::onCompiled(StateTree& tree, const std::string& shader, bool ok, const std::string& log) {
  if (!target_.empty() && shader == name_) report(tree, ok, log);
}

void Workbench::onShaderChanged(StateTree& tree, const std::string& fileName) {
  if (target_.empty() || benchIsPath(target_) || fileName != name_ || !registry_) return;
  std::shared_ptr<const IsfInfo> found = registry_->shaders.find(fileName);
  if (!found || found == info_) return;
  info_ = found;
  if (followsFile_) play(tree, found, true);
}

void Workbench::publishView(ViewTable& views) {
  if (!published_ || published_->version != mirror_.version) published_ = std::make_shared<const WorkbenchView>(mirror_);
  views.put<WorkbenchView>("workbench", published_);
}

void Workbench::report(StateTree& tree, bool ok, const std::string& text) {
  if (tree.findProp(bp().compileOk)) tree.setFloat(bp().compileOk, ok ? 1.f : 0.f);
  benchPutText(tree, bp().compileLog, text);
  benchBump(tree, bp().compileSerial);
}

void Workbench::publishStatus(StateTree& tree) {
  benchPutText(tree, bp().error, error_.empty() ? inputError_ : error_);
}

void Workbench::play(StateTree& tree, std::shared_ptr<const IsfInfo> record, bool followsFile) {
  playing_ = record;
  followsFile_ = followsFile;
  setExchange(std::move(record));
  benchBump(tree, schema::workbenchGenerationPath());
}

void Workbench::rebuildParams(StateTree& tree, const std::vector<ParameterInfo>& params) {
  StateNode& node = tree.ensureNode(schema::workbenchParamsPath());
  if (params.empty() && node.props.empty() && node.children.empty()) {
    paramSignature_.clear();
    return;
  }
  std::unordered_map<KeyId, Property> kept;
  for (auto& [key, prop] : node.props) kept.emplace(key, std::move(prop));
  node.props.clear();
  node.children.clear();
  for (const ParameterInfo& p : params) {
    Property made = engine::paramSpecOf(p);
    const KeyId key = p.key ? p.key : keys::intern(p.name);
    if (const auto it = kept.find(key); it != kept.end() && it->second.type == made.type) {
      made.fval = it->second.fval;
      made.sval = it->second.sval;
      made.binds = it->second.binds;
      made.bindMin = it->second.bindMin;
      made.bindMax = it->second.bindMax;
      made.bindThreshold = it->second.bindThreshold;
    }
    node.props.emplace_back(key, std::move(made));
  }
  paramSignature_ = parameterSignature(params);
  tree.touch(schema::workbenchParamsPath());
}

void Workbench::resetMirror() {
  const std::uint64_t version = mirror_.version + 1;
  mirror_ = WorkbenchView{};
  mirror_.version = version;
}

}  // namespace ovrak::generators
