// The shared part of every protocol: its tree section, records, ids and the
// common commands. Application thread only.
#include "ovrak/protocols/ProtocolBase.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "TreeFields.h"

namespace ovrak::protocols {
namespace {

Path kindPath(const ProtocolDescriptor& d) { return Path{Seg(keys::intern("protocols")), Seg(d.key)}; }

const std::vector<std::string>& feedbackModeNames() {
  static const std::vector<std::string> names{"Animate", "Freeze"};
  return names;
}

// The number of a map or send id ("m12" -> 12) as std::stoi reads the
// remainder; -1 when the id is not of that letter or carries no number.
int idNumber(const std::string& id, char letter) {
  if (id.size() < 2 || id[0] != letter) return -1;
  try {
    return std::stoi(id.substr(1));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

ProtocolBase::ProtocolBase(ProtocolHost& h, const ProtocolDescriptor& d)
    : host(&h),
      tree(&h.tree()),
      descriptor(d),
      name_(keys::nameOf(d.key)),
      mapsPath(under(kindPath(d), "maps")),
      endpointsSection(under(kindPath(d), "endpoints")),
      store(*this),
      setList(under(kindPath(d), "sets"), false),
      commands(under(kindPath(d), "commands"), &ProtocolBase::describeCommon) {}

ProtocolBase::~ProtocolBase() = default;

const Path& ProtocolBase::sectionPath(const char* section) const {
  auto it = sections_.find(std::string_view(section));
  if (it == sections_.end()) it = sections_.emplace(section, under(kindPath(descriptor), section)).first;
  return it->second;
}

void ProtocolBase::describeCommonTree(StateTree& tree, const ProtocolDescriptor& d) {
  const Path base = kindPath(d);
  {
    Property& enabled = tree.ensureProp(under(base, "enabled"), PropType::Bool);
    enabled.bindable = false;
    enabled.fval = d.enabledByDefault ? 1.f : 0.f;
    Property& active = tree.ensureProp(under(base, "activeSet"), PropType::Text);
    active.bindable = false;
    active.sval.clear();
  }
  tree.ensureNode(under(base, "endpoints"));
  tree.ensureNode(under(base, "maps"));
  if (d.hasSends) tree.ensureNode(under(base, "sends"));
  SetListReadout::declare(tree, under(base, "sets"));
  CommandSet<ProtocolBase> common(under(base, "commands"), &ProtocolBase::describeCommon);
  common.declare(tree);
}

void ProtocolBase::describeCommon(CommandSet<ProtocolBase>& s) {
  const TextArg setName = s.addTextArg("setName");
  const TextArg mapId = s.addTextArg("mapId");
  const TextArg endpointSlug = s.addTextArg("endpointSlug");
  const TextArg mapEndpoint = s.addTextArg("mapEndpoint");
  const TextArg setSlug = s.addTextArg("setSlug");
  const TextArg setPath = s.addTextArg("setPath");
  const IntArg setPosition = s.addIntArg("setPosition", 0, 9999, 0);
  const TextArg createdSet = s.addTextArg("createdSet");
  // "setSlug" is cleared as it is taken, so a second fire does nothing.
  auto take = [setSlug](ProtocolBase& p) {
    std::string slug = setSlug.get(*p.tree);
    if (!slug.empty()) setSlug.set(*p.tree, "");
    return slug;
  };

  s.add("setSwitch", [setName](ProtocolBase& p) {
    p.store.activate(*p.tree, setName.get(*p.tree));
    p.publishSetList(true);
  });
  s.add("setNew", [setName](ProtocolBase& p) {
    std::string n = setName.get(*p.tree);
    p.store.switchToNewSet(*p.tree, n.empty() ? p.store.newSetName() : n);
    p.publishSetList(true);
  });
  s.add("setRename", [take, setName](ProtocolBase& p) {
    const std::string slug = take(p);
    if (!slug.empty()) p.store.renameSet(*p.tree, slug, setName.get(*p.tree));
    p.publishSetList(true);
  });
  s.add("setDelete", [take](ProtocolBase& p) {
    const std::string slug = take(p);
    if (!slug.empty()) p.store.deleteSet(*p.tree, slug);
    p.publishSetList(true);
  });
  s.add("setDuplicate", [take, createdSet](ProtocolBase& p) {
    const std::string slug = take(p);
    createdSet.set(*p.tree, slug.empty() ? std::string() : p.store.duplicateSet(*p.tree, slug));
    p.publishSetList(true);
  });
  s.add("setImport", [setPath, createdSet](ProtocolBase& p) {
    const NamedSetStore::FileOutcome outcome = p.store.importSet(setPath.get(*p.tree));
    SetListReadout::report(p.setList.base, *p.tree, outcome.ok, outcome.message, outcome.slug);
    createdSet.set(*p.tree, outcome.ok ? outcome.slug : std::string());
    p.publishSetList(true);
  });
  s.add("setExport", [take, setPath](ProtocolBase& p) {
    const std::string target = setPath.get(*p.tree);
    const NamedSetStore::FileOutcome outcome = p.store.exportSet(*p.tree, take(p), target);
    SetListReadout::report(p.setList.base, *p.tree, outcome.ok, outcome.message, {});
  });
  s.add("setMove", [take, setPosition](ProtocolBase& p) {
    std::string slug = take(p);
    if (slug.empty()) slug = p.store.activeSlug;
    p.publishSetList(true);
    p.setList.moveTo(*p.tree, slug, setPosition.get(*p.tree));
  });
  s.add("setResetOrder", [](ProtocolBase& p) { p.setList.resetOrder(*p.tree); });
  s.add("mapAdd", [mapId, mapEndpoint](ProtocolBase& p) {
    const std::string id = p.newMap("New mapping");
    const std::string e = mapEndpoint.get(*p.tree);
    if (!e.empty()) {
      const Path endpoint = under(under(p.mapsPath, id), "endpoint");
      if (p.descriptor.numberedEndpoints) p.tree->setFloat(endpoint, static_cast<float>(p.endpointOrdinal(e, true)));
      else p.tree->setText(endpoint, e);
      mapEndpoint.set(*p.tree, "");
    }
    mapId.set(*p.tree, id);
  });
  s.add("mapRemove", [mapId](ProtocolBase& p) { p.removeMap(mapId.get(*p.tree)); });
  s.add("mapClaim", [mapId](ProtocolBase& p) {
    if (const std::string id = mapId.get(*p.tree); !id.empty()) p.claimInput(id);
  });
  s.add("learnMap", [mapId](ProtocolBase& p) {
    const std::string id = mapId.get(*p.tree);
    const auto key = id.empty() ? std::nullopt : keys::find(id);
    const StateNode* maps = p.tree->findNode(p.mapsPath);
    if (key && maps && maps->child(*key) && p.set) p.set->learnMap(p, id);
  });
  s.add("reveal", [](ProtocolBase& p) { p.host->revealFolder(p.store.path); });
  s.add("endpointRemove", [endpointSlug](ProtocolBase& p) { p.removeEndpoint(endpointSlug.get(*p.tree)); });
}

void ProtocolBase::start(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  store.open(*tree);
  if (StateNode* endpoints = tree->findNode(endpointsSection)) {
    for (auto& [key, node] : endpoints->children) {
      declareEndpointFields(node, false);
      field(node, "present", PropType::Bool).fval = 0.f;
    }
  }
  publishSetList(true);
}

void ProtocolBase::tick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
}

void ProtocolBase::feedbackTick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
}

void ProtocolBase::attachCommands(StateTree& t, CommandRegistry& registry) {
  if (!commands.published()) commands.publish(t, &registry);
}

void ProtocolBase::runCommands(ProtocolCtx& ctx, CommandRegistry& registry) {
  set = ctx.set;
  now = host->now();
  commands.run(*tree, &registry, *this);
  publishSetList(false);
}

void ProtocolBase::attachStores(StoreHub& hub) {
  hub.add(store, name_);
  hub.addOwnedPath(under(sectionPath("sets"), "list"));
  hub.rules.set(kindPath(descriptor), 1);
  hub.rules.set(sectionPath("activeSet"), 0);
  hub.dropSnapshot();
}

void ProtocolBase::targetUnbound(const std::vector<Seg>& target, int bindClass, bool classGiven) {
  if (!classGiven || bindClass == descriptor.bindClass) store.noteUnbound(paths::toText(target));
}

void ProtocolBase::fillUiModel(ProtocolUiModel& model, double) {
  // Assignments reuse the record's storage: a refilled record allocates only for what grew.
  if (model.sets != setList.list) model.sets = setList.list;
  model.activeSetSlug = store.activeSlug;
  model.activeSetName = store.activeName;
  model.monitor = monitor;
}

void ProtocolBase::publishSetList(bool force) { setList.publishFromStore(*tree, store.setCatalog(), {}, force); }

const std::vector<Seg>& ProtocolBase::sendKeys() const {
  static const std::vector<Seg> none;
  return none;
}

bool ProtocolBase::isEnabled() const {
  const Property* p = tree->findProp(sectionPath("enabled"));
  return p ? p->fval >= 0.5f : descriptor.enabledByDefault;
}

void ProtocolBase::declareEndpointFields(StateNode& endpoint, bool created) {
  field(endpoint, "name", PropType::Text);
  field(endpoint, "enabled", PropType::Bool);
  field(endpoint, "present", PropType::Bool).transient = true;
  if (descriptor.numberedEndpoints) ranged(endpoint, "ordinal", PropType::Int, 0.f, 8.f);
  describeEndpointFields(endpoint, created);
}

bool ProtocolBase::ensureEndpoint(const std::string& slug) {
  NodeEditScope scope(*tree, under(endpointsSection, slug));
  StateNode& endpoint = scope.node();
  const bool created = !findField(endpoint, "name");
  declareEndpointFields(endpoint, created);
  scope.changed = created;
  return created;
}

void ProtocolBase::noteInput(const std::string& mapId, float value) {
  if (!descriptor.hasFeedback) return;
  FeedbackMemo& memo = feedbackMemo[mapId];
  memo.lastInput = value;
  memo.lastInputTime = now;
  memo.inputSeen = true;
}

MapRange readMapRange(const StateNode& map) {
  MapRange r;
  if (const Property* p = findField(map, "inMin")) r.inMin = p->fval;
  if (const Property* p = findField(map, "inMax")) r.inMax = p->fval;
  if (const Property* p = findField(map, "outMin")) r.outMin = p->fval;
  if (const Property* p = findField(map, "outMax")) r.outMax = p->fval;
  if (const Property* p = findField(map, "invert")) r.invert = p->fval >= 0.5f;
  return r;
}

void ProtocolBase::declareMapFields(StateNode& map) {
  Property& mapName = field(map, "name", PropType::Text);
  if (mapName.sval.empty()) mapName.sval = "New mapping";
  if (descriptor.numberedEndpoints) ranged(map, "endpoint", PropType::Int, 0.f, 8.f);
  else field(map, "endpoint", PropType::Text);
  describeMapFields(map);
  Property& mode = field(map, "mode", PropType::Option);
  mode.optionNames = std::make_shared<std::vector<std::string>>(modeNames());
  field(map, "inMin", PropType::Float);
  Property& inMax = field(map, "inMax", PropType::Float);
  if (inMax.fval == 0.f) inMax.fval = 1.f;
  field(map, "outMin", PropType::Float);
  Property& outMax = field(map, "outMax", PropType::Float);
  if (outMax.fval == 0.f) outMax.fval = 1.f;
  field(map, "invert", PropType::Bool);
  describeMapExtras(map);
  if (descriptor.hasFeedback) {
    Property& feedback = field(map, "feedbackMode", PropType::Option);
    feedback.optionNames = std::make_shared<std::vector<std::string>>(feedbackModeNames());
    field(map, "lights", PropType::Text);
  }
  field(map, "target", PropType::Text).pathRef = true;
  const KeyId outKey = keys::intern("out");
  if (!map.prop(outKey)) {
    Property& out = map.addProp(outKey, PropType::Float);
    out.signal = true;
    out.transient = true;
    out.bindable = false;
  }
  field(map, "missing", PropType::Text).transient = true;
}

void ProtocolBase::declareSendFields(StateNode& send) {
  field(send, "enabled", PropType::Bool);
  field(send, "path", PropType::Text).pathRef = true;
  describeSendFields(send);
}

int ProtocolBase::endpointOrdinal(const std::string& slug, bool assign) {
  StateNode* endpoints = tree->findNode(endpointsSection);
  const auto key = keys::find(slug);
  StateNode* endpoint = endpoints && key ? endpoints->child(*key) : nullptr;
  const KeyId ordinalKey = keys::intern("ordinal");
  Property* ordinal = endpoint ? endpoint->prop(ordinalKey) : nullptr;
  if (ordinal && ordinal->fval >= 0.5f) return rounded(ordinal->fval);
  if (!assign || !ordinal) return 0;
  bool taken[9] = {};
  for (const auto& [k, node] : endpoints->children) {
    const Property* o = node.prop(ordinalKey);
    const int n = o ? rounded(o->fval) : 0;
    if (n >= 1 && n <= 8) taken[n] = true;
  }
  for (int n = 1; n <= 8; ++n) {
    if (taken[n]) continue;
    Path p = endpointsSection;
    p.push_back(Seg(*key));
    p.push_back(Seg(ordinalKey));
    tree->setFloat(p, static_cast<float>(n));
    return n;
  }
  return 0;
}

std::string ProtocolBase::endpointForOrdinal(int n) const {
  std::string slug;
  endpointForOrdinalInto(n, slug);
  return slug;
}

void ProtocolBase::endpointForOrdinalInto(int n, std::string& slug) const {
  slug.clear();
  const StateNode* endpoints = n > 0 ? tree->findNode(endpointsSection) : nullptr;
  if (!endpoints) return;
  for (const auto& [key, node] : endpoints->children) {
    if (findField(node, "ordinal") && intField(node, "ordinal") == n) {
      slug.assign(keys::nameOf(key));
      return;
    }
  }
}

std::string ProtocolBase::newSend() {
  const Path sends = sectionPath("sends");
  const std::string id = newMapId(*tree, sends, 's');
  NodeEditScope scope(*tree, under(sends, id));
  scope.changed = true;
  declareSendFields(scope.node());
  return id;
}

void ProtocolBase::removeSend(const std::string& sendId) {
  const Path sends = sectionPath("sends");
  StateNode* node = tree->findNode(sends);
  const auto key = keys::find(sendId);
  if (!node || !key || !node->child(*key)) return;
  {
    NodeEditScope scope(*tree, sends);
    scope.changed = true;
    const Seg seg(*key);
    scope.node().removeKey(PathView(&seg, 1));
  }
  sendRemoved(sendId);
}

bool ProtocolBase::takeSelectionChange() {
  const std::int64_t stamp = host->selectionSignature();
  const bool changed = stamp != lastSelectionStamp;
  lastSelectionStamp = stamp;
  return changed;
}

const Property* ProtocolBase::padState(const StateTree& tree, std::optional<Path>& target) {
  const Property* trigger = target && !target->empty() ? tree.findProp(*target) : nullptr;
  if (!trigger || trigger->type != PropType::Trigger) return nullptr;
  static const KeyId stateKey = keys::intern("state");
  target->back() = Seg(stateKey);
  const Property* state = tree.findProp(*target);
  return state && state->type == PropType::Int ? state : nullptr;
}

const Property* ProtocolBase::mapPadState(const TextTargetMap& entry) {
  const Property* trigger = entry.target ? tree->findProp(*entry.target) : nullptr;
  const Property* state =
      entry.state && trigger && trigger->type == PropType::Trigger ? tree->findProp(*entry.state) : nullptr;
  if (state && state->type == PropType::Int) return state;
  forgetLight(lights, entry.id);
  return nullptr;
}

FeedbackMemo* ProtocolBase::feedbackDue(const std::string& mapId, const StateNode& map, PathView target, float value,
                                        bool resendAll) {
  const bool driven = host->isDriven(target);
  FeedbackMemo& memo = feedbackMemo[mapId];
  const bool release = memo.driven && !driven;
  memo.driven = driven;
  if (intField(map, "feedbackMode") == 1 && driven && !resendAll) return nullptr;
  if (resendAll || release) return &memo;
  const bool paced = std::abs(value - memo.lastInput) >= kFeedbackThreshold &&
                     now - memo.lastInputTime >= kFeedbackInputHold &&
                     (!memo.sent || std::abs(value - memo.lastSent) >= kFeedbackThreshold) &&
                     now - memo.lastSentTime >= kFeedbackInterval;
  return paced ? &memo : nullptr;
}

void ProtocolBase::feedbackSent(FeedbackMemo& memo, float value) const {
  memo.sent = true;
  memo.lastSent = value;
  memo.lastSentTime = now;
}

const std::vector<TextTargetMap>& ProtocolBase::textTargetMaps(const StateNode& maps) {
  const auto cls = static_cast<BindClass>(descriptor.bindClass);
  if (maps.version == textTargetsVersion_ && !tree->bindsMoved(textTargetsShape_, cls)) return textTargets_;
  textTargets_.clear();
  for (std::size_t i = 0; i < maps.children.size(); ++i) {
    const auto& [key, map] = maps.children[i];
    const std::string_view targetText = textField(map, "target");
    std::optional<Path> target = targetText.empty() ? std::nullopt : paths::find(targetText);
    std::optional<Path> probe = target;
    const bool light = target && padState(*tree, probe);
    if (!light) forgetLight(lights, keys::nameOf(key));
    if (!targetText.empty())
      textTargets_.push_back({i, key, std::string(keys::nameOf(key)), std::move(target), light,
                              light ? std::move(probe) : std::nullopt});
  }
  textTargetsVersion_ = maps.version;
  textTargetsShape_ = tree->bindMark(cls);
  return textTargets_;
}

const StateNode* ProtocolBase::listedMap(const StateNode& maps, const TextTargetMap& entry) {
  if (entry.index >= maps.children.size() || maps.children[entry.index].first != entry.key) return nullptr;
  return &maps.children[entry.index].second;
}

std::vector<Seg> ProtocolBase::endpointFieldKeys() const {
  std::vector<Seg> k{Seg(keys::intern("name")), Seg(keys::intern("enabled"))};
  if (descriptor.numberedEndpoints) k.push_back(Seg(keys::intern("ordinal")));
  for (Seg s : endpointKeys()) k.push_back(s);
  return k;
}

std::vector<Seg> ProtocolBase::mapFieldKeys() const {
  std::vector<Seg> k{Seg(keys::intern("name")), Seg(keys::intern("endpoint"))};
  for (Seg s : mapInputKeys()) k.push_back(s);
  for (const char* n : {"mode", "inMin", "inMax", "outMin", "outMax", "invert"}) k.push_back(Seg(keys::intern(n)));
  if (descriptor.hasFeedback) {
    k.push_back(Seg(keys::intern("feedbackMode")));
    k.push_back(Seg(keys::intern("lights")));
  }
  k.push_back(Seg(keys::intern("target")));
  return k;
}

std::vector<Seg> ProtocolBase::sendFieldKeys() const {
  std::vector<Seg> k{Seg(keys::intern("enabled")), Seg(keys::intern("path"))};
  for (Seg s : sendKeys()) k.push_back(s);
  return k;
}

std::string ProtocolBase::newMapId(const StateTree& tree, const Path& maps, char idLetter) {
  int largest = 0;
  if (const StateNode* node = tree.findNode(maps)) {
    for (const auto& [key, child] : node->children) largest = std::max(largest, idNumber(keys::nameOf(key), idLetter));
  }
  return std::string(1, idLetter) + std::to_string(largest + 1);
}

std::string ProtocolBase::newMap(const std::string& mapName) {
  const std::string id = newMapId(*tree, mapsPath, descriptor.idLetter);
  NodeEditScope scope(*tree, under(mapsPath, id));
  scope.changed = true;
  StateNode& map = scope.node();
  declareMapFields(map);
  field(map, "name", PropType::Text).sval = mapName;
  return id;
}

}  // namespace ovrak::protocols
