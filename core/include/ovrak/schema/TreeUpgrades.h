#pragma once
// Upgrades of tree documents written by older builds, on their JSON form,
// before they are merged: each step recognises the old shape by an old
// property and leaves a document without it alone, so an upgraded document
// is never changed again. Runs on the thread that loads the document.
#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ovrak::schema {

struct ProjectSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool found = false;
};

// Document access: lookups consider object elements only.
nlohmann::json* docRoot(nlohmann::json& doc);
nlohmann::json* childNamed(nlohmann::json& node, std::string_view name);
nlohmann::json* propNamed(nlohmann::json& node, std::string_view name);
bool removeProp(nlohmann::json& node, std::string_view name);
// "fval" through a 32-bit float (rounded halves away from zero for ints);
// the fallback when the property is null or its fval is not a number.
int propInt(const nlohmann::json* prop, int fallback);
float propFloat(const nlohmann::json* prop, float fallback);
void putIntProp(nlohmann::json& node, std::string_view name, int value, int max);
void putSizeProp(nlohmann::json& node, std::string_view name, int value);

// Reads and removes the project-wide resolution.
ProjectSize takeProjectSize(nlohmann::json& doc);
// Moves it onto the decks and outputs that followed it; rebinds the decks'
// binds to it; drops the decks' resMode. Outputs only with a found size.
bool applyProjectSize(nlohmann::json& doc, const ProjectSize& size);
bool rebindProjectSize(nlohmann::json& node, std::string_view widthPath, std::string_view heightPath);
bool upgradeLibraryFilter(nlohmann::json& doc);
bool upgradeTempoSource(nlohmann::json& doc);

}  // namespace ovrak::schema
