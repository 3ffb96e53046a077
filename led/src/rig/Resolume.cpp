// Resolume Advanced Output exports: the XML reader and the conversion of its
// lumiverses and DMX fixtures into rig content. Parameters are elements with
// a "name" attribute and their value in "value" (or their text); a
// lumiverse's and a fixture's own parameters are those of their subtree, up
// to the next lumiverse or fixture inside it.
#include "ovrak/led/Resolume.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include <tinyxml2.h>

#include "ovrak/led/Geometry.h"

namespace zorp::led {

namespace {

using tinyxml2::XMLElement;

std::string rsLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool rsEndsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
bool rsIsLumiverse(const XMLElement* e) { return rsEndsWith(rsLower(e->Name()), "lumiverse"); }
bool rsIsFixture(const XMLElement* e) { return rsEndsWith(rsLower(e->Name()), "fixture"); }
std::string rsAttr(const XMLElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

// The element's own parameters by lower-cased name, first occurrence kept.
using RsParams = std::map<std::string, std::string>;
void rsCollect(const XMLElement* e, RsParams& out) {
  for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (rsIsLumiverse(c) || rsIsFixture(c)) continue;
    if (const char* name = c->Attribute("name")) {
      const char* value = c->Attribute("value");
      if (!value) value = c->GetText();
      out.emplace(rsLower(name), value ? value : "");
    }
    rsCollect(c, out);
  }
}
RsParams rsParams(const XMLElement* e) {
  RsParams p;
  rsCollect(e, p);
  return p;
}
std::optional<std::string> rsParam(const RsParams& p, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (auto it = p.find(rsLower(n)); it != p.end()) return it->second;
  return std::nullopt;
}
std::optional<long long> rsInt(const RsParams& p, std::initializer_list<const char*> names) {
  auto text = rsParam(p, names);
  if (!text) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || !std::isfinite(v)) return std::nullopt;
  return static_cast<long long>(std::clamp(std::round(v), -1e15, 1e15));
}
bool rsBool(const RsParams& p, const char* name, bool fallback) {
  auto text = rsParam(p, {name});
  if (!text) return fallback;
  const std::string t = rsLower(*text);
  return !(t == "0" || t == "false" || t == "no" || t == "off");
}

void rsFindAll(const XMLElement* e, bool (*is)(const XMLElement*), std::vector<const XMLElement*>& out) {
  for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (is(c)) out.push_back(c);
    else rsFindAll(c, is, out);
  }
}
const XMLElement* rsFindNamed(const XMLElement* e, const char* name) {
  for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (rsIsLumiverse(c) || rsIsFixture(c)) continue;
    if (std::string(c->Name()) == name) return c;
    if (const XMLElement* x = rsFindNamed(c, name)) return x;
  }
  return nullptr;
}

std::uint8_t rsProtocolWord(const std::string& lower) {
  for (const char* w : {"sacn", "e1.31", "e131", "streaming"})
    if (lower.find(w) != std::string::npos) return kResolumeSacn;
  for (const char* w : {"art-net", "artnet", "art net"})
    if (lower.find(w) != std::string::npos) return kResolumeArtnet;
  return kResolumeNoProtocol;
}

std::int32_t rsChannelsPerPixel(const std::string& order, const std::string& space) {
  const std::string text = order.empty() ? space : order;
  if (text.empty()) return 3;
  const std::string lower = rsLower(text);
  for (const char* w : {"mono", "dimmer", "single", "luma", "white", "gray", "grey"})
    if (lower == w) return 1;
  std::int32_t n = 0;
  for (char c : lower)
    if (c == 'r' || c == 'g' || c == 'b' || c == 'w' || c == 'a') ++n;
  return std::max(n, 1);
}

