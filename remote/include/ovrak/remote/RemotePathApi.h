#pragma once
// The eight remote verbs (describe, get, dump, set, fire, bind, unbind,
// await) over a state tree: checks, answer texts and refusals, shared by
// the remote doors. A verb never changes the tree itself: a change becomes
// one UiEdit handed to the caller's sink. Paths are looked up, never
// interned, so outside text cannot grow the key table. Application thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/UiEdit.h"

namespace ovrak {

class StateTree;
struct Property;

namespace remote {

// How texts travel: unchanged, or escaped so every answer stays on one line.
enum class TextForm : std::int32_t { Verbatim = 0, LineSafe = 1 };

struct RemoteAnswer {
  bool ok = false;
  std::string text;  // the answer, or the reason without "err "
};

enum class AwaitKind : std::int32_t { Value = 0, NodeVersion = 1, EngineVersion = 2 };
enum class Comparison : std::int32_t { Eq = 0, Ne = 1, Ge = 2, Le = 3, Gt = 4, Lt = 5 };

struct AwaitRequest {
  std::string path;
  AwaitKind kind = AwaitKind::Value;
  Comparison comparison = Comparison::Eq;
  std::string operand;
  std::uint64_t version = 0;
  float timeout = 10.f;  // seconds
};

struct AwaitTrap {
  AwaitKind kind = AwaitKind::Value;
  Path path;
  Comparison comparison = Comparison::Eq;
  bool numeric = true;
  float number = 0.f;
  std::string text;
  std::uint64_t target = 0;
  TextForm form = TextForm::LineSafe;
  std::int64_t deadline = 0;  // steady-clock nanoseconds
};

using EditSink = std::function<void(const UiEdit&)>;
using EngineVersionSource = std::function<std::uint64_t(const StateTree&)>;

RemoteAnswer describe(const StateTree& tree, std::string_view path, int depth);
RemoteAnswer get(const StateTree& tree, std::string_view path, bool verbose, TextForm form);
RemoteAnswer dump(const StateTree& tree, std::string_view path);
RemoteAnswer set(const StateTree& tree, std::string_view path, std::string_view value, TextForm form,
           const EditSink& sink);
RemoteAnswer fire(const StateTree& tree, std::string_view path,
            const std::vector<std::pair<std::string, std::string>>& args, TextForm form, const EditSink& sink);
RemoteAnswer bind(const StateTree& tree, std::string_view target, std::string_view source, const EditSink& sink);
RemoteAnswer unbind(const StateTree& tree, std::string_view target, const EditSink& sink);

bool prepareAwait(const StateTree& tree, const AwaitRequest& request, TextForm form, std::int64_t nowNs,
                  const EngineVersionSource& engineVersion, AwaitTrap& trap, std::string& reason);
// The answer when the trap's condition holds now.
std::optional<std::string> evaluate(const AwaitTrap& trap, const StateTree& tree);
std::string timeoutText(const AwaitTrap& trap, const StateTree& tree);
std::optional<Comparison> parseComparison(std::string_view text);
bool isMutatingVerb(std::string_view verb);

// A path text as segments; one segment of key 0 (which names nothing) when
// a piece is not a known key.
Path resolve(std::string_view text);
bool exists(const StateTree& tree, std::string_view path);
// The argument property beside a trigger; not a trigger itself.
const Property* findArgument(const StateTree& tree, PathView trigger, std::string_view name, Path& argPath);
std::optional<float> parseValue(const Property& prop, std::string_view text);
std::string formatValue(const Property& prop, TextForm form);
std::string escapeLine(std::string_view text);

// The awaits a door holds, in order of arrival, each owned by a client id.
class PendingTraps {
 public:
  void add(std::uint64_t owner, AwaitTrap trap) { traps_.push_back({owner, std::move(trap)}); }
  bool has(std::uint64_t owner) const;
  void drop(std::uint64_t owner);
  void clear() { traps_.clear(); }
  bool empty() const { return traps_.empty(); }
  // Removes each trap that holds or is past its deadline and reports it.
  void complete(const StateTree& tree, std::int64_t nowNs,
                const std::function<void(std::uint64_t owner, const std::string& text, bool held)>& done);

 private:
  std::vector<std::pair<std::uint64_t, AwaitTrap>> traps_;
};

}  // namespace remote
}  // namespace ovrak
