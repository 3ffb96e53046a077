#pragma once
// The LED library: pixel types, models, kits and controller profiles, one
// JSON file per user item in a folder of its kind under the library folder,
// with the built-in types and profiles after them. Rescanned when a kind's
// folder changes; items are only ever added, never overwritten. Application
// thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/led/Rig.h"
#include "ovrak/persistence/Store.h"

namespace ovrak {

class StateTree;

class LedLibrary final : public Store {
 public:
  enum class Kind { Types = 0, Models = 1, Kits = 2, Controllers = 3 };

  struct Entry {
    Kind kind = Kind::Types;
    std::string id;    // the file name without ".json"; a built-in's name
    std::string name;  // the item's own name
    bool builtin = false;
    bool operator==(const Entry&) const = default;
  };

  struct Outcome {
    bool ok = false;
    std::string id;
    std::string message;
  };

  LedLibrary();
  ~LedLibrary() override;

  void tick(StateTree& tree, double now) override;
  void saveNow(const StateTree&) override {}
  void attached(StoreHub& hub) override;

  // Rereads every folder; true when the lists or the index changed.
  bool rescan();
  // led/library/types, models, kits and profiles: one id (a model: its name) per line.
  void publishLists(StateTree& tree) const;
  // Stores the document as a new item file named after `name`.
  Outcome writeItem(Kind kind, std::string_view name, const nlohmann::json& document);
  Outcome saveKit(std::string_view name, const nlohmann::json& document);
  Outcome saveModel(std::string_view name, const nlohmann::json& document);
  // Writes the first item whose id or name is `name` (of `kind` when given) to `target`.
  Outcome exportItem(std::string_view name, std::optional<Kind> kind, const std::string& target);
  // Brings one file into the library: an item document of the kind given or
  // told from its shape, or a CSV of points as a model.
  Outcome importFile(const std::string& file, std::optional<Kind> kind);
  Outcome importShapes(const std::string& file, bool svg);
  Outcome importOpenFixtureLibrary(const nlohmann::json& document);
  // The kit file named by the slug of `name`; nothing when it does not read.
  std::optional<nlohmann::json> loadKitFile(std::string_view name) const;

  static const char* kindFolder(Kind kind);
  static std::optional<Kind> parseKind(std::string_view text);
  std::string itemDir(Kind kind) const;
  // Per kind folder: its last-write time, -1 when it cannot be read.
  std::vector<std::int64_t> folderStamp() const;

  zorp::led::Library lists;
  std::vector<Entry> entries;
  std::uint64_t generation = 0;
  double nextCheck = 0;
  std::vector<std::int64_t> stamp;
};

}  // namespace ovrak