ResolumeFixture rsFixture(const XMLElement* e) {
  ResolumeFixture f;
  const RsParams p = rsParams(e);
  f.uniqueId = rsAttr(e, "uniqueId");
  f.name = rsParam(p, {"Name"}).value_or(rsAttr(e, "name"));
  f.enabled = rsBool(p, "Enabled", true);
  const XMLElement* rect = rsFindNamed(e, "InputRect");
  if (!rect) rect = rsFindNamed(e, "Rect");
  if (rect) {
    int k = 0;
    for (const XMLElement* v = rect->FirstChildElement(); v && k < 4; v = v->NextSiblingElement(), ++k)
      f.rect[static_cast<std::size_t>(k)] = {v->DoubleAttribute("x"), v->DoubleAttribute("y")};
    const double dx = f.rect[1][0] - f.rect[0][0], dy = f.rect[1][1] - f.rect[0][1];
    f.edgeLength = std::isfinite(dx) && std::isfinite(dy) ? std::hypot(dx, dy) : 0;
  }
  f.columns = static_cast<std::int32_t>(std::clamp<long long>(rsInt(p, {"Width", "Columns", "Pixels X", "Pixels Wide"}).value_or(1), 1, 1 << 20));
  f.rows = static_cast<std::int32_t>(std::clamp<long long>(rsInt(p, {"Height", "Rows", "Pixels Y", "Pixels High"}).value_or(1), 1, 1 << 20));
  f.startChannel = static_cast<std::int32_t>(
      std::clamp<long long>(rsInt(p, {"Start Channel", "Channel", "Start Address", "Address", "DMX Address"}).value_or(1), 1, 512));
  f.colourSpace = rsParam(p, {"Color Space", "Colour Space", "Pixel Type", "Color Mode"}).value_or("");
  f.channelOrder = rsParam(p, {"Channel Order", "Color Order", "Colour Order", "Pixel Order"}).value_or("");
  f.channelsPerPixel = rsChannelsPerPixel(f.channelOrder, f.colourSpace);
  const std::string corner = rsLower(rsParam(p, {"Start Corner", "Start", "Origin"}).value_or(""));
  const bool bottom = corner.find("bottom") != std::string::npos, right = corner.find("right") != std::string::npos;
  f.startCorner = static_cast<std::uint8_t>((bottom ? 2 : 0) + (right ? 1 : 0));
  const std::string flow = rsLower(rsParam(p, {"Distribution"}).value_or("") + " " + rsParam(p, {"Direction"}).value_or(""));
  f.vertical = flow.find("vertical") != std::string::npos || flow.find("column") != std::string::npos;
  f.snake = flow.find("snake") != std::string::npos || flow.find("zig") != std::string::npos ||
            flow.find("serpentine") != std::string::npos;
  return f;
}

ResolumeLumiverse rsLumiverse(const XMLElement* e, const XMLElement* device, const std::string& deviceName) {
  ResolumeLumiverse l;
  const RsParams p = rsParams(e);
  l.uniqueId = rsAttr(e, "uniqueId");
  l.name = rsParam(p, {"Name"}).value_or(rsAttr(e, "name"));
  if (l.name.empty()) l.name = deviceName;
  l.enabled = rsBool(p, "Enabled", true);
  l.protocol = rsProtocolWord(rsLower(rsParam(p, {"Protocol", "Output Protocol", "DMX Protocol"}).value_or("")));
  if (l.protocol == kResolumeNoProtocol) {
    const XMLElement* out = rsFindNamed(e, "OutputDevice");
    if (!out) out = rsFindNamed(device, "OutputDevice");
    for (const XMLElement* c = out ? out->FirstChildElement() : nullptr; c && l.protocol == kResolumeNoProtocol;
         c = c->NextSiblingElement()) {
      const std::string name = rsLower(c->Name());
      if (name.find("sacn") != std::string::npos) l.protocol = kResolumeSacn;
      else if (name.find("art") != std::string::npos) l.protocol = kResolumeArtnet;
    }
  }
  l.target = rsParam(p, {"Target IP", "TargetIp", "IP Address", "IP", "Destination", "Target"}).value_or("");
  if (rsLower(l.target).find("broadcast") != std::string::npos || l.target == "255.255.255.255") l.target.clear();
  l.adapter = rsParam(p, {"Network Adapter", "Network Interface", "Adapter", "Network"}).value_or("");
  l.net = static_cast<std::int32_t>(std::clamp<long long>(rsInt(p, {"Net", "ArtNet Net"}).value_or(0), 0, 127));
  l.subnet = static_cast<std::int32_t>(std::clamp<long long>(rsInt(p, {"Subnet", "Sub-Net", "Sub Net"}).value_or(0), 0, 15));
  l.universe = static_cast<std::int32_t>(
      std::clamp<long long>(rsInt(p, {"Universe", "Universe Id", "sACN Universe"}).value_or(0), 0, 2147483647));
  if (auto rate = rsParam(p, {"Framerate", "Frame Rate", "FPS"})) l.frameRate = std::strtof(rate->c_str(), nullptr);
  if (!std::isfinite(l.frameRate)) l.frameRate = 0.f;
  std::vector<const XMLElement*> fixtures;
  rsFindAll(e, &rsIsFixture, fixtures);
  for (const XMLElement* f : fixtures) l.fixtures.push_back(rsFixture(f));
  return l;
}

}  // namespace

