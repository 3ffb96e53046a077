// The help articles as MCP resources: one entry per article file, in the
// order the help window lists them.
#include "ovrak/persistence/Files.h"
#include "ovrak/remote/Help.h"
#include "ovrak/remote/McpHandler.h"

namespace ovrak::mcp {
namespace {

void addCatalogEntry(HelpCatalog& catalog, const help::Article& article) {
  if (article.isGlossaryEntry) return;  // a term has no file of its own
  auto text = files::readWhole(catalog.folder + "/" + article.path);
  if (!text) return;
  std::string path = article.path;
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".md") == 0) path.resize(path.size() - 3);
  catalog.entries.push_back(
      {"ovrak-help:///" + path, article.id.empty() ? article.path : article.id, article.title, article.summary,
       std::move(*text)});
}

}  // namespace

const HelpCatalogEntry* HelpCatalog::find(std::string_view uri) const {
  for (const HelpCatalogEntry& e : entries)
    if (e.uri == uri) return &e;
  return nullptr;
}

HelpCatalog buildHelpCatalog(const std::string& folder) {
  const help::Index index = help::buildIndex(folder);
  HelpCatalog catalog;
  catalog.folder = index.root;
  catalog.found = index.exists;
  if (!catalog.found) return catalog;
  std::vector<bool> added(index.articles.size(), false);
  const auto add = [&](std::size_t i) {
    if (added[i]) return;
    added[i] = true;
    addCatalogEntry(catalog, index.articles[i]);
  };
  for (const help::Category& c : index.categories)
    for (const std::int32_t i : c.articles)
      if (i >= 0 && static_cast<std::size_t>(i) < index.articles.size()) add(static_cast<std::size_t>(i));
  for (std::size_t i = 0; i < index.articles.size(); ++i) add(i);
  return catalog;
}

}  // namespace ovrak::mcp
