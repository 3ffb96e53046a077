#pragma once
// The help content: articles in a narrow Markdown dialect under "docs/help",
// parsed into a plain document model, indexed once into an immutable value
// that any thread may share, searched, and the user's notes beside them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {

// ASCII letters lower-cased; every other byte kept.
std::string asciiLower(std::string_view text);

}  // namespace ovrak

namespace ovrak::help {

struct Diagnostic {
  std::string file;
  std::int32_t line = 0;
  std::string message;
};

enum class BlockKind : std::int32_t { Heading = 0, Paragraph = 1, List = 2, Table = 3, Code = 4, Image = 5, Callout = 6 };
enum class ColumnAlign : std::int32_t { Default = 0, Left = 1, Center = 2, Right = 3 };
enum class CalloutKind : std::int32_t { Note = 0, Tip = 1, Warning = 2, Concept = 3, Live = 4 };

// "Note", "Tip", … ; empty for a value outside the table.
const char* calloutName(CalloutKind kind);

struct Span {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool code = false;
  std::string link;
};
using Spans = std::vector<Span>;

struct ListItem {
  Spans spans;
  std::vector<ListItem> children;  // nested items never have children of their own
  bool childrenOrdered = false;
  std::int32_t number = 0;
};

struct Block {
  BlockKind kind = BlockKind::Paragraph;
  std::int32_t line = 0;
  std::int32_t level = 0;
  std::string anchor;
  std::string text;
  Spans spans;
  bool ordered = false;
  std::vector<ListItem> items;
  std::vector<std::vector<Spans>> rows;  // header row first; one cell per column
  std::vector<ColumnAlign> aligns;
  std::string info;
  std::string src;
  CalloutKind callout = CalloutKind::Note;
  std::vector<Block> children;
};
using Blocks = std::vector<Block>;

struct FrontMatter {
  std::string id, title, category, kind, status, summary;
  std::vector<std::string> tags, windows, related, keywords;
  std::int32_t order = 100;
  bool hasFrontMatter = false;
  std::vector<std::string> keys;
  std::string_view body;  // into the caller's text
  std::int32_t bodyLine = 1;
  std::vector<Diagnostic> diagnostics;
};

// ---- article format ----
FrontMatter parseFrontMatter(std::string_view text, std::string_view path);
std::string unquoteValue(std::string_view value);
std::string headingSlug(std::string_view text);
struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 1;
};
CodePoint decodeUtf8(std::string_view text, std::size_t pos);
std::string spansText(const Spans& spans);
void listText(const std::vector<ListItem>& items, std::string& out);
std::string plainText(const Blocks& blocks);
// Empty when the target climbs out of the help folder.
std::string resolveLink(std::string_view base, std::string_view target);

// ---- markdown ----
std::vector<std::string> splitLines(std::string_view text);
std::vector<std::string> stripComments(std::vector<std::string> lines);
Blocks parseMarkdown(std::string_view body, std::int32_t firstLine);

struct InlineStyle {
  bool bold = false;
  bool italic = false;
  std::string link;
};
Spans parseInline(std::string_view text);
void parseInlineInto(std::string_view text, const InlineStyle& style, Spans& out);
void appendSpan(std::string_view text, const InlineStyle& style, bool code, Spans& out);

struct ListMarker {
  int indent = 0;
  bool ordered = false;
  std::int32_t number = 0;
  std::string_view text;
};
bool isFenceLine(std::string_view line);
bool matchHeading(std::string_view line, std::int32_t& level, std::string_view& text);
bool matchImageLine(std::string_view line, std::string_view& alt, std::string_view& target);
bool matchListMarker(std::string_view line, ListMarker& marker);
bool matchCalloutMarker(std::string_view text, CalloutKind& kind);
bool parseDelimiterRow(std::string_view line, std::vector<ColumnAlign>& aligns);
std::vector<Spans> splitTableRow(std::string_view line);

