#pragma once
// The small documents an entity kind keeps of its own, one <name>.json each in
// the folder named after the kind. A new version handed over is written one
// second after the last hand-over; unchanged text is never written again.
// Application thread only; writes run on that thread, never on the writer.
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "ovrak/persistence/Store.h"

namespace ovrak {

class EntityStore : public Store {
 public:
  using Json = nlohmann::json;

  struct Pending {
    Json document;
    bool dirty = false;
    double queuedAt = 0.0;
  };

  EntityStore(std::string name, int formatVersion);

  // True when the document was read; `out` then holds it.
  bool read(const std::string& name, Json& out) const;
  // Hands over a new version; it replaces a waiting one and restarts its second.
  void queue(const std::string& name, Json document);
  // Writes the document now unless its text equals the text last written.
  bool write(const std::string& name, const Json& document);

  void tick(StateTree& tree, double now) override;
  void saveNow(const StateTree& tree) override;
  bool isBusy() const override;

  double lastTick = 0.0;
  bool ticked = false;
  std::unordered_map<std::string, std::string> written;
  std::unordered_map<std::string, Pending> pending;
};

}  // namespace ovrak