bool readResolumeAdvancedOutput(const std::string& text, std::vector<ResolumeDevice>& devices, std::string& error) {
  devices.clear();
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    const char* e = doc.ErrorStr();
    error = std::string("XML parse error: ") + (e ? e : "unreadable");
    return false;
  }
  const XMLElement* root = doc.RootElement();
  if (!root || std::string(root->Name()) != "XmlState") {
    error = "Missing XmlState root element";
    return false;
  }
  const XMLElement* setup = root->FirstChildElement("ScreenSetup");
  if (!setup) {
    error = "Missing ScreenSetup element";
    return false;
  }
  const XMLElement* screens = setup->FirstChildElement("screens");
  if (!screens) {
    error = "Missing screens container element";
    return false;
  }
  for (const XMLElement* d = screens->FirstChildElement(); d; d = d->NextSiblingElement()) {
    ResolumeDevice device;
    device.uniqueId = rsAttr(d, "uniqueId");
    const RsParams p = rsParams(d);
    device.name = rsAttr(d, "name");
    if (device.name.empty()) device.name = rsParam(p, {"Name"}).value_or("");
    std::vector<const XMLElement*> lumiverses;
    rsFindAll(d, &rsIsLumiverse, lumiverses);
    for (const XMLElement* l : lumiverses) device.lumiverses.push_back(rsLumiverse(l, d, device.name));
    devices.push_back(std::move(device));
  }
  return true;
}

}  // namespace zorp::led

