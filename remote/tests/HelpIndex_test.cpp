#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "ovrak/remote/Help.h"

namespace ovrak::help {
namespace {

namespace stdfs = std::filesystem;

void helpWrite(const test::TempFolder& dir, const std::string& rel, const std::string& text) {
  const stdfs::path p = dir.path() / rel;
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> helpDiagnostics(const Index& index) {
  std::vector<std::string> out;
  for (const Diagnostic& d : index.diagnostics) out.push_back(d.file + ":" + std::to_string(d.line) + ":" + d.message);
  return out;
}

std::vector<std::string> helpCategoryIds(const Index& index, const Category& c) {
  std::vector<std::string> out;
  for (int i : c.articles) out.push_back(index.articles[i].id);
  return out;
}

TEST(HelpIndex, MissingFolderAndResolvingIt) {
  const Index none = buildIndex("/nonexistent/help");
  EXPECT_FALSE(none.exists);
  EXPECT_TRUE(none.articles.empty() && none.categories.empty() && none.diagnostics.empty());
  EXPECT_EQ(folderStamp("/nonexistent/help"), 0u);
  EXPECT_EQ(folderStamp(""), 0u);

  const auto only = [](const std::string& yes) { return [yes](const std::string& p) { return p == yes; }; };
  EXPECT_EQ(resolveHelpDir("", "", only("")), "");
  EXPECT_EQ(resolveHelpDir("/app", "", only("")), "/app/docs/help");
  EXPECT_EQ(resolveHelpDir("/app", "/src", only("/src/docs/help")), "/src/docs/help");
  EXPECT_EQ(resolveHelpDir("/app", "/src", only("/app/docs/help")), "/app/docs/help");
  EXPECT_EQ(resolveHelpDir("/app", "/src", only("")), "/src/docs/help");
}

TEST(HelpIndex, FolderLayoutDefaultsAndOrder) {
  test::TempFolder dir;
  helpWrite(dir, "README.md", "x");
  helpWrite(dir, "Readme.md", "x");
  helpWrite(dir, "intro.md", "x");
  helpWrite(dir, "basics/more/deep.md", "x");
  helpWrite(dir, "img/decks/a.png", "png");
  helpWrite(dir, "img/notes.md", "x");
  helpWrite(dir, "shots/x.md", "x");
  helpWrite(dir, "_meta/other.md", "x");
  helpWrite(dir, "basics/INTRO.MD", "x");
  helpWrite(dir, "basics/first-steps.md", "Plain body.\n");
  helpWrite(dir, "basics/tooling.md", "---\ncategory: tools\ntitle: Tooling\n---\n");
  helpWrite(dir, "basics/beta.md", "---\norder: 10\ntitle: beta\n---\n");
  helpWrite(dir, "basics/alpha.md", "---\norder: 10\ntitle: Alpha\n---\n");
  helpWrite(dir, "basics/zed.md", "---\norder: 5\ntitle: Zed\nbogus: 1\n---\n");
  helpWrite(dir, "basics/dup.md", "---\nid: first-steps\n---\n");
  helpWrite(dir, "_meta/categories.md",
            "Intro.\n\n| TITLE | Key |\n|---|---|\n| The basics | basics |\n|  | |\n| Empty | empty |\n\n"
            "| Key | Title |\n|---|---|\n| late | Late |\n");
  helpWrite(dir, "_meta/tags.md",
            "- `loops` \xE2\x80\x94 repeating things\n- Audio: sound input\n- MIXED case\n\n| Tag |\n|---|\n| Table "
            "|\n");

  const Index index = buildIndex(dir.path().string() + "//");
  EXPECT_EQ(index.root, dir.path().string());
  EXPECT_TRUE(index.exists && index.hasCategoriesFile && index.hasTagsFile);
  EXPECT_EQ(helpDiagnostics(index),
            (std::vector<std::string>{"basics/more/deep.md:0:articles sit one level deep: <category>/<id>.md",
                                      "basics/zed.md:4:unknown front matter key 'bogus'",
                                      "intro.md:0:an article must sit in a category directory"}));
  EXPECT_EQ(index.images, (std::vector<std::string>{"img/decks/a.png", "img/notes.md"}));
  EXPECT_EQ(index.tags, (std::vector<std::string>{"audio", "loops", "mixed", "table"}));

  const int dup = findArticle(index, "first-steps");
  ASSERT_GE(dup, 0);
  EXPECT_EQ(index.articles[dup].path, "basics/dup.md");  // the first of two with that id, in build order
  const Article& a = index.articles[dup + 1];
  EXPECT_EQ(a.path, "basics/first-steps.md");
  EXPECT_EQ(a.id, "first-steps");
  EXPECT_EQ(a.category, "basics");
  EXPECT_EQ(a.title, "first-steps");
  EXPECT_EQ(a.order, 100);
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(a.words, (std::vector<std::string>{"body", "plain"}));
  EXPECT_EQ(index.articles[findArticle(index, "Tooling") < 0 ? findArticle(index, "tooling") : 0].category, "tools");

  ASSERT_EQ(index.categories.size(), 3u);
  EXPECT_EQ(index.categories[0].id, "basics");
  EXPECT_EQ(index.categories[0].title, "The basics");
  EXPECT_TRUE(index.categories[0].listed);
  EXPECT_EQ(index.categories[1].id, "empty");
  EXPECT_TRUE(index.categories[1].articles.empty());
  EXPECT_EQ(index.categories[2].id, "tools");
  EXPECT_EQ(index.categories[2].title, "tools");
  EXPECT_FALSE(index.categories[2].listed);
  EXPECT_EQ(helpCategoryIds(index, index.categories[0]),
            (std::vector<std::string>{"zed", "alpha", "beta", "first-steps", "first-steps"}));
}

TEST(HelpIndex, CategoriesFileWithoutTable) {
  test::TempFolder dir;
  helpWrite(dir, "_meta/categories.md", "| Name |\n|---|\n| x |\n");
  const Index index = buildIndex(dir.path().string());
  EXPECT_TRUE(index.hasCategoriesFile);
  ASSERT_EQ(index.diagnostics.size(), 1u);
  EXPECT_EQ(index.diagnostics[0].message, "no table with a Key and a Title column");
  EXPECT_EQ(index.diagnostics[0].file, dir.file("_meta/categories.md"));
}

TEST(HelpIndex, GlossaryEntries) {
  test::TempFolder dir;
  helpWrite(dir, "glossary/glossary.md",
            "---\nkind: glossary\ntitle: Glossary\n---\n"
            "### Early\nBefore groups.\n"
            "## B\n"
            "### BPM\n<!-- help: tags=timing; related=basics-clock -->\nBeats per minute. The tempo of the show.\n"
            "### Bar\nFour beats.\n"
            "### BPM\n<!-- help: tags=a; colour=red; windows -->\nAgain.\n"
            "### Gap\n\n<!-- help: tags=x -->\nText.\n");
  helpWrite(dir, "glossary/notes.md", "### Not split\n");
  const Index index = buildIndex(dir.path().string());
  std::vector<std::string> ids;
  for (const Article& a : index.articles) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"glossary", "glossary#early", "glossary#bpm", "glossary#bar",
                                           "glossary#bpm-1", "glossary#gap", "notes"}));
  EXPECT_TRUE(index.articles[0].words.empty());
  const Article& bpm = index.articles[2];
  EXPECT_TRUE(bpm.isGlossaryEntry);
  EXPECT_EQ(bpm.group, "B");
  EXPECT_EQ(bpm.title, "BPM");
  EXPECT_EQ(bpm.category, "glossary");
  EXPECT_EQ(bpm.tags, (std::vector<std::string>{"timing"}));
  EXPECT_EQ(bpm.related, (std::vector<std::string>{"basics-clock"}));
  EXPECT_EQ(bpm.summary, "Beats per minute.");
  EXPECT_EQ(bpm.anchors, (std::vector<std::string>{"bpm"}));
  EXPECT_EQ(bpm.line, 8);
  EXPECT_EQ(index.articles[1].group, "");
  EXPECT_EQ(index.articles[3].summary, "Four beats.");
  EXPECT_TRUE(index.articles[3].tags.empty());
  EXPECT_EQ(index.articles[4].tags, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(index.articles[5].tags.empty());  // a blank line parts the help line from its term
  EXPECT_EQ(helpDiagnostics(index), (std::vector<std::string>{"glossary/glossary.md:14:help line: 'windows' has no '='"}));
  // Entries come after the article files of their category.
  EXPECT_EQ(helpCategoryIds(index, index.categories[0]),
            (std::vector<std::string>{"glossary", "notes", "glossary#early", "glossary#bpm", "glossary#bar",
                                      "glossary#bpm-1", "glossary#gap"}));
}

TEST(HelpIndex, HelpLinesAndSentences) {
  std::vector<std::string> t, w, r;
  std::string error;
  EXPECT_TRUE(parseHelpLine("<!-- help: tags=a, ,b -->", t, w, r, error));
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(parseHelpLine("<!-- help: tags=a; tags=b -->", t, w, r, error));
  EXPECT_EQ(t, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(parseHelpLine("<!-- help: -->", t, w, r, error));
  EXPECT_EQ(t, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(parseHelpLine("<!-- help -->", t, w, r, error));
  EXPECT_FALSE(parseHelpLine("<!-- note: x -->", t, w, r, error));
  EXPECT_TRUE(parseHelpLine("<!-- help: x=1 -->", t, w, r, error));
  EXPECT_EQ(error, "help line: unknown key 'x' (tags, windows, related)");
  EXPECT_TRUE(error.size() > 0);

  EXPECT_EQ(firstSentence(" First line. Second. "), "First line.");
  EXPECT_EQ(firstSentence("e.g. this"), "e.g.");
  EXPECT_EQ(firstSentence("v1.2 is out"), "v1.2 is out");
  EXPECT_EQ(firstSentence("One\nTwo. Three"), "One");
  EXPECT_EQ(wordSet("A b-c \xC3\xBC 1 ab ab"), (std::vector<std::string>{"ab", "b-c", "\xC3\xBC"}));
}

TEST(HelpIndex, StampFollowsSizeAndTimeNotContent) {
  test::TempFolder dir;
  helpWrite(dir, "a/x.md", "abc");
  const std::uint64_t first = folderStamp(dir.path().string());
  EXPECT_NE(first, 0u);
  const auto time = stdfs::last_write_time(dir.path() / "a/x.md");
  helpWrite(dir, "a/x.md", "abd");
  stdfs::last_write_time(dir.path() / "a/x.md", time);
  EXPECT_EQ(folderStamp(dir.path().string()), first);
  stdfs::last_write_time(dir.path() / "a/x.md", time + std::chrono::seconds(1));
  EXPECT_NE(folderStamp(dir.path().string()), first);
  const std::uint64_t touched = folderStamp(dir.path().string());
  helpWrite(dir, "a/y.md", "");
  EXPECT_NE(folderStamp(dir.path().string()), touched);
}

TEST(HelpIndex, SymlinkLoopsAndUnreadableFilesAreDiagnosticsNotStops) {
  test::TempFolder dir;
  helpWrite(dir, "a/ok.md", "Fine.\n");
  stdfs::create_directory_symlink(dir.path(), dir.path() / "a" / "loop");
  stdfs::create_symlink(dir.path() / "missing.md", dir.path() / "a" / "dangling.md");
  helpWrite(dir, "a/\xFF\xFE.md", "Odd name.\n");
  const Index index = buildIndex(dir.path().string());
  EXPECT_GE(findArticle(index, "ok"), 0);
  EXPECT_GE(findArticle(index, "\xFF\xFE"), 0);
  EXPECT_NE(folderStamp(dir.path().string()), 0u);
}

// ---- search ----

TEST(HelpSearch, FuzzyScores) {
  EXPECT_EQ(fuzzyScore("abc", "abc"), 122);
  EXPECT_EQ(fuzzyScore("ab", "xab"), 38);
  EXPECT_EQ(fuzzyScore("ab", "a-b"), 70);
  EXPECT_EQ(fuzzyScore("ab", "aqqqqqqqqqqb"), -1);
  EXPECT_EQ(fuzzyScore("ab", "b"), -1);
  EXPECT_EQ(fuzzyScore("", "x"), 0);
  EXPECT_EQ(fuzzyScore("ba", "ab"), -1);
  EXPECT_EQ(tokenizeQuery(" Osc\tLEARN osc "), (std::vector<std::string>{"osc", "learn", "osc"}));
}

Article helpSearchArticle(std::string title, std::string body, std::vector<std::string> tags = {}) {
  Article a;
  a.title = std::move(title);
  a.summary = "Summary.";
  a.tags = std::move(tags);
  a.blocks = parseMarkdown(body, 1);
  prepareArticle(a, true);
  return a;
}

TEST(HelpSearch, WeightsOrderTagsAndLimits) {
  Index index;
  index.articles.push_back(helpSearchArticle("Other", "mixer"));                      // body
  index.articles.push_back(helpSearchArticle("Mixer", "text"));                       // title
  index.articles.push_back(helpSearchArticle("Plain", "## Mixer\n"));                  // heading
  index.articles.push_back(helpSearchArticle("Tagged", "text", {"mixer"}));            // tag
  index.articles.push_back(helpSearchArticle("mixer b", "x"));
  index.articles.push_back(helpSearchArticle("Mixer a", "x"));
  const int word = fuzzyScore("mixer", "mixer");
  const auto hits = search(index, "MIXER", {}, 200);
  ASSERT_EQ(hits.size(), 6u);
  std::vector<int> order;
  for (const SearchHit& h : hits) order.push_back(h.article);
  EXPECT_EQ(order, (std::vector<int>{1, 5, 4, 3, 2, 0}));
  EXPECT_EQ(hits[0].score, 4 * word);
  EXPECT_EQ(hits[3].score, 3 * word);
  EXPECT_EQ(hits[4].score, 2 * word);
  EXPECT_EQ(hits[5].score, word);
  EXPECT_EQ(hits[5].snippet, "mixer");

  EXPECT_TRUE(search(index, "  ", {}, 200).empty());
  EXPECT_TRUE(search(index, "mixer zzzz", {}, 200).empty());  // every term must match
  EXPECT_EQ(search(index, "mixer", {"mixer"}, 200).size(), 1u);
  EXPECT_EQ(search(index, "mixer", {"Mixer"}, 200).size(), 0u);

  Index many;
  for (int i = 0; i < 250; ++i) many.articles.push_back(helpSearchArticle("t" + std::to_string(i), "lamp"));
  many.articles[7] = helpSearchArticle("lamp", "x");
  const auto limited = search(many, "lamp", {}, 200);
  ASSERT_EQ(limited.size(), 200u);
  EXPECT_EQ(limited[0].article, 7);
}

TEST(HelpSearch, Snippets) {
  Article a;
  a.summary = "Sum.";
  a.bodyText = std::string(30, 'x') + " needle tail\n";
  EXPECT_EQ(makeSnippet(a, "needle"), a.bodyText.substr(0, a.bodyText.size() - 1));
  EXPECT_EQ(makeSnippet(a, "absent"), "Sum.");
  EXPECT_EQ(makeSnippet(a, ""), "Sum.");

  const std::string pre = std::string(59, 'a') + "\xC3\xA9" + std::string(39, 'b');  // é straddles the cut
  a.bodyText = "first\n" + pre + "needle" + std::string(200, 'c') + "\nlast";
  const std::string s = makeSnippet(a, "needle");
  EXPECT_EQ(s.substr(0, 3), "\xE2\x80\xA6");
  EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
  EXPECT_EQ(s.substr(3, 2), "\xC3\xA9");  // moved back to the lead byte, never split
  EXPECT_NE(s.find("needle"), std::string::npos);
}

// ---- notes ----

TEST(HelpNotes, SaveReadDelete) {
  test::TempFolder dir;
  const std::string folder = dir.file("help-notes");
  EXPECT_EQ(noteFileName("glossary#bpm"), "glossary--bpm.md");
  EXPECT_EQ(noteFileName("glossary"), "glossary.md");
  EXPECT_EQ(readNote(folder, "never"), "");

  const std::string text = "line\r\nno final lf";
  EXPECT_TRUE(saveNote(folder, "guide", text));
  EXPECT_TRUE(stdfs::exists(folder + "/guide.md"));
  EXPECT_FALSE(stdfs::exists(folder + "/guide.md.tmp"));
  EXPECT_EQ(readNote(folder, "guide"), text);
  EXPECT_TRUE(saveNote(folder, "sub/page", "x"));
  EXPECT_EQ(readNote(folder, "sub/page"), "x");

  EXPECT_TRUE(saveNote(folder, "guide", "   \n"));
  EXPECT_FALSE(stdfs::exists(folder + "/guide.md"));
  EXPECT_TRUE(saveNote(folder, "guide", "   \n"));
}

TEST(HelpNotes, FailuresKeepTheOldNote) {
  test::TempFolder dir;
  const std::string folder = dir.file("notes");
  std::string error;
  for (const char* key : {"../escape", "a/../../b", "/etc/passwd"}) {
    EXPECT_FALSE(saveNote(folder, key, "x", &error)) << key;
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
    EXPECT_EQ(readNote(folder, key), "");
  }
  EXPECT_FALSE(stdfs::exists(dir.path() / "escape.md"));

  // A folder in the note's place: the rename cannot replace it.
  stdfs::create_directories(folder + "/busy.md/inside");
  EXPECT_FALSE(saveNote(folder, "busy", "x", &error));
  EXPECT_EQ(error, "cannot replace " + folder + "/busy.md");
  EXPECT_FALSE(stdfs::exists(folder + "/busy.md.tmp"));
  EXPECT_TRUE(stdfs::is_directory(folder + "/busy.md/inside"));
  EXPECT_FALSE(saveNote(folder, "busy", "", &error));
  EXPECT_EQ(error, "cannot remove " + folder + "/busy.md");
}

}  // namespace
}  // namespace ovrak::help
