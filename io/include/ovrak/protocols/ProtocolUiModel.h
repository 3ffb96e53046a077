#pragma once
// What each protocol hands the user interface with every snapshot: its set
// list, the active set, the recent input per endpoint and, for Art-Net, the
// discovered nodes. Plain values, refilled in place from tick to tick.
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ovrak::protocols {

// One line of recent input shown for an endpoint.
struct MonitorLine {
  double time = 0.0;  // arrival, in seconds
  std::string text;
};

// A port a discovered node announced, with the fields that fill the add row.
struct DiscoveredPort {
  std::string label;
  std::vector<std::pair<std::string, int>> fields;
};

struct DiscoveredNode {
  std::string key;
  std::string label;
  std::string tooltip;
  std::string suggestedName;
  std::vector<DiscoveredPort> ports;
};

struct ProtocolUiModel {
  std::string name;  // the kind
  std::vector<std::pair<std::string, std::string>> sets;  // slug, name in the user's order
  std::string activeSetSlug;
  std::string activeSetName;
  std::map<std::string, std::deque<MonitorLine>> monitor;
  std::vector<DiscoveredNode> nodes;  // Art-Net only
};

}  // namespace ovrak::protocols
