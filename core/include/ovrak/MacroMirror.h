#pragma once
// Macros of generator sources: macro i of a source shows where its target
// parameter stands in the target's range. Targets can be driven by binds,
// whose values change without an edit, so the macro values are kept in step
// by a mirror run over a whole tree. Stateless; the caller owns the tree.
#include <functional>

namespace ovrak {

class BindResolver;
class StateTree;
struct Property;
struct StateNode;

namespace macro {

// The prop under the source's "params" named by macros/<i>/param: the name
// must already be an interned key and the prop bindable and not a trigger.
const Property* targetParam(const StateNode& source, int macro);
// A target's value as a macro value 0..1, by the target's type and scale.
float normalise(const Property& target, float value);
// Mirrors the source's eight macros; true when a macro's target carries a
// bind. A bound target's value is resolved through `resolver` when given.
// Without a setter, or for a bound target, the macro value is stored without
// a version step; otherwise the setter gets (macro, value) where it differs.
bool mirrorSource(const StateNode& source, const StateTree& tree, const BindResolver* resolver,
                  const std::function<void(int macro, float value)>* setter);
// The main-side sources of the live decks, then the selection-following pad.
// With recordChanges, unbound targets are written through StateTree::setFloat.
bool mirrorTree(StateTree& tree, const BindResolver* resolver, bool recordChanges);

}  // namespace macro
}  // namespace ovrak
