#pragma once
// Tree paths of the protocols' sections, as the protocol windows name them.
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak::schema {

Path protocolKeyPath(std::string_view kind, std::string_view key);           // protocols/<kind>/<key>
Path protocolCommandsPath(std::string_view kind);                            // protocols/<kind>/commands
Path protocolEndpointsPath(std::string_view kind);                           // protocols/<kind>/endpoints
Path protocolEndpointKeyPath(std::string_view kind, std::string_view slug,   // .../endpoints/<slug>/<key>
                             std::string_view key);
Path protocolMapsPath(std::string_view kind);                                // protocols/<kind>/maps
Path protocolMapPath(std::string_view kind, std::string_view mapId);         // protocols/<kind>/maps/<id>
Path protocolMapKeyPath(std::string_view kind, std::string_view mapId, std::string_view key);
Path protocolSendsPath(std::string_view kind);                               // protocols/<kind>/sends
Path protocolSendKeyPath(std::string_view kind, std::string_view sendId, std::string_view key);
Path protocolSetsPath(std::string_view kind);                                // protocols/<kind>/sets
Path protocolSetCommandPath(std::string_view key);                           // protocols/commands/<key>
const Path& protocolSetCommandsPath();                                       // protocols/commands

}  // namespace ovrak::schema
