#pragma once
// Readers and writers of the rig document and its library items. Readers never
// throw: a refused document gives nothing and a sentence in the message list.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/led/Rig.h"

namespace zorp::led {

using Messages = std::vector<std::string>;

std::optional<Rig> readRig(const nlohmann::json& doc, Messages& messages);
nlohmann::json writeRig(const Rig& rig);

std::optional<PixelType> readPixelType(const nlohmann::json& doc, std::string* error = nullptr);
nlohmann::json writePixelType(const PixelType& type);

std::optional<Profile> readProfile(const nlohmann::json& doc, std::string* error = nullptr);
nlohmann::json writeProfile(const Profile& profile);

std::optional<Model> readModel(const nlohmann::json& doc, Messages& messages);
nlohmann::json writeModel(const Model& model);

// A kit: a rig document with "kind" "led-kit" and its "placements".
std::optional<Kit> readKit(const nlohmann::json& doc, Messages& messages);
nlohmann::json writeKit(const Kit& kit);

// A colour correction object; members it lacks stay unset.
Correction readCorrection(const nlohmann::json& doc);

// The profile with a non-empty overrides object merged over it (its name kept).
Profile applyProfileOverrides(const Profile& profile, const std::string& overridesJson, std::string* error = nullptr);

// Port header and footer bytes as a JSON array of numbers.
nlohmann::json bytesToJson(const std::vector<std::uint8_t>& bytes);

}  // namespace zorp::led
