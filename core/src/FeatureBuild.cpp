// The chained builders the feature table uses to fill its records.
#include <string>
#include <utility>

#include "ovrak/Entities.h"

namespace ovrak {

FeatureSpec& FeatureSpec::addWindow(std::string panelId, std::string panelTitle, int section) {
  FeaturePanel p;
  p.id = std::move(panelId);
  p.title = std::move(panelTitle);
  p.section = section;
  return addWindowDef(std::move(p));
}

FeatureSpec& FeatureSpec::addWindow(std::string panelId, std::string panelTitle, int section,
                                    std::string summary) {
  FeaturePanel p;
  p.id = std::move(panelId);
  p.title = std::move(panelTitle);
  p.section = section;
  p.summary = std::move(summary);
  return addWindowDef(std::move(p));
}

FeatureSpec& FeatureSpec::addWindowDef(FeaturePanel panel) {
  panelGroup = panels.size();
  panels.push_back(std::move(panel));
  return *this;
}

FeatureSpec& FeatureSpec::addIndexedWindows(std::string_view idPrefix, std::string_view titlePrefix, int count,
                                            FeaturePanel::TitleFn titleFor, int section, std::uint8_t flagByte) {
  // An empty count leaves an empty group, so a following setHelpSlug touches
  // no earlier window.
  panelGroup = panels.size();
  if (count < 1) return *this;
  std::string group(titlePrefix);
  while (!group.empty() && group.back() == ' ') group.pop_back();
  if (group.empty() || group.back() != 's') group += 's';
  panels.reserve(panels.size() + std::size_t(count));
  for (int i = 0; i < count; ++i) {
    FeaturePanel p;
    p.id = std::string(idPrefix) + std::to_string(i);
    p.title = std::string(titlePrefix) + std::to_string(i + 1);
    p.imguiName = "###" + p.id;
    p.deck = i;
    p.titleFor = titleFor;
    p.section = section;
    p.flagByte = flagByte;
    p.group = group;
    panels.push_back(std::move(p));
  }
  return *this;
}

FeatureSpec& FeatureSpec::setHelpSlug(std::string_view slug) {
  for (std::size_t i = panelGroup; i < panels.size(); ++i) panels[i].helpSlug = slug;
  return *this;
}

FeatureSpec& FeatureSpec::addOwnedPath(std::string path) {
  ownedPaths.push_back(std::move(path));
  return *this;
}

FeatureSpec& FeatureSpec::addOwnedPaths(std::vector<std::string> texts) {
  for (std::string& t : texts) ownedPaths.push_back(std::move(t));
  return *this;
}

FeatureSpec& FeatureSpec::addPersistedPaths(std::vector<std::string> texts) {
  for (std::string& t : texts) rulePaths1.push_back(std::move(t));
  return *this;
}

}  // namespace ovrak
