// Ranking help articles for a typed query: a fuzzy subsequence match that
// favours word starts and runs, weighted by where it matched.
#include <algorithm>

#include "ovrak/remote/Help.h"

namespace ovrak::help {
namespace {

bool isSearchWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool isQuerySpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool hasAllTags(const Article& article, const std::vector<std::string>& tags) {
  for (const std::string& t : tags)
    if (std::find(article.tags.begin(), article.tags.end(), t) == article.tags.end()) return false;
  return true;
}

std::vector<std::string> tokenizeQuery(std::string_view query) {
  std::vector<std::string> terms;
  std::size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && isQuerySpace(query[i])) ++i;
    const std::size_t start = i;
    while (i < query.size() && !isQuerySpace(query[i])) ++i;
    if (i > start) terms.push_back(asciiLower(query.substr(start, i - start)));
  }
  return terms;
}

int fuzzyScoreFrom(std::string_view term, std::string_view text, std::size_t start) {
  int score = 0;
  std::size_t k = 0;
  std::size_t prev = 0;
  int run = 0;
  for (std::size_t m = start; m < text.size() && k < term.size(); ++m) {
    if (text[m] != term[k]) continue;
    int add = (m != 0 && isSearchWordByte(static_cast<unsigned char>(text[m - 1]))) ? 16 : (k == 0 ? 36 : 26);
    if (k > 0) {
      if (m == prev + 1) {
        add += 6 + 6 * run;
        ++run;
      } else {
        add -= static_cast<int>(m - prev + 2);
        run = 0;
      }
    }
    score += add;
    prev = m;
    ++k;
  }
  return score;
}

int fuzzyScore(std::string_view term, std::string_view text) {
  if (term.empty()) return 0;
  if (text.size() < term.size()) return -1;
  if (text == term) return fuzzyScoreFrom(term, text, 0) + 36;
  int best = -1;
  std::size_t start = 0;
  const std::size_t widest = 2 * term.size() + 4;
  while (start < text.size()) {
    std::size_t pos = start;
    std::size_t end = 0;
    for (char c : term) {
      const std::size_t at = text.find(c, pos);
      if (at == std::string_view::npos) return best;
      end = at;
      pos = at + 1;
    }
    // The tightest window that ends where the forward match ended.
    std::size_t begin = end;
    for (std::size_t k = term.size() - 1; k-- > 0;) {
      std::size_t at = begin - 1;
      while (text[at] != term[k]) --at;
      begin = at;
    }
    if (end - begin + 1 <= widest) best = std::max(best, fuzzyScoreFrom(term, text, begin) + (begin == 0 ? 12 : 0));
    start = begin + 1;
  }
  return best;
}

int bestWordScore(std::string_view term, std::string_view text) {
  int s = fuzzyScore(term, text);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !isSearchWordByte(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && isSearchWordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) s = std::max(s, fuzzyScore(term, text.substr(start, i - start)));
  }
  return s;
}

std::string makeSnippet(const Article& article, std::string_view word) {
  const std::string& body = article.bodyText;
  if (word.empty() || word.size() > body.size()) return article.summary;
  const std::size_t g = asciiLower(body).find(word);
  if (g == std::string::npos) return article.summary;
  const std::size_t lf = g == 0 ? std::string::npos : body.rfind('\n', g - 1);
  const std::size_t lineStart = lf == std::string::npos ? 0 : lf + 1;
  const std::size_t next = body.find('\n', g);
  const std::size_t lineEnd = next == std::string::npos ? body.size() : next;
  const auto continuation = [&](std::size_t p) { return (static_cast<unsigned char>(body[p]) & 0xC0) == 0x80; };
  std::size_t start = lineStart;
  if (g >= 40 && g - 40 > lineStart) {
    start = g - 40;
    while (start > lineStart && continuation(start)) --start;
  }
  std::size_t end = std::min(g + 90, lineEnd);
  while (end < lineEnd && continuation(end)) ++end;
  std::string out;
  if (start > lineStart) out += "\xE2\x80\xA6";
  out.append(body, start, end - start);
  if (end < lineEnd) out += "\xE2\x80\xA6";
  return out;
}

bool hitBefore(const Index& index, const SearchHit& a, const SearchHit& b) {
  if (a.score != b.score) return a.score > b.score;
  return asciiLower(index.articles[a.article].title) < asciiLower(index.articles[b.article].title);
}

std::vector<SearchHit> search(const Index& index, std::string_view query, const std::vector<std::string>& tags,
                              std::size_t maxHits) {
  std::vector<SearchHit> hits;
  const std::vector<std::string> terms = tokenizeQuery(query);
  if (terms.empty()) return hits;
  for (std::size_t i = 0; i < index.articles.size(); ++i) {
    const Article& a = index.articles[i];
    if (!hasAllTags(a, tags)) continue;
    int total = 0;
    int bestWord = -1;
    std::string_view bestText;
    bool all = true;
    for (const std::string& term : terms) {
      int v = -1;
      if (const int s = bestWordScore(term, a.titleKey); s >= 0) v = std::max(v, 4 * s);
      if (const int s = bestWordScore(term, a.tagKey); s >= 0) v = std::max(v, 3 * s);
      if (const int s = bestWordScore(term, a.headingKey); s >= 0) v = std::max(v, 2 * s);
      int w = -1;
      std::string_view wordHere;
      for (const std::string& word : a.words) {
        if (word.size() < term.size()) continue;
        const int s = fuzzyScore(term, word);
        if (s > w) {
          w = s;
          wordHere = word;
        }
      }
      if (w >= 0) {
        v = std::max(v, w);
        if (w > bestWord) {
          bestWord = w;
          bestText = wordHere;
        }
      }
      if (v < 0) {
        all = false;
        break;
      }
      total += v;
    }
    if (!all) continue;
    hits.push_back({static_cast<std::int32_t>(i), total, makeSnippet(a, bestText)});
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [&](const SearchHit& x, const SearchHit& y) { return hitBefore(index, x, y); });
  if (hits.size() > maxHits) hits.resize(maxHits);
  return hits;
}

}  // namespace ovrak::help
