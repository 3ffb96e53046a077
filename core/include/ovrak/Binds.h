#pragma once
// Binds: a property follows other properties through source PathIds kept in
// one slot per bind class. The classes, their two process-wide registries and
// the resolver that gives a bound property's effective value.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"

namespace ovrak {

// The index into Property::binds. 6..23 are run-time entity classes.
enum class BindClass : std::int32_t {
  Value = 0,
  Rhythm = 1,
  Midi = 2,
  Osc = 3,
  ArtNet = 4,
  Hard = 5,
};

inline constexpr int kFirstEntityClass = 6;
inline constexpr int kMaxEntityClasses = kBindSlots - kFirstEntityClass;  // 18

namespace bindclasses {

// Entity names; the class of the name at position i is 6 + i. Names never
// move: room for all of them is reserved up front.
struct EntityRegistry {
  std::mutex lock;
  std::vector<std::string> names;
};

struct ProtocolRegistry {
  std::mutex lock;
  std::vector<std::pair<std::string, BindClass>> classes;  // order of first record
};

EntityRegistry& registry();
ProtocolRegistry& protocolRegistry();

// "Value", "Rhythm", "MIDI", "OSC", "Art-Net", "Hard", an entity's name, or
// "Bind" for an entity class without a name (and anything out of range).
std::string name(BindClass c);
// Rhythm for the empty name and when all 18 classes are taken.
BindClass registerEntity(std::string_view entityName);
const std::string& entityName(BindClass c);
std::vector<BindClass> entityClasses();
// The class a source's path implies: an entity's class under a node named
// like the entity, a protocol's class under "protocols/<name>", else Rhythm.
BindClass forPath(PathId source);
void setProtocolClass(std::string_view protocol, BindClass c);
// Tie-break order between live sources; higher wins.
int priority(BindClass c);

}  // namespace bindclasses

struct BoundValue {
  float value = 0.f;
  bool resolved = false;  // value holds a usable value
  bool bound = false;     // the property has at least one bind
  std::optional<BindClass> winner;
};

// Effective values of bound properties. Source values are cached in a flat
// vector by PathId and marked fresh by epoch. Owned by one thread.
class BindResolver {
 public:
  struct Entry {
    float value = 0.f;
    std::uint64_t changedEpoch = 0;
    std::uint64_t seenEpoch = 0;  // 0: never noted
    bool signal = false;
    bool text = false;
  };

  std::uint64_t epoch = 0;  // raised by the user before every refresh
  std::vector<Entry> cache;
  std::vector<PathId> sources;  // Value and Hard sources of the last refresh

  void refresh(const StateTree& tree);
  void collect(const StateNode& node, PathId id);
  void note(PathId id, const Property& source);
  Entry& slot(PathId id);
  const Entry* find(PathId id) const;
  BoundValue resolve(const StateTree& tree, const Property& target) const;
};

}  // namespace ovrak
