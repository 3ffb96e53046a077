#pragma once
// The mapping set document's pieces: node documents of slices and placements
// (as the tree writes a node), the migrations of older forms, the trimming of
// defaults on writing and the outline file names. Pure functions on JSON;
// include only where JSON is handled.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ovrak {

using DocJson = nlohmann::json;

// The first child of the node document named `name`; null when none.
DocJson* docChildNamed(DocJson& node, std::string_view name);
const DocJson* docChildNamed(const DocJson& node, std::string_view name);
// The child named `name` gets n copies of the template, named "0", "1", ...
void setDocChildCopies(DocJson& node, std::string_view name, const DocJson& item, int n);
void setDocPropFval(DocJson& node, std::string_view name, float value);
void setDocPropSval(DocJson& node, std::string_view name, const std::string& text);
// The first prop entry named `name`; null when none.
DocJson* docPropNamed(DocJson& node, std::string_view name);
const DocJson* docPropNamed(const DocJson& node, std::string_view name);

}  // namespace ovrak

namespace ovrak::mapping {

using GroupRecord = std::pair<int, std::string>;

// "fval" of the prop, 0 when absent or not a number.
double docFval(const DocJson& node, std::string_view name);
// "sval" of the prop; empty when absent.
std::string textProp(const DocJson& node, std::string_view name);

void fillFromTemplate(DocJson& node, const DocJson& item);
void migrateMaskCounts(DocJson& node);
void migrateSingleMasks(DocJson& node);
void dropOutMaskGroups(DocJson& node);
std::string groupBitsToIdText(long long bits, const std::vector<int>& groupIds);
void migrateMaskGroups(DocJson& node, const std::vector<int>& groupIds);
void fitSliceGroups(DocJson& node, int groupCount);
void trimSliceMasks(DocJson& node);
void trimFixtureMasks(DocJson& node);
void dropDefaultGroups(DocJson& node, const DocJson& sliceTemplate);
void dropStatusAndName(DocJson& node);

// A slice entry made ready for the tree; unchanged while the template is not an object.
DocJson normaliseSlice(const DocJson& entry, const DocJson& sliceTemplate, const std::vector<int>& groupIds);

// "slice<id>-in<j+1>.svg" or "slice<id>-out<j+1>.svg".
std::string outlineFileName(int sliceId, int side, int mask);
std::vector<GroupRecord> defaultGroups();
std::string defaultGroupName(int id);

// Shape masks of a slice entry: file names read from the outline files (a
// missing or unreadable file is reported and reads as no outline), or
// outline texts turned into file names for writing.
void outlinesFromFiles(DocJson& slice, const std::map<std::string, std::string>& files, const std::string& slug);
void outlinesToFileNames(DocJson& slice);

// The same whole number as JSON integers only (a fraction or exponent is not one).
bool docInteger(const DocJson& value, long long& out);

}  // namespace ovrak::mapping
