// Help articles as a user or a broken checkout could leave them: any bytes
// through front matter, the markdown parser, help lines, links and search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/remote/Help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using namespace ovrak::help;
  const FrontMatter fm = parseFrontMatter(text, "fuzz/article.md");
  Article article;
  article.title = fm.title;
  article.summary = fm.summary;
  article.tags = fm.tags;
  article.keywords = fm.keywords;
  article.blocks = parseMarkdown(fm.body, fm.bodyLine);
  prepareArticle(article, true);

  // The first line doubles as a help line, a link against the second, and a query.
  const std::size_t lf = text.find('\n');
  const std::string_view first = std::string_view(text).substr(0, lf);
  const std::string_view rest = lf == std::string::npos ? std::string_view() : std::string_view(text).substr(lf + 1);
  std::vector<std::string> tags, windows, related;
  std::string error;
  parseHelpLine(first, tags, windows, related, error);
  resolveLink(first, rest.substr(0, rest.find('\n')));
  firstSentence(article.bodyText);

  Index index;
  index.articles.push_back(std::move(article));
  const auto hits = search(index, first.substr(0, 64), {}, 10);
  if (hits.size() > 1) __builtin_trap();
  return 0;
}
