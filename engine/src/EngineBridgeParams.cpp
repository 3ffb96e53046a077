// Parameters between the tree and the hosts: changed tree values pushed into
// the loaded hosts each frame, trigger pulses, the outgoing generators of
// switching slots kept on their bound values, and values the hosts changed
// themselves reported back for the application to adopt.
#include <cmath>
#include <vector>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/ParamDescriptions.h"

namespace ovrak::engine {

namespace {

constexpr int kTextKind = int(PropType::Text);

bool hasBinds(const Property& p) {
  std::uint32_t any = 0;
  for (PathId id : p.binds) any |= id.value;
  return any != 0;
}

// A node's property with `key`: the one at `position` when it has that key, else by key.
template <class Node>
auto propAt(Node* node, std::size_t position, KeyId key) -> decltype(node->prop(key)) {
  if (!node) return nullptr;
  if (position < node->props.size() && node->props[position].first == key) return &node->props[position].second;
  return node->prop(key);
}

bool switching(const SlotPair& pair) { return pair.fadeState != 0 && pair.standby().hasPendingReady(); }

const Path& workbenchParamsForPath() {
  static const Path p{keys::workbench(), keys::paramsFor()};
  return p;
}

const Path& workbenchParamsPath() {
  static const Path p{keys::workbench(), keys::params()};
  return p;
}

EngineBridge::ParamWatch slotWatch(EngineBridge& b, int slot, GeneratorHost* host) {
  EngineBridge::SlotRecord& rec = b.slotRecords[std::size_t(slot)];
  EngineBridge::ParamWatch w;
  w.host = host;
  w.id = &rec.id;
  w.paramsForPath = schema::paramsForPath(slot);
  w.paramsPath = schema::generatorParamsPath(slot);
  w.forceParams = &rec.forceParams;
  w.mirror = &b.paramMirror[std::size_t(slot)];
  w.mirrorOwner = &b.mirrorOwner[std::size_t(slot)];
  return w;
}

EngineBridge::ParamWatch effectWatch(EngineBridge::EffectRecord& rec, GeneratorHost* host) {
  EngineBridge::ParamWatch w;
  w.host = host;
  w.id = &rec.id;
  w.paramsForPath = rec.paramsForPath;
  w.paramsPath = rec.paramsPath;
  w.forceParams = &rec.forceParams;
  w.mirror = &rec.mirror;
  w.mirrorOwner = &rec.mirrorOwner;
  return w;
}

bool paramDiffers(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

bool sameOptions(const std::shared_ptr<std::vector<std::string>>& a,
                 const std::shared_ptr<std::vector<std::string>>& b) {
  return a == b || schema::optionList(a) == schema::optionList(b);
}

Path childPath(PathView base, KeyId key) {
  Path p(base.begin(), base.end());
  p.push_back(Seg(key));
  return p;
}

}  // namespace

int GeneratorHost::parameterIndex(int position, KeyId key, int kind) const {
  const std::vector<ParameterInfo>& params = parameters();
  int found = -1;
  if (position >= 0 && position < int(params.size()) && params[std::size_t(position)].key == key) {
    found = position;
  } else {
    for (std::size_t i = 0; i < params.size(); ++i)
      if (params[i].key == key) {
        found = int(i);
        break;
      }
  }
  if (found < 0) return -1;
  const bool hostText = paramKindOf(unsigned(params[std::size_t(found)].type)) == kTextKind;
  if ((kind == kTextKind) != hostText) return -1;
  return found;
}

TriggerPulses triggerPulses(const Property* previous, const Property& next) {
  TriggerPulses out;
  if (!previous) return out;
  const auto fraction = [](float v) { return v - std::floor(v); };
  const auto held = [&](const Property& p) { return p.gate || fraction(p.fval) >= 0.25f; };
  if (std::floor(next.fval) > std::floor(previous->fval)) {
    out.values[std::size_t(out.count++)] = 1.f;
    if (!held(next)) out.values[std::size_t(out.count++)] = 0.f;
  } else if (!held(*previous) && (fraction(next.fval) >= 0.25f || (!previous->gate && next.gate))) {
    out.values[std::size_t(out.count++)] = 1.f;
  } else if (held(*previous) && !held(next)) {
    out.values[std::size_t(out.count++)] = 0.f;
  }
  return out;
}

void EngineBridge::applyTarget(const ParamWatch& w, StateTree& working) {
  if (!w.host || !w.id || !w.forceParams) return;
  const Property* paramsFor = working.findProp(w.paramsForPath);
  if (!paramsFor || paramsFor->sval != *w.id) return;
  const StateNode* params = working.findNode(w.paramsPath);
  if (!params) return;
  const StateNode* previous = *w.forceParams ? nullptr : previousWorking_.findNode(w.paramsPath);
  StateNode* mirror = w.mirror && w.mirrorOwner && *w.mirrorOwner == *w.id ? w.mirror : nullptr;
  GeneratorHost& host = *w.host;
  for (std::size_t i = 0; i < params->props.size(); ++i) {
    const KeyId key = params->props[i].first;
    const Property& p = params->props[i].second;
    const Property* prev = propAt(previous, i, key);
    const int kind = int(p.type);
    switch (p.type) {
      case PropType::Text: {
        if (prev && prev->sval == p.sval) break;
        const int index = host.parameterIndex(int(i), key, kind);
        if (index >= 0) host.setText(index, p.sval);
        if (Property* m = propAt(mirror, i, key)) m->sval = p.sval;
        break;
      }
      case PropType::Trigger: {
        const TriggerPulses pulses = triggerPulses(prev, p);
        if (pulses.count == 0) break;
        const int index = host.parameterIndex(int(i), key, kind);
        if (index < 0) break;
        for (int n = 0; n < pulses.count; ++n) {
          host.setParameter(index, pulses.values[std::size_t(n)]);
          if (pulses.values[std::size_t(n)] > 0.f) ++triggerFires;
        }
        break;
      }
      default: {
        if (prev && prev->fval == p.fval) break;
        if (!std::isfinite(p.fval)) break;
        const int index = host.parameterIndex(int(i), key, kind);
        if (index >= 0) host.setParameter(index, p.fval);
        if (Property* m = propAt(mirror, i, key)) m->fval = p.fval;
        break;
      }
    }
  }
  *w.forceParams = false;
}

void EngineBridge::applyParameters(StateTree& working, bool forcedOnly) {
  static const Seg kOpenPreset(keys::intern("openPreset"));
  const auto pushSlot = [&](int s, bool present) {
    if (!present) return;
    SlotRecord& rec = slotRecords[std::size_t(s)];
    if (rec.solo || (forcedOnly && !rec.forceParams)) return;
    Source& onAir = pairs[s].onAirSource();
    GeneratorHost* host = onAir.host();
    if (!host || !host->isLoaded()) return;
    PresetPushFlag* preset = nullptr;
    if (!rec.forceParams && onAir.kind() == GeneratorKind::Clip) {
      const Path& path = schema::generatorKeyPath(s, kOpenPreset);
      const Property* now = working.findProp(path);
      const Property* before = previousWorking_.findProp(path);
      if (now && before && now->sval != before->sval) preset = dynamic_cast<PresetPushFlag*>(host);
    }
    if (preset) preset->presetFlag = true;
    applyTarget(slotWatch(*this, s, host), working);
    if (preset) preset->presetFlag = false;
  };
  if (pairs) {
    for (int s = 0; s < 256; ++s) {
      const int layer = s / 2;
      pushSlot(s, occupancy[0][std::size_t(layer / 16)][std::size_t(layer % 16)]);
    }
    for (int d = 0; d < 8; ++d) {
      if (!hasPreview[std::size_t(d)]) continue;
      for (int k = 0; k < 32; ++k) pushSlot(256 + 32 * d + k, occupancy[1][std::size_t(d)][std::size_t(k / 2)]);
    }
  }
  forEachEffect([&](int e, Source& src) {
    GeneratorHost* host = src.host();
    if (!host || !host->isLoaded()) return;
    EffectRecord& rec = effectRecordFor(e);
    if (forcedOnly && !rec.forceParams) return;
    applyTarget(effectWatch(rec, host), working);
  });
  if (workbench.isReady() && (!forcedOnly || workbenchState.forceParams)) {
    ParamWatch w;
    w.host = workbench.host.get();
    w.id = &workbenchState.pluginId;
    w.paramsForPath = workbenchParamsForPath();
    w.paramsPath = workbenchParamsPath();
    w.forceParams = &workbenchState.forceParams;
    w.mirror = &workbenchState.mirror;
    w.mirrorOwner = &workbenchState.mirrorOwner;
    applyTarget(w, working);
  }
}

void EngineBridge::driveOutgoingParameters(StateTree& working) {
  if (!pairs) return;
  const auto drive = [&](int s) {
    SlotRecord& rec = slotRecords[std::size_t(s)];
    SlotPair& pair = pairs[s];
    if (!switching(pair)) {
      if (rec.outgoingValid || !rec.outgoingParams.props.empty()) {
        rec.outgoingParams = StateNode();
        rec.outgoingValid = false;
      }
      return;
    }
    GeneratorHost* host = pair.standby().host();
    if (!rec.outgoingValid || !host || !host->isLoaded()) return;
    std::vector<std::pair<KeyId, Property>>& props = rec.outgoingParams.props;
    for (std::size_t i = 0; i < props.size(); ++i) {
      Property& p = props[i].second;
      if (!hasBinds(p) || p.type == PropType::Text || p.type == PropType::Trigger) continue;
      const BoundValue v = bindResolver.resolve(working, p);
      // A source without a usable value sends nothing; a host never gets a NaN.
      if (!v.resolved || !std::isfinite(v.value) || !paramDiffers(v.value, p.fval)) continue;
      const int index = host->parameterIndex(int(i), props[i].first, int(p.type));
      if (index >= 0) host->setParameter(index, v.value);
      p.fval = v.value;
    }
  };
  for (int s = 0; s < 256; ++s) drive(s);
  for (int d = 0; d < 8; ++d) {
    if (!hasPreview[std::size_t(d)]) continue;
    for (int k = 0; k < 32; ++k) drive(256 + 32 * d + k);
  }
}

void EngineBridge::adoptHostParameters(const ParamWatch& w, const StateTree& published) {
  if (!w.host || !w.id || !w.mirror || !w.mirrorOwner) return;
  const Property* paramsFor = previousWorking_.findProp(w.paramsForPath);
  if (!paramsFor || paramsFor->sval != *w.id) return;
  const StateNode* tree = previousWorking_.findNode(w.paramsPath);
  if (!tree) return;
  if (*w.mirrorOwner != *w.id) {
    *w.mirrorOwner = *w.id;
    *w.mirror = *tree;
  }
  const StateNode* pub = published.findNode(w.paramsPath);
  const std::vector<ParameterInfo>& params = w.host->parameters();
  for (std::size_t i = 0; i < params.size(); ++i) {
    const ParameterInfo& info = params[i];
    const KeyId key = info.key;
    const Property* t = propAt(tree, i, key);
    if (!t) continue;
    const Property* pubProp = propAt(pub, i, key);
    const bool bound = pubProp && hasBinds(*pubProp);
    if (Property* c = propAt(w.mirror, i, key); c && !bound) {
      if (t->type == PropType::Text) {
        if (info.text != c->sval) {
          if (onTextAdopted) onTextAdopted(childPath(w.paramsPath, key), info.text);
          c->sval = info.text;
        }
      } else if (t->type != PropType::Trigger) {
        if (std::isfinite(info.value) && paramDiffers(info.value, c->fval)) {
          if (onValueAdopted) onValueAdopted(childPath(w.paramsPath, key), info.value);
          c->fval = info.value;
        }
      }
    }
    if (t->visible != info.visible || paramDiffers(t->minValue, info.min) || paramDiffers(t->maxValue, info.max) ||
        !sameOptions(t->optionNames, info.options)) {
      if (onMetaAdopted) onMetaAdopted(childPath(w.paramsPath, key), info);
    }
  }
}

void EngineBridge::adoptAllParameters(StateTree& published) {
  const auto adoptSlot = [&](int s, bool present) {
    if (!present || slotRecords[std::size_t(s)].solo) return;
    GeneratorHost* host = pairs[s].onAirSource().host();
    if (!host || !host->isLoaded()) return;
    adoptHostParameters(slotWatch(*this, s, host), published);
  };
  if (pairs) {
    for (int s = 0; s < 256; ++s) {
      const int layer = s / 2;
      adoptSlot(s, occupancy[0][std::size_t(layer / 16)][std::size_t(layer % 16)]);
    }
    for (int d = 0; d < 8; ++d) {
      if (!hasPreview[std::size_t(d)]) continue;
      for (int k = 0; k < 32; ++k) adoptSlot(256 + 32 * d + k, occupancy[1][std::size_t(d)][std::size_t(k / 2)]);
    }
  }
  forEachEffect([&](int e, Source& src) {
    GeneratorHost* host = src.host();
    if (!host || !host->isLoaded()) return;
    adoptHostParameters(effectWatch(effectRecordFor(e), host), published);
  });
}

}  // namespace ovrak::engine
