#pragma once
// Conversions of header values shared by the pass and persistent-buffer readers.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace ovrak::isf {

// A bool; a number > 0; "true"/"yes"/"on" or a leading number > 0 in a string.
bool truthy(const nlohmann::ordered_json& value);
// A size expression's text: strings as they are, numbers in decimal, else empty.
std::string sizeText(const nlohmann::ordered_json& value);

}  // namespace ovrak::isf
