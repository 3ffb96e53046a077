#pragma once
// The one JSON form of the state tree: a property is an object with "type"
// and only its non-default attributes, a node {"name", "props", "children"},
// a whole tree {"version", "root"}. Readers never fail on content: a missing
// member or one of another JSON type reads as its default. Include this only
// where JSON is handled; callers that touch the values include
// <nlohmann/json.hpp> themselves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/StateTree.h"

namespace ovrak::treejson {

using Json = nlohmann::json;

// Children nested deeper than this are dropped when reading, so that no
// document can exhaust the stack of the recursive tree operations. Stores
// check fitsReadDepth first and treat a deeper document as unusable.
inline constexpr int kMaxReadDepth = 256;
// Bind paths of more pieces read as no bind: every prefix of a path is
// interned with its own copy of the pieces, so a path's cost grows with the
// square of its length, and real sources are a dozen pieces deep.
inline constexpr int kMaxBindPathPieces = 64;

std::string_view propTypeName(PropType type);
std::string_view scaleName(std::int32_t scale);

// A property object without "name".
Json writeProp(const Property& prop);
Property readProp(const Json& value);
// A node object without its own "name"; null when there is nothing to write.
Json writeNode(const StateNode& node);
// A value that is not an object reads as an empty node.
StateNode readNode(const Json& value);
// False when the node object has children the readers would drop for depth.
bool fitsReadDepth(const Json& value);
// The reason a store gives when it moves such a document aside.
std::string tooDeepReason();
// Merges a node object into `node`, stamping what changed with `v`; true when
// the node or anything below it changed. Never removes anything.
bool mergeNode(StateNode& node, const Json& value, std::uint64_t v);

// Whole-tree documents. The tree functions run on the tree's owning thread.
Json toJson(const StateTree& tree);
// The document of a copy with every listed path removed.
Json toJsonExcept(const StateTree& tree, const std::vector<Path>& removed);
// The text a store writes for {"formatVersion", "root"} of the tree less the
// removed paths: exactly documentText of that JSON document, written straight
// from the tree into `out` (cleared first; its storage is kept).
void writeStoreText(std::string& out, const StateNode& root, std::int64_t formatVersion,
                    const std::vector<Path>& removed);
// The document of a tree built from the included paths, less the excluded ones.
Json toJsonFiltered(const StateTree& tree, const std::vector<Path>& include, const std::vector<Path>& exclude);
StateTree fromJson(const Json& doc);
// The tree fromJson reads from the document `text` holds, read straight from
// the text without building the document. False, with `out` untouched, when
// the text is not JSON or not an object.
bool readTreeText(std::string_view text, StateTree& out);
// Raises the tree's version by one and merges the document's root with it.
void mergeJson(StateTree& tree, const Json& doc);
// The node object at `path`; an empty object when no node is there.
Json nodeJsonAt(const StateTree& tree, PathView path);
// Appends nodeJsonAt(tree, path).dump() (compact, invalid UTF-8 replaced),
// written straight from the tree.
void appendNodeText(std::string& out, const StateTree& tree, PathView path);
// Replaces the node at `path` (made when missing) by the node read from `value`.
void replaceNode(StateTree& tree, PathView path, const Json& value);

}  // namespace ovrak::treejson