class BlockParser {
 public:
  BlockParser(std::vector<std::string> lines, std::int32_t baseLine);
  Blocks run();
  void step();
  void flushParagraph();
  void appendParagraphLine(std::string_view line);
  void parseFence();
  void parseList();
  void parseQuote();
  void parseTable();

 private:
  std::int32_t lineNumber(std::size_t i) const { return baseLine_ + static_cast<std::int32_t>(i); }
  std::vector<std::string> lines_;
  std::int32_t baseLine_;
  std::size_t index_ = 0;
  Blocks blocks_;
  std::string paragraph_;
  std::int32_t paragraphLine_ = 0;
  int depth_ = 0;  // callouts this parser sits inside
};

// ---- index ----
struct Article {
  std::string id, title, category, kind, status, summary;
  std::vector<std::string> tags, windows, related, keywords;
  std::int32_t order = 100;
  bool hasFrontMatter = false;
  std::vector<std::string> keys;
  std::string path;
  Blocks blocks;
  bool isGlossaryEntry = false;
  std::string group;
  std::int32_t line = 0;
  std::string titleKey, tagKey, headingKey;
  std::vector<std::string> words;
  std::string bodyText;
  std::vector<std::string> anchors;
};

struct Category {
  std::string id;
  std::string title;
  std::vector<std::int32_t> articles;
  bool listed = false;
};

struct Index {
  std::string root;
  bool exists = false;
  std::vector<Category> categories;
  bool hasCategoriesFile = false;
  std::vector<Article> articles;
  std::vector<std::string> tags;
  bool hasTagsFile = false;
  std::vector<std::string> images;
  std::vector<Diagnostic> diagnostics;
};

std::string resolveHelpDir(const std::string& primaryRoot, const std::string& fallbackRoot);
std::string resolveHelpDir(const std::string& primaryRoot, const std::string& fallbackRoot,
                           const std::function<bool(const std::string&)>& isDirectory);
// The development source folder this build was made from; the help folder's
// fallback root.
std::string sourceRoot();
std::uint64_t folderStamp(const std::string& path);
Index buildIndex(const std::string& path);
int findArticle(const Index& index, std::string_view id);
const Category* findCategory(const Index& index, std::string_view id);
std::vector<std::string> usedTags(const Index& index);
void prepareArticle(Article& article, bool withWords);
void collectHeadings(const Blocks& blocks, std::string& headingText, std::vector<std::string>& anchors);
std::vector<std::string> wordSet(std::string_view text);

// ---- glossary ----
void buildGlossary(Index& index, const Article& glossary, std::string_view fileText, const std::string& relPath);
bool parseHelpLine(std::string_view line, std::vector<std::string>& tags, std::vector<std::string>& windows,
                   std::vector<std::string>& related, std::string& error);
std::string firstSentence(std::string_view text);

// ---- search ----
struct SearchHit {
  std::int32_t article = 0;
  std::int32_t score = 0;
  std::string snippet;
};
std::vector<SearchHit> search(const Index& index, std::string_view query, const std::vector<std::string>& tags,
                              std::size_t maxHits);
bool hasAllTags(const Article& article, const std::vector<std::string>& tags);
std::vector<std::string> tokenizeQuery(std::string_view query);
int fuzzyScore(std::string_view term, std::string_view text);
int fuzzyScoreFrom(std::string_view term, std::string_view text, std::size_t start);
int bestWordScore(std::string_view term, std::string_view text);
std::string makeSnippet(const Article& article, std::string_view word);
bool hitBefore(const Index& index, const SearchHit& a, const SearchHit& b);

// ---- notes ----
std::string noteFileName(std::string_view key);
std::string readNote(const std::string& folder, std::string_view key);
bool saveNote(const std::string& folder, std::string_view key, std::string_view text, std::string* error = nullptr);
bool writeTextAtomically(const std::string& path, std::string_view text, std::string* error = nullptr);

}  // namespace ovrak::help
