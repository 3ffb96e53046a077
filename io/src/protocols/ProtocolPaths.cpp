#include "ovrak/protocols/ProtocolPaths.h"

namespace ovrak::schema {
namespace {

Seg ppSeg(std::string_view text) { return Seg(keys::intern(text)); }

Path ppKind(std::string_view kind, std::initializer_list<std::string_view> rest) {
  static const Seg protocols = ppSeg("protocols");
  Path p;
  p.reserve(2 + rest.size());
  p.push_back(protocols);
  p.push_back(ppSeg(kind));
  for (std::string_view r : rest) p.push_back(ppSeg(r));
  return p;
}

}  // namespace

Path protocolKeyPath(std::string_view kind, std::string_view key) { return ppKind(kind, {key}); }
Path protocolCommandsPath(std::string_view kind) { return ppKind(kind, {"commands"}); }
Path protocolEndpointsPath(std::string_view kind) { return ppKind(kind, {"endpoints"}); }
Path protocolEndpointKeyPath(std::string_view kind, std::string_view slug, std::string_view key) {
  return ppKind(kind, {"endpoints", slug, key});
}
Path protocolMapsPath(std::string_view kind) { return ppKind(kind, {"maps"}); }
Path protocolMapPath(std::string_view kind, std::string_view mapId) { return ppKind(kind, {"maps", mapId}); }
Path protocolMapKeyPath(std::string_view kind, std::string_view mapId, std::string_view key) {
  return ppKind(kind, {"maps", mapId, key});
}
Path protocolSendsPath(std::string_view kind) { return ppKind(kind, {"sends"}); }
Path protocolSendKeyPath(std::string_view kind, std::string_view sendId, std::string_view key) {
  return ppKind(kind, {"sends", sendId, key});
}
Path protocolSetsPath(std::string_view kind) { return ppKind(kind, {"sets"}); }
Path protocolSetCommandPath(std::string_view key) { return Path{ppSeg("protocols"), ppSeg("commands"), ppSeg(key)}; }
const Path& protocolSetCommandsPath() {
  static const Path p{ppSeg("protocols"), ppSeg("commands")};
  return p;
}

}  // namespace ovrak::schema
