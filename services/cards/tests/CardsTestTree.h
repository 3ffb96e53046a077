#pragma once
// Writing values into a test tree by path text, creating the property.
#include <string>

#include "ovrak/StateTree.h"

namespace ovrak::cardstest {

inline void setValue(StateTree& t, const std::string& path, float v) {
  t.ensureProp(paths::parse(path), PropType::Float);
  t.setFloat(paths::parse(path), v);
}
inline void setText(StateTree& t, const std::string& path, const std::string& v) {
  t.ensureProp(paths::parse(path), PropType::Text);
  t.setText(paths::parse(path), v);
}

}  // namespace ovrak::cardstest
