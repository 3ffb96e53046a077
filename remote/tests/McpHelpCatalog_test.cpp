#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "ovrak/remote/McpHandler.h"

namespace ovrak::mcp {
namespace {

void catalogWrite(const test::TempFolder& dir, const std::string& rel, const std::string& text) {
  const std::filesystem::path p = dir.path() / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(McpHelpCatalog, OneEntryPerArticleFileInListOrder) {
  test::TempFolder dir;
  catalogWrite(dir, "_meta/categories.md", "| Key | Title |\n|---|---|\n| intro | Intro |\n| intro | Again |\n| b | B |\n");
  catalogWrite(dir, "intro/welcome.md", "---\ntitle: Welcome\nsummary: Hello.\n---\nBody.\n");
  catalogWrite(dir, "intro/about.md", "---\norder: 200\n---\n");
  catalogWrite(dir, "b/one.md", "One.\n");
  catalogWrite(dir, "glossary/glossary.md", "---\nkind: glossary\n---\n### Term\nA term.\n");
  const HelpCatalog catalog = buildHelpCatalog(dir.path().string());
  EXPECT_TRUE(catalog.found);
  std::vector<std::string> uris;
  for (const HelpCatalogEntry& e : catalog.entries) uris.push_back(e.uri);
  EXPECT_EQ(uris, (std::vector<std::string>{"ovrak-help:///intro/welcome", "ovrak-help:///intro/about",
                                            "ovrak-help:///b/one", "ovrak-help:///glossary/glossary"}));
  const HelpCatalogEntry* welcome = catalog.find("ovrak-help:///intro/welcome");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->name, "welcome");
  EXPECT_EQ(welcome->title, "Welcome");
  EXPECT_EQ(welcome->description, "Hello.");
  EXPECT_EQ(welcome->text, "---\ntitle: Welcome\nsummary: Hello.\n---\nBody.\n");
  EXPECT_EQ(catalog.find("ovrak-help:///glossary/glossary#term"), nullptr);
  EXPECT_EQ(catalog.find("ovrak-help:///intro/welcome.md"), nullptr);

  const HelpCatalog none = buildHelpCatalog(dir.file("missing"));
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.entries.empty());
}

}  // namespace
}  // namespace ovrak::mcp
