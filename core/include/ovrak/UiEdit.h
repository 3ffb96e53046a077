#pragma once
// The one edit record of the system: how the user interface, the patch API
// and the MCP server hand changes of the tree to the application.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;
enum class BindClass : std::int32_t;

enum class UiEditKind : std::int32_t {
  setFloat = 0,
  setText = 1,
  fire = 2,
  bind = 3,
  unbind = 4,
  bindRange = 5,
  bindThreshold = 6,
};

// One argument value of a fire: written to its property before the fire.
struct UiArgEdit {
  UiArgEdit() = default;
  UiArgEdit(Path p, float v) : path(std::move(p)), value(v) {}

  Path path;
  float value = 0.f;
  std::string text;
  bool isText = false;  // write the text, else the value
};

struct UiEdit {
  UiEditKind kind = UiEditKind::setFloat;
  Path path;           // the property (for a fire, the trigger)
  float value = 0.f;   // setFloat value, bind range minimum or threshold
  float value2 = 0.f;  // bind range maximum
  std::string text;    // setText text or a bind's source path text
  std::int32_t bindClass = 0;
  bool hasClass = false;
  std::vector<UiArgEdit> args;  // a fire's argument values, in order

  void setClass(BindClass c) {
    bindClass = static_cast<std::int32_t>(c);
    hasClass = true;
  }
};

// Applies an edit to `tree` by its kind; returns what the tree operation
// returned (false for an unknown kind).
bool applyEdit(StateTree& tree, const UiEdit& edit);

}  // namespace ovrak
