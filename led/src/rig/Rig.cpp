// Rig lookups, channel layout texts, universe numbering and the built-in items.
#include "ovrak/led/Rig.h"

#include <algorithm>

namespace zorp::led {

namespace {

struct RigRoleRow {
  const char* name;
  char letter;  // 0: none
};
constexpr RigRoleRow kRigRoles[kChannelRoles] = {
    {"R", 'R'},  {"G", 'G'},   {"B", 'B'},      {"W", 'W'},     {"WW", 0},  {"CW", 0},  {"A", 'A'},    {"UV", 0},
    {"L", 'L'},  {"C", 'C'},   {"Dim", 0},      {"Strobe", 0},  {"Fixed", 0}, {"Pad", 'x'}, {"Expr", 0}, {"Coverage", 0},
};

template <class T>
const T* rigFindByName(const std::vector<T>& list, std::string_view name) {
  for (const T& item : list)
    if (item.name == name) return &item;
  return nullptr;
}

}  // namespace

const char* channelRoleName(ChannelRole role) {
  const int r = static_cast<int>(role);
  return r >= 0 && r < kChannelRoles ? kRigRoles[r].name : "?";
}

std::optional<ChannelRole> channelRoleFromName(std::string_view name) {
  for (int r = 0; r < kChannelRoles; ++r)
    if (name == kRigRoles[r].name) return static_cast<ChannelRole>(r);
  return std::nullopt;
}

std::int32_t channelBytes(const ChannelList& channels) {
  std::int32_t n = 0;
  for (const LayoutChannel& c : channels) n += c.bits > 8 ? 2 : 1;
  return n;
}

std::string channelLayoutText(const ChannelList& channels) {
  std::string out;
  for (const LayoutChannel& c : channels) {
    const int r = static_cast<int>(c.role);
    const char letter = r >= 0 && r < kChannelRoles ? kRigRoles[r].letter : 0;
    if (c.bits == 8 && letter) {
      out += letter;
      continue;
    }
    out += '[';
    out += channelRoleName(c.role);
    if (c.bits != 8) out += c.byteOrder == 1 ? ":16le" : ":16";
    out += ']';
  }
  return out;
}

std::optional<ChannelList> parseChannelLayout(std::string_view text) {
  ChannelList out;
  std::size_t i = 0;
  while (i < text.size()) {
    LayoutChannel c;
    if (text[i] == '[') {
      const std::size_t close = text.find(']', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view body = text.substr(i + 1, close - i - 1);
      const std::size_t colon = body.find(':');
      std::string_view name = body.substr(0, colon);
      if (colon != std::string_view::npos) {
        const std::string_view suffix = body.substr(colon + 1);
        if (suffix == "16") {
          c.bits = 16;
        } else if (suffix == "16le") {
          c.bits = 16;
          c.byteOrder = 1;
        } else {
          return std::nullopt;
        }
      }
      const auto role = channelRoleFromName(name);
      if (!role) return std::nullopt;
      c.role = *role;
      i = close + 1;
    } else {
      int found = -1;
      for (int r = 0; r < kChannelRoles; ++r)
        if (kRigRoles[r].letter && kRigRoles[r].letter == text[i]) found = r;
      if (found < 0) return std::nullopt;
      c.role = static_cast<ChannelRole>(found);
      ++i;
    }
    out.push_back(std::move(c));
  }
  return out;
}

const char* protocolName(std::uint8_t protocol) {
  switch (protocol) {
    case kProtocolArtnet: return "artnet";
    case kProtocolSacn: return "sacn";
    case kProtocolDdp: return "ddp";
    default: return "?";
  }
}

float PixelType::fullCurrentMA() const {
  float sum = power.idleMA;
  for (std::size_t i = 0; i < layout.size() && i < power.mAPerChannel.size(); ++i)
    if (isValidChannelKind(layout[i].role)) sum += power.mAPerChannel[i];
  return sum;
}

std::int32_t Profile::displayUniverse(std::int32_t universe) const {
  std::int32_t u = universe - universeOffset;
  if (ignoresNetSubnet) u &= 0xF;
  return oneBasedDisplay ? u + 1 : u;
}

std::int32_t Controller::portUniverse(const Profile& profile, int port) const {
  const std::int32_t step = std::max(profile.universesPerPort, 1);
  for (int i = std::min(port, static_cast<int>(ports.size())) - 1; i >= 0; --i)
    if (ports[i].universe >= 0) return ports[i].universe + step * (port - i);
  const bool sacn = port >= 0 && port < static_cast<int>(ports.size()) && ports[port].protocol == kProtocolSacn;
  return step * port + (sacn ? 1 : 0);
}

const Profile* Library::findProfile(std::string_view name) const { return rigFindByName(profiles, name); }

Library Library::builtin() {
  Library lib;
  lib.pixelTypes = builtinPixelTypesCached();
  lib.profiles = builtinProfilesCached();
  return lib;
}

const Fixture* Rig::findFixture(std::int32_t id) const {
  for (const Fixture& f : fixtures)
    if (f.id == id) return &f;
  return nullptr;
}

const Controller* Rig::findController(std::int32_t id) const {
  for (const Controller& c : controllers)
    if (c.id == id) return &c;
  return nullptr;
}

const Model* Rig::findModel(const Library& library, std::string_view name) const {
  if (const Model* m = rigFindByName(models, name)) return m;
  return rigFindByName(library.models, name);
}

const PixelType* Rig::findPixelType(const Library& library, std::string_view name) const {
  if (const PixelType* t = rigFindByName(pixelTypes, name)) return t;
  return rigFindByName(library.pixelTypes, name);
}

const Model* Rig::modelOf(const Library& library, const Fixture& fixture) const {
  if (fixture.hasInlineModel) return &fixture.inlineModel;
  return findModel(library, fixture.model);
}

const std::vector<PixelType>& builtinPixelTypesCached() {
  static const std::vector<PixelType> types = [] {
    auto make = [](const char* name, const char* layout, std::vector<float> mA) {
      PixelType t;
      t.name = name;
      t.layout = *parseChannelLayout(layout);
      t.power.mAPerChannel = std::move(mA);
      t.power.idleMA = 1.f;
      return t;
    };
    std::vector<PixelType> out;
    out.push_back(make("WS2811", "RGB", {20, 20, 20}));
    out.push_back(make("WS2812B", "GRB", {20, 20, 20}));
    PixelType rgbw = make("SK6812 RGBW", "GRBW", {20, 20, 20, 20});
    rgbw.white.mode = 1;
    out.push_back(std::move(rgbw));
    PixelType apa = make("APA102", "[Dim]BGR", {0, 20, 20, 20});
    apa.globalBrightnessBits = 5;
    out.push_back(std::move(apa));
    return out;
  }();
  return types;
}

const std::vector<Profile>& builtinProfilesCached() {
  static const std::vector<Profile> profiles = [] {
    std::vector<Profile> out;
    Profile p;
    p.name = "generic-artnet";
    p.vendor = "Generic Art-Net node";
    p.ports = 16;
    p.universesPerPort = 0;
    out.push_back(p);
    p = Profile{};
    p.name = "generic-sacn";
    p.vendor = "Generic sACN receiver";
    p.ports = 16;
    p.universesPerPort = 0;
    p.protocols = {kProtocolSacn};
    out.push_back(p);
    p = Profile{};
    p.name = "falcon-fpp";
    p.vendor = "Falcon / FPP";
    p.ports = 16;
    p.universesPerPort = 8;
    p.protocols = {kProtocolArtnet, kProtocolSacn, kProtocolDdp};
    p.splitPixels = true;
    out.push_back(p);
    p = Profile{};
    p.name = "pixlite";
    p.vendor = "Advatek PixLite";
    p.ports = 16;
    p.universesPerPort = 8;
    p.maxPixelsPerPort = 1020;
    p.protocols = {kProtocolArtnet, kProtocolSacn};
    p.needsPollReply = true;
    out.push_back(p);
    p = Profile{};
    p.name = "enttec-octo";
    p.vendor = "ENTTEC Octo";
    p.ports = 8;
    p.universesPerPort = 4;
    p.maxPixelsPerPort = 680;
    p.protocols = {kProtocolArtnet, kProtocolSacn};
    out.push_back(p);
    p = Profile{};
    p.name = "ovrak-loopback";
    p.vendor = "Ovrak loopback";
    p.ports = 16;
    p.universesPerPort = 0;
    p.protocols = {kProtocolArtnet, kProtocolSacn, kProtocolDdp};
    out.push_back(p);
    return out;
  }();
  return profiles;
}

}  // namespace zorp::led
