// Open Fixture Library fixtures: one mode's channel list becomes a pixel
// type, a matrix block makes every cell one pixel of a grid model.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "ovrak/led/Importers.h"

namespace zorp::led {

namespace {

using OflJson = nlohmann::json;

struct OflChannels {
  ChannelList channels;
  std::vector<std::string> names;
};

LayoutChannel oflPad() { return {ChannelRole::Pad, 8, 0, 0, {}}; }
LayoutChannel oflFixed(std::int32_t value) { return {ChannelRole::Fixed, 8, 0, value, {}}; }

std::string oflQuoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string oflText(const OflJson& object, const char* key) {
  return object.is_object() ? object.value(key, std::string()) : std::string();
}

// An integer of the document; a number past the 32-bit range is held at its
// edge, and anything but a number ends the import as unreadable.
std::int32_t oflInt(const OflJson& v) {
  if (!v.is_number()) return v.get<std::int32_t>();
  const double d = v.get<double>();
  if (!(d > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (!(d < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(d);
}

std::optional<ChannelRole> oflColourRole(const std::string& colour) {
  static const std::map<std::string, ChannelRole, std::less<>> kColours = {
      {"Red", ChannelRole::R},          {"Green", ChannelRole::G},       {"Blue", ChannelRole::B},
      {"White", ChannelRole::W},        {"Warm White", ChannelRole::WW}, {"Cold White", ChannelRole::CW},
      {"Amber", ChannelRole::A},        {"UV", ChannelRole::UV},         {"Lime", ChannelRole::L},
      {"Cyan", ChannelRole::C}};
  const auto it = kColours.find(colour);
  if (it == kColours.end()) return std::nullopt;
  return it->second;
}

bool oflLit(ChannelRole r) { return static_cast<int>(r) <= static_cast<int>(ChannelRole::C); }

std::optional<std::int32_t> oflOpenValue(const OflJson& capability) {
  if (!capability.is_object() || oflText(capability, "shutterEffect") != "Open") return std::nullopt;
  const auto range = capability.find("dmxRange");
  if (range != capability.end() && range->is_array() && !range->empty()) return oflInt((*range)[0]);
  return 0;
}

std::string expandPixelKey(std::string_view text, std::string_view key) {
  static constexpr std::string_view kToken = "$pixelKey";
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(kToken, at);
    out += text.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += key;
    at = found + kToken.size();
  }
}

class OflReader {
 public:
  OflReader(const OflJson& fixture, Messages& messages) : fixture_(fixture), messages_(messages) {
    if (const auto it = fixture.find("availableChannels"); it != fixture.end()) available_ = *it;
    if (const auto it = fixture.find("templateChannels"); it != fixture.end()) templates_ = *it;
    for (const OflJson* group : {&available_, &templates_}) {
      if (!group->is_object()) continue;
      for (const auto& [key, definition] : group->items()) {
        if (!definition.is_object()) continue;
        const auto aliases = definition.find("fineChannelAliases");
        if (aliases == definition.end() || !aliases->is_array()) continue;
        for (const OflJson& alias : *aliases)
          if (alias.is_string()) fine_[alias.get<std::string>()] = key;
      }
    }
  }

  const OflJson* find(const std::string& key, const std::string& templateKey) const {
    if (available_.is_object())
      if (const auto it = available_.find(key); it != available_.end()) return &*it;
    if (templates_.is_object()) {
      if (!templateKey.empty())
        if (const auto it = templates_.find(templateKey); it != templates_.end()) return &*it;
      if (const auto it = templates_.find(key); it != templates_.end()) return &*it;
    }
    return nullptr;
  }

  const std::string* coarseOf(const std::string& key) const {
    const auto it = fine_.find(key);
    return it == fine_.end() ? nullptr : &it->second;
  }

  // Merges a fine channel into the coarse one just before it.
  static bool mergeFine(OflChannels& list, const std::string& coarse, const std::string& key) {
    if (list.names.empty() || list.names.back() != coarse || list.channels.back().bits != 8) return false;
    list.channels.back().bits = 16;
    list.names.back() = key;
    return true;
  }

  void add(OflChannels& list, const std::string& key, const OflJson& definition) {
    if (const std::string* coarse = coarseOf(key)) {
      if (mergeFine(list, *coarse, key)) return;
      messages_.push_back("ofl channel " + oflQuoted(key) + ": a fine channel apart from its coarse one, padded");
      list.channels.push_back(oflPad());
    } else {
      list.channels.push_back(channel(key, definition));
    }
    list.names.push_back(key);
  }

  LayoutChannel channel(const std::string& key, const OflJson& definition) {
    std::int32_t defaultValue = 0;
    if (definition.is_object())
      if (const auto it = definition.find("defaultValue"); it != definition.end()) defaultValue = oflInt(*it);
    LayoutChannel out = oflFixed(defaultValue);
    const OflJson* capability = nullptr;
    if (definition.is_object()) {
      if (const auto it = definition.find("capability"); it != definition.end()) {
        capability = &*it;
      } else if (const auto list = definition.find("capabilities");
                 list != definition.end() && list->is_array() && !list->empty()) {
        capability = &(*list)[0];
      }
    }
    if (!capability || !capability->is_object()) {
      messages_.push_back("ofl channel " + oflQuoted(key) + ": no capability, sent as its default");
      return out;
    }
    const std::string type = oflText(*capability, "type");
    if (type == "ColorIntensity") {
      const std::string colour = oflText(*capability, "color");
      if (const auto role = oflColourRole(colour)) return {*role, 8, 0, 0, {}};
      messages_.push_back("ofl channel " + oflQuoted(key) + ": colour " + oflQuoted(colour) + " has no role, padded");
      return oflPad();
    }
    if (type == "Intensity") return {ChannelRole::Dim, 8, 0, 0, {}};
    if (type == "NoFunction") return oflPad();
    if (type == "ShutterStrobe") {
      out.role = ChannelRole::Strobe;
      std::optional<std::int32_t> open;
      if (const auto list = definition.find("capabilities"); list != definition.end() && list->is_array()) {
        for (const OflJson& c : *list)
          if ((open = oflOpenValue(c))) break;
      } else {
        open = oflOpenValue(*capability);
      }
      if (open) out.fixed = *open;
    }
    return out;
  }

  // The matrix's pixel keys in matrix order; false when there are too many.
  bool pixelKeys(std::vector<std::string>& keys) {
    const auto matrix = fixture_.find("matrix");
    if (matrix == fixture_.end() || !matrix->is_object()) return true;
    if (const auto pk = matrix->find("pixelKeys"); pk != matrix->end()) {
      if (pk->is_array())
        for (const OflJson& layer : *pk)
          if (layer.is_array())
            for (const OflJson& row : layer)
              if (row.is_array())
                for (const OflJson& cell : row)
                  if (cell.is_string()) keys.push_back(cell.get<std::string>());
      return keys.size() <= std::size_t(kMaxOflPixels);
    }
    const auto count = matrix->find("pixelCount");
    if (count == matrix->end() || !count->is_array() || count->size() != 3) return true;
    double d[3] = {};
    for (int k = 0; k < 3; ++k) {
      if (!(*count)[k].is_number()) return true;
      d[k] = (*count)[k].get<double>();
    }
    if (!(d[0] >= 0 && d[1] >= 0 && d[2] >= 0)) return true;
    // Counted before any key is made, so an absurd matrix costs nothing.
    if (d[0] > kMaxOflPixels || d[1] > kMaxOflPixels || d[2] > kMaxOflPixels) return false;
    const long long x = static_cast<long long>(d[0]), y = static_cast<long long>(d[1]), z = static_cast<long long>(d[2]);
    if (x * y * z > kMaxOflPixels) return false;
    const bool several = (x > 1) + (y > 1) + (z > 1) > 1;
    for (long long k = 1; k <= z; ++k)
      for (long long j = 1; j <= y; ++j)
        for (long long i = 1; i <= x; ++i)
          keys.push_back(several ? "(" + std::to_string(i) + ", " + std::to_string(j) + ", " + std::to_string(k) + ")"
                                 : std::to_string(x > 1 ? i : y > 1 ? j : k));
    return true;
  }

 private:
  const OflJson& fixture_;
  Messages& messages_;
  OflJson available_ = OflJson::object(), templates_ = OflJson::object();
  std::map<std::string, std::string, std::less<>> fine_;
};

std::optional<OflImport> oflImport(const OflJson& fixture, std::string_view modeName, Messages& messages) {
  const auto modes = fixture.is_object() ? fixture.find("modes") : OflJson::const_iterator();
  if (!fixture.is_object() || modes == fixture.end() || !modes->is_array() || modes->empty()) {
    messages.push_back("not an Open Fixture Library file (no modes)");
    return std::nullopt;
  }
  const OflJson* mode = nullptr;
  if (modeName.empty()) {
    mode = &(*modes)[0];
  } else {
    for (const char* key : {"name", "shortName"}) {
      for (const OflJson& m : *modes)
        if (m.value(key, std::string()) == modeName) {
          mode = &m;
          break;
        }
      if (mode) break;
    }
    if (!mode) {
      messages.push_back("ofl: no mode " + oflQuoted(modeName));
      return std::nullopt;
    }
  }
  OflReader reader(fixture, messages);
  OflImport out;
  out.name = fixture.value("name", std::string("OFL fixture"));
  out.modeName = mode->value("name", std::string());
  out.pixelType.name = out.name + " (" + out.modeName + ")";
  out.pixelType.gammaDefault = 1.f;

  std::vector<std::string> matrixKeys;
  if (!reader.pixelKeys(matrixKeys)) {
    messages.push_back("ofl: a matrix of more than " + std::to_string(kMaxOflPixels) + " pixels");
    return std::nullopt;
  }
  OflChannels before, cell, after;
  bool sawMatrix = false;
  const auto channels = mode->find("channels");
  if (channels != mode->end() && channels->is_array()) {
    for (const OflJson& entry : *channels) {
      OflChannels& list = sawMatrix ? after : before;
      if (entry.is_null()) {
        list.channels.push_back(oflPad());
        list.names.emplace_back();
      } else if (entry.is_string()) {
        const std::string key = entry.get<std::string>();
        const OflJson* definition = reader.find(key, {});
        if (!definition && !reader.coarseOf(key)) {
          messages.push_back("ofl: mode channel " + oflQuoted(key) + " is not defined, padded");
          list.channels.push_back(oflPad());
          list.names.push_back(key);
        } else {
          static const OflJson kNone;
          reader.add(list, key, definition ? *definition : kNone);
        }
      } else if (entry.is_object() && entry.value("insert", std::string()) == "matrixChannels") {
        if (sawMatrix) {
          messages.push_back("ofl: more than one matrix block in mode " + oflQuoted(out.modeName));
          return std::nullopt;
        }
        sawMatrix = true;
        if (entry.value("channelOrder", std::string("perPixel")) != "perPixel") {
          messages.push_back("ofl: mode " + oflQuoted(out.modeName) +
                             " orders its matrix per channel, which is not a cell layout");
          return std::nullopt;
        }
        std::vector<std::string> keys;
        const auto repeat = entry.find("repeatFor");
        if (repeat != entry.end() && repeat->is_array()) {
          for (const OflJson& k : *repeat)
            if (k.is_string()) keys.push_back(k.get<std::string>());
          if (keys.size() > std::size_t(kMaxOflPixels)) {
            messages.push_back("ofl: a matrix of more than " + std::to_string(kMaxOflPixels) + " pixels");
            return std::nullopt;
          }
        } else {
          keys = matrixKeys;
          if (repeat != entry.end() && repeat->is_string() && repeat->get<std::string>() == "eachPixelABC")
            std::sort(keys.begin(), keys.end());
        }
        if (keys.empty()) {
          messages.push_back("ofl: a matrix block with no pixels");
          return std::nullopt;
        }
        out.pixelCount = static_cast<std::int32_t>(keys.size());
        const auto templ = entry.find("templateChannels");
        if (templ != entry.end() && templ->is_array()) {
          for (const OflJson& t : *templ) {
            const std::string name = t.get<std::string>();
            if (const std::string* coarse = reader.coarseOf(name); coarse && OflReader::mergeFine(cell, *coarse, name))
              continue;
            if (const OflJson* definition = reader.find(expandPixelKey(name, keys.front()), name)) {
              cell.channels.push_back(reader.channel(name, *definition));
            } else {
              messages.push_back("ofl: template channel " + oflQuoted(name) + " is not defined, padded");
              cell.channels.push_back(oflPad());
            }
            cell.names.push_back(name);
          }
        }
      } else {
        messages.push_back("ofl: an unreadable mode channel entry");
      }
    }
  }
  if (sawMatrix) {
    out.pixelType.layout = std::move(cell.channels);
    out.pixelType.header = std::move(before.channels);
    out.pixelType.footer = std::move(after.channels);
  } else {
    out.pixelCount = 1;
    out.pixelType.layout = std::move(before.channels);
  }
  ChannelList& layout = out.pixelType.layout;
  if (layout.empty()) {
    messages.push_back("ofl: mode " + oflQuoted(out.modeName) + " has no channels");
    return std::nullopt;
  }
  if (std::any_of(layout.begin(), layout.end(), [](const LayoutChannel& c) { return c.role == ChannelRole::W; }))
    out.pixelType.white.mode = 1;

  static const OflJson kEmpty = OflJson::object();
  const auto physicalIt = fixture.find("physical");
  const OflJson& physical = physicalIt != fixture.end() ? *physicalIt : kEmpty;
  const double watts = physical.is_object() ? physical.value("power", 0.0) : 0.0;
  const auto lit = std::count_if(layout.begin(), layout.end(), [](const LayoutChannel& c) { return oflLit(c.role); });
  out.pixelType.power.volts = 230.f;
  out.pixelType.power.mAPerChannel.clear();
  for (const LayoutChannel& c : layout)
    out.pixelType.power.mAPerChannel.push_back(
        oflLit(c.role) && lit > 0 && watts > 0
            ? static_cast<float>(std::min(watts / (double(lit) * out.pixelCount) / 230.0 * 1000.0, 1e9))
            : 0.f);

  Model& model = out.model;
  model.name = out.pixelType.name;
  model.kind = 1;
  model.grid.w = out.pixelCount;
  model.grid.h = 1;
  model.grid.wiring = GridWiring{0, true, false, false};
  model.spacing = 0.1;
  if (physical.is_object()) {
    const auto dims = physical.find("dimensions");
    if (dims != physical.end() && dims->is_array() && !dims->empty() && (*dims)[0].is_number()) {
      const double width = (*dims)[0].get<double>();
      if (width > 0 && std::isfinite(width)) model.spacing = width / 1000.0 / out.pixelCount;
    }
  }
  model.pixelType = out.pixelType.name;
  return out;
}

}  // namespace

std::optional<OflImport> importOpenFixtureLibrary(const nlohmann::json& fixture, std::string_view mode,
                                                  Messages& messages) {
  try {
    return oflImport(fixture, mode, messages);
  } catch (const nlohmann::json::exception& e) {
    messages.push_back(std::string("ofl: unreadable: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace zorp::led