namespace led_ent {

namespace {

bool rsTypeFits(const zorp::led::PixelType& t, const std::string& word) {
  return zorp::led::channelLayoutText(t.layout) == word && t.header.empty() && t.footer.empty();
}

}  // namespace

std::string resolumeLayoutWord(const zorp::led::ResolumeFixture& fixture) {
  std::string w = fixture.channelOrder.empty() ? fixture.colourSpace : fixture.channelOrder;
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (w == "MONO" || w == "DIMMER" || w == "LUMINANCE" || w == "L") return "W";
  return w;
}

std::string resolumePixelType(zorp::led::Rig& rig, const zorp::led::Library& library, const std::string& word,
                              ResolumeImportReport& report, std::string& error) {
  for (const char* name : {"WS2811", "WS2812B", "SK6812 RGBW"})
    if (const zorp::led::PixelType* t = rig.findPixelType(library, name); t && rsTypeFits(*t, word)) return name;
  for (const zorp::led::PixelType& t : library.pixelTypes)
    if (rsTypeFits(t, word) && t.globalBrightnessBits == 0) return t.name;
  const std::string own = "Resolume " + word;
  if (rig.findPixelType(library, own)) return own;
  const auto channels = zorp::led::parseChannelLayout(word);
  if (word.empty() || !channels || channels->empty()) {
    error = "channel order '" + word + "' is not a pixel layout";
    return {};
  }
  zorp::led::PixelType t;
  t.name = own;
  t.layout = *channels;
  t.globalBrightnessBits = 0;
  const bool hasW = std::any_of(channels->begin(), channels->end(),
                                [](const zorp::led::LayoutChannel& c) { return c.role == zorp::led::ChannelRole::W; });
  t.white.mode = word == "W" ? 2 : hasW ? 1 : 0;
  for (const zorp::led::LayoutChannel& c : *channels)
    t.power.mAPerChannel.push_back(static_cast<int>(c.role) <= static_cast<int>(zorp::led::ChannelRole::C) ? 20.f : 0.f);
  t.power.idleMA = 0.f;
  t.power.volts = 5.f;
  t.gammaDefault = 2.2f;
  rig.pixelTypes.push_back(std::move(t));
  ++report.pixelTypes;
  return own;
}

bool rigFromResolume(const std::string& xml, zorp::led::Rig& rig, const zorp::led::Library& library,
                     ResolumeImportReport& report, std::string& error) {
  std::vector<zorp::led::ResolumeDevice> devices;
  std::string readError;
  if (!zorp::led::readResolumeAdvancedOutput(xml, devices, readError)) {
    error = "not a Resolume Advanced Output: " + readError;
    return false;
  }
  zorp::led::Rig copy = rig;
  report = {};
  std::map<std::pair<bool, std::string>, std::int32_t> controllerOf;
  int lumiverses = 0;
  // Grids are counted, not generated, so a huge export costs nothing to refuse.
  std::int64_t pixels = rig.pixelCount(library);
  for (const zorp::led::ResolumeDevice& device : devices) {
    for (const zorp::led::ResolumeLumiverse& l : device.lumiverses) {
      ++lumiverses;
      if (l.protocol == zorp::led::kResolumeNoProtocol)
        report.notes.push_back("lumiverse '" + l.name + "': unknown protocol, taken as Art-Net");
      const bool sacn = l.protocol == zorp::led::kResolumeSacn;
      const std::pair<bool, std::string> key{sacn, l.target};
      zorp::led::Controller* c = nullptr;
      if (auto it = controllerOf.find(key); it != controllerOf.end())
        for (zorp::led::Controller& x : copy.controllers)
          if (x.id == it->second) c = &x;
      if (!c) {
        if (static_cast<int>(copy.controllers.size()) >= zorp::led::kMaxControllers) {
          error = "the import would pass " + std::to_string(zorp::led::kMaxControllers) + " controllers";
          return false;
        }
        zorp::led::Controller made;
        std::int32_t top = 0;
        for (const zorp::led::Controller& x : copy.controllers) top = std::max(top, x.id);
        made.id = copy.controllers.empty() ? 1 : top + 1;
        made.name = device.lumiverses.size() >= 2 && !device.name.empty() ? device.name : l.name;
        if (!l.target.empty()) made.name += " (" + l.target + ")";
        made.profile = sacn ? "generic-sacn" : "generic-artnet";
        made.ip = l.target;
        made.nic = l.adapter;
        made.enabled = true;
        made.fps = l.frameRate > 0 ? static_cast<std::int32_t>(std::lround(std::min(l.frameRate, 1e6f))) : 0;
        copy.controllers.push_back(std::move(made));
        c = &copy.controllers.back();
        controllerOf[key] = c->id;
        ++report.controllers;
      }
      if (static_cast<int>(c->ports.size()) >= zorp::led::kMaxPorts) {
        error = "controller '" + c->name + "' would pass " + std::to_string(zorp::led::kMaxPorts) + " ports";
        return false;
      }
      zorp::led::Port port;
      port.protocol = sacn ? zorp::led::kProtocolSacn : zorp::led::kProtocolArtnet;
      port.universe = sacn ? l.universe : (((l.net << 8) & 0x7fff) | ((l.subnet * 16) & 0xff) | (l.universe & 0xf));
      c->ports.push_back(port);
      ++report.universes;
      const std::int32_t portIndex = static_cast<std::int32_t>(c->ports.size()) - 1;
      const std::int32_t controllerId = c->id;
      if (!l.enabled) {
        c->enabled = false;
        report.notes.push_back("lumiverse '" + l.name + "' was disabled: its controller is too");
      }
      std::vector<const zorp::led::ResolumeFixture*> order;
      for (const auto& f : l.fixtures) order.push_back(&f);
      std::stable_sort(order.begin(), order.end(),
                       [](const auto* a, const auto* b) { return a->startChannel < b->startChannel; });
      std::int64_t expected = -1;
      for (const zorp::led::ResolumeFixture* rf : order) {
        const std::string word = resolumeLayoutWord(*rf);
        const std::string type = resolumePixelType(copy, library, word, report, error);
        if (type.empty()) return false;
        if (static_cast<int>(copy.fixtures.size()) >= zorp::led::kMaxFixtures) {
          error = "the import would pass " + std::to_string(zorp::led::kMaxFixtures) + " fixtures";
          return false;
        }
        pixels += static_cast<std::int64_t>(std::max(rf->columns, 1)) * std::max(rf->rows, 1);
        zorp::led::Model m;
        m.kind = 1;
        m.grid.w = std::max(rf->columns, 1);
        m.grid.h = std::max(rf->rows, 1);
        const double metres = rf->edgeLength / 100.0;
        m.spacing = metres > 0 ? metres / m.grid.w : 0.01;
        m.inset = -1;
        m.count = 0;
        m.grid.m = m.grid.n = 1;
        m.grid.order = zorp::led::GridWiring{};
        static constexpr std::uint8_t kFlip[4] = {2, 3, 0, 1};
        m.grid.wiring.startCorner = kFlip[rf->startCorner & 3];
        m.grid.wiring.rowsFirst = !rf->vertical;
        m.grid.wiring.serpentine = rf->snake;
        m.grid.wiring.flipRows = false;
        m.pixelType = type;
        zorp::led::Fixture f;
        std::int32_t top = 0;
        for (const zorp::led::Fixture& x : copy.fixtures) top = std::max(top, x.id);
        f.id = copy.fixtures.empty() ? 1 : top + 1;
        f.name = rf->name.empty() ? "Resolume fixture " + std::to_string(f.id) : rf->name;
        f.enabled = rf->enabled;
        f.inlineModel = std::move(m);
        f.hasInlineModel = true;
        copy.fixtures.push_back(f);
        ++report.fixtures;
        const std::int32_t channel = rf->startChannel - 1;
        const bool fresh = channel != expected || copy.chains.empty() || copy.chains.back().controller != controllerId ||
                           copy.chains.back().port != portIndex;
        if (fresh) {
          if (static_cast<int>(copy.chains.size()) >= zorp::led::kMaxChains) {
            error = "the import would pass " + std::to_string(zorp::led::kMaxChains) + " chains";
            return false;
          }
          zorp::led::Chain chain;
          chain.controller = controllerId;
          chain.port = portIndex;
          chain.start.universe = port.universe;
          chain.start.channel = channel;
          copy.chains.push_back(std::move(chain));
          ++report.chains;
        }
        copy.chains.back().ranges.push_back({f.id, 0, -1});
        expected = channel + static_cast<std::int64_t>(rf->channelsPerPixel) * rf->rows * rf->columns;
      }
    }
  }
  if (lumiverses == 0) {
    error = "the export holds no DMX output (no lumiverse)";
    return false;
  }
  if (pixels > zorp::led::kMaxPixels) {
    error = "the import would pass the rig's " + std::to_string(zorp::led::kMaxPixels) + " pixels";
    return false;
  }
  rig = std::move(copy);
  return true;
}

}  // namespace led_ent
