// The help articles shipped beside the program: they index cleanly, every
// window points at an article, and a search finds what a user looks for.
#include <gtest/gtest.h>

#include "ovrak/app/FeatureModules.h"
#include "ovrak/remote/Help.h"
#include "ovrak/ui/PanelRegistry.h"

namespace ovrak::test {
namespace {

const help::Index& shippedHelp() {
  static const help::Index index = help::buildIndex(help::resolveHelpDir("", help::sourceRoot()));
  return index;
}

TEST(ShippedHelp, IndexesWithoutDiagnostics) {
  const help::Index& index = shippedHelp();
  ASSERT_TRUE(index.exists) << index.root;
  EXPECT_TRUE(index.hasCategoriesFile);
  EXPECT_TRUE(index.hasTagsFile);
  for (const help::Diagnostic& d : index.diagnostics) ADD_FAILURE() << d.file << ":" << d.line << ": " << d.message;
  for (const help::Category& c : index.categories) EXPECT_TRUE(c.listed) << c.id << " is not in categories.md";
  // Every tag an article uses is in the vocabulary, and every link resolves.
  for (const std::string& tag : help::usedTags(index))
    EXPECT_TRUE(std::binary_search(index.tags.begin(), index.tags.end(), tag)) << tag;
  for (const help::Article& a : index.articles)
    for (const std::string& r : a.related) EXPECT_GE(help::findArticle(index, r), 0) << a.id << " relates to " << r;
  EXPECT_GE(help::findArticle(index, "home"), 0);
  EXPECT_GE(help::findArticle(index, "glossary"), 0);
  EXPECT_GE(help::findArticle(index, "glossary#bpm"), 0);
}

TEST(ShippedHelp, EveryWindowHasItsArticle) {
  const help::Index& index = shippedHelp();
  for (const FeatureSpec& spec : entities::registeredSpecs())
    for (const FeaturePanel& panel : spec.panels)
      EXPECT_GE(help::findArticle(index, panel.helpSlug), 0) << panel.id << " names " << panel.helpSlug;
  for (const FeaturePanel& panel : ui::builtinWindowDefs())
    EXPECT_GE(help::findArticle(index, panel.helpSlug), 0) << panel.id << " names " << panel.helpSlug;
}

TEST(ShippedHelp, OscLearnFindsTheMappingArticleFirst) {
  const help::Index& index = shippedHelp();
  const auto hits = help::search(index, "osc learn", {}, 200);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(index.articles[hits[0].article].id, "protocol-maps");
}

}  // namespace
}  // namespace ovrak::test
