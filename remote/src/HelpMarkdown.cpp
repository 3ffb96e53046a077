// The help dialect of Markdown: line-driven blocks, recursive inline spans.
// What matches no construct is paragraph text; nothing here fails.
#include <unordered_map>
#include <unordered_set>

#include "HelpText.h"
#include "ovrak/remote/Help.h"

namespace ovrak::help {
namespace {

// Quotes inside quotes each run a nested parser; past this depth a callout
// reads as a plain quote so a hostile file cannot exhaust the stack.
constexpr int kMaxCalloutDepth = 64;

bool isAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isBlank(std::string_view line) { return helpTrim(line).empty(); }

// Anchors given so far, and per slug the next number to try, so a long
// article with many equal headings stays linear.
struct AnchorState {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, int> next;
};

void assignAnchors(Blocks& blocks, AnchorState& state) {
  for (Block& b : blocks) {
    if (b.kind == BlockKind::Callout) {
      assignAnchors(b.children, state);
      continue;
    }
    if (b.kind != BlockKind::Heading) continue;
    const std::string slug = headingSlug(b.text);
    std::string anchor = slug;
    if (state.used.count(anchor)) {
      int& k = state.next[slug];
      do anchor = slug + "-" + std::to_string(++k);
      while (state.used.count(anchor));
    }
    state.used.insert(anchor);
    b.anchor = std::move(anchor);
  }
}

}  // namespace

std::vector<std::string> stripComments(std::vector<std::string> lines) {
  bool inComment = false;
  bool inFence = false;
  for (std::string& line : lines) {
    if (!inComment && isFenceLine(line)) inFence = !inFence;
    if (inFence && !inComment) continue;
    std::string kept;
    std::size_t pos = 0;
    while (true) {
      if (!inComment) {
        const std::size_t open = line.size() - pos >= 4 ? line.find("<!--", pos) : std::string::npos;
        if (open == std::string::npos) {
          kept.append(line, pos, std::string::npos);
          break;
        }
        kept.append(line, pos, open - pos);
        inComment = true;
        pos = open + 4;
      } else {
        const std::size_t close = line.size() - pos >= 3 ? line.find("-->", pos) : std::string::npos;
        if (close == std::string::npos) break;
        inComment = false;
        pos = close + 3;
      }
    }
    line = isBlank(kept) ? std::string() : std::move(kept);
  }
  return lines;
}

Blocks parseMarkdown(std::string_view body, std::int32_t firstLine) {
  Blocks blocks = BlockParser(stripComments(splitLines(body)), firstLine).run();
  AnchorState anchors;
  assignAnchors(blocks, anchors);
  return blocks;
}

// ---- line tests ----

bool isFenceLine(std::string_view line) {
  const std::string_view t = helpTrim(line);
  return helpIndent(line) <= 3 && t.size() >= 3 && t.substr(0, 3) == "```";
}

bool matchHeading(std::string_view line, std::int32_t& level, std::string_view& text) {
  if (line.substr(0, 4) == "### ") {
    level = 3;
    text = helpTrim(line.substr(4));
    return true;
  }
  if (line.substr(0, 3) == "## ") {
    level = 2;
    text = helpTrim(line.substr(3));
    return true;
  }
  return false;
}

bool matchImageLine(std::string_view line, std::string_view& alt, std::string_view& target) {
  const std::string_view t = helpTrim(line);
  if (t.size() < 2 || t.substr(0, 2) != "![" || t.back() != ')') return false;
  const std::size_t mid = t.find("](", 2);
  if (mid == std::string_view::npos || mid + 2 > t.size() - 1) return false;
  std::string_view tgt = helpTrim(t.substr(mid + 2, t.size() - 1 - (mid + 2)));
  tgt = tgt.substr(0, tgt.find(' '));
  if (tgt.empty()) return false;
  alt = t.substr(2, mid - 2);
  target = tgt;
  return true;
}

bool matchListMarker(std::string_view line, ListMarker& marker) {
  const std::string_view t = helpTrim(line);
  marker.indent = helpIndent(line);
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') {
    marker.ordered = false;
    marker.number = 0;
    marker.text = helpTrim(t.substr(2));
    return true;
  }
  std::size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9 || t.size() < digits + 2) return false;
  if ((t[digits] != '.' && t[digits] != ')') || t[digits + 1] != ' ') return false;
  std::int32_t number = 0;
  for (std::size_t k = 0; k < digits; ++k) number = number * 10 + (t[k] - '0');
  marker.ordered = true;
  marker.number = number;
  marker.text = helpTrim(t.substr(digits + 2));
  return true;
}

bool matchCalloutMarker(std::string_view text, CalloutKind& kind) {
  if (text.size() <= 3 || text[0] != '[' || text[1] != '!' || text.back() != ']') return false;
  const std::string word = asciiLower(text.substr(2, text.size() - 3));
  static constexpr std::pair<std::string_view, CalloutKind> words[] = {{"note", CalloutKind::Note},
                                                                       {"tip", CalloutKind::Tip},
                                                                       {"warning", CalloutKind::Warning},
                                                                       {"concept", CalloutKind::Concept},
                                                                       {"live", CalloutKind::Live}};
  for (const auto& [w, k] : words)
    if (w == word) {
      kind = k;
      return true;
    }
  return false;
}

bool parseDelimiterRow(std::string_view line, std::vector<ColumnAlign>& aligns) {
  std::string_view t = helpTrim(line);
  if (t.empty() || t[0] != '|') return false;
  t.remove_prefix(1);
  if (!t.empty() && t.back() == '|') t.remove_suffix(1);
  std::vector<ColumnAlign> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = t.find('|', start);
    std::string_view cell = helpTrim(t.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (cell.empty()) return false;
    const bool left = cell.front() == ':';
    if (left) cell.remove_prefix(1);
    const bool right = !cell.empty() && cell.back() == ':';
    if (right) cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return false;
    out.push_back(left && right ? ColumnAlign::Center
                  : right       ? ColumnAlign::Right
                  : left        ? ColumnAlign::Left
                                : ColumnAlign::Default);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  aligns = std::move(out);
  return true;
}

std::vector<Spans> splitTableRow(std::string_view line) {
  std::string_view t = helpTrim(line);
  if (!t.empty() && t.front() == '|') t.remove_prefix(1);
  if (!t.empty() && t.back() == '|') t.remove_suffix(1);
  std::vector<Spans> cells;
  std::string cell;
  auto finish = [&] {
    Spans spans;
    parseInlineInto(helpTrim(cell), InlineStyle{}, spans);
    cells.push_back(std::move(spans));
    cell.clear();
  };
  bool inCode = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (c == '`') {
      inCode = !inCode;
      cell += c;
    } else if (c == '|' && !inCode) {
      finish();
    } else {
      cell += c;
    }
  }
  finish();
  return cells;
}

// ---- inline ----

void appendSpan(std::string_view text, const InlineStyle& style, bool code, Spans& out) {
  if (text.empty()) return;
  if (!out.empty()) {
    Span& last = out.back();
    if (last.bold == style.bold && last.italic == style.italic && last.code == code && last.link == style.link) {
      last.text += text;
      return;
    }
  }
  out.push_back(Span{std::string(text), style.bold, style.italic, code, style.link});
}

namespace {

// The end of an emphasis opened before `from`: a backslash hides the next
// character, code spans are jumped over. `single` looks for one asterisk
// (pairs skipped as a unit), otherwise for the first pair.
std::size_t findEmphasisClose(std::string_view text, std::size_t from, bool single) {
  std::size_t j = from;
  while (j < text.size()) {
    const char c = text[j];
    if (c == '\\') {
      j += 2;
      continue;
    }
    if (c == '`') {
      const std::size_t next = text.find('`', j + 1);
      if (next == std::string_view::npos) return std::string_view::npos;
      j = next + 1;
      continue;
    }
    if (c == '*') {
      const bool pair = j + 1 < text.size() && text[j + 1] == '*';
      if (!single) {
        if (pair) return j;
      } else if (pair) {
        j += 2;
        continue;
      } else if (j > from && text[j - 1] == '*') {
        ++j;
        continue;
      } else {
        return j;
      }
    }
    ++j;
  }
  return std::string_view::npos;
}

}  // namespace

void parseInlineInto(std::string_view text, const InlineStyle& style, Spans& out) {
  std::string buf;
  auto flush = [&] {
    appendSpan(buf, style, false, out);
    buf.clear();
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 < n && isAsciiPunct(text[i + 1])) {
        buf += text[i + 1];
        i += 2;
      } else {
        buf += '\\';
        ++i;
      }
      continue;
    }
    if (c == '`') {
      std::size_t run = 0;
      while (i + run < n && text[i + run] == '`') ++run;
      const std::string_view fence = text.substr(i, run);
      const std::size_t close = text.find(fence, i + run);
      if (close == std::string_view::npos) {
        buf += fence;
        i += run;
        continue;
      }
      flush();
      std::string_view content = text.substr(i + run, close - (i + run));
      if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ')
        content = content.substr(1, content.size() - 2);
      appendSpan(content, style, true, out);
      i = close + run;
      continue;
    }
    if (c == '*' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t close = findEmphasisClose(text, i + 2, false);
      if (close != std::string_view::npos && close > i + 2) {
        flush();
        InlineStyle inner = style;
        inner.bold = true;
        parseInlineInto(text.substr(i + 2, close - (i + 2)), inner, out);
        i = close + 2;
      } else {
        buf += "**";
        i += 2;
      }
      continue;
    }
    if (c == '*') {
      const std::size_t close = findEmphasisClose(text, i + 1, true);
      if (close != std::string_view::npos && close > i + 1 && text[i + 1] != ' ') {
        flush();
        InlineStyle inner = style;
        inner.italic = true;
        parseInlineInto(text.substr(i + 1, close - (i + 1)), inner, out);
        i = close + 1;
      } else {
        buf += '*';
        ++i;
      }
      continue;
    }
    if (c == '[' && style.link.empty()) {
      std::size_t j = i;
      int depth = 0;
      bool closed = false;
      while (j < n) {
        if (text[j] == '\\') {
          j += 2;
          continue;
        }
        if (text[j] == '[') ++depth;
        if (text[j] == ']' && --depth == 0) {
          closed = true;
          break;
        }
        ++j;
      }
      std::size_t paren = std::string_view::npos;
      if (closed && j + 2 < n && text[j + 1] == '(') paren = text.find(')', j + 2);
      if (paren != std::string_view::npos) {
        std::string_view target = helpTrim(text.substr(j + 2, paren - (j + 2)));
        target = target.substr(0, target.find(' '));
        if (!target.empty()) {
          flush();
          InlineStyle inner = style;
          inner.link = std::string(target);
          parseInlineInto(text.substr(i + 1, j - (i + 1)), inner, out);
          i = paren + 1;
          continue;
        }
      }
      buf += '[';
      ++i;
      continue;
    }
    buf += c;
    ++i;
  }
  flush();
}

Spans parseInline(std::string_view text) {
  Spans out;
  parseInlineInto(text, InlineStyle{}, out);
  return out;
}

// ---- blocks ----

BlockParser::BlockParser(std::vector<std::string> lines, std::int32_t baseLine)
    : lines_(std::move(lines)), baseLine_(baseLine) {}

Blocks BlockParser::run() {
  while (index_ < lines_.size()) step();
  flushParagraph();
  return std::move(blocks_);
}

void BlockParser::step() {
  const std::string_view line = lines_[index_];
  const std::string_view trimmed = helpTrim(line);
  if (trimmed.empty()) {
    flushParagraph();
    ++index_;
    return;
  }
  if (isFenceLine(line)) {
    flushParagraph();
    parseFence();
    return;
  }
  std::int32_t level = 0;
  std::string_view text;
  if (matchHeading(line, level, text)) {
    flushParagraph();
    Block b;
    b.kind = BlockKind::Heading;
    b.line = lineNumber(index_);
    b.level = level;
    b.spans = parseInline(text);
    b.text = spansText(b.spans);
    blocks_.push_back(std::move(b));
    ++index_;
    return;
  }
  std::string_view alt, target;
  if (matchImageLine(line, alt, target)) {
    flushParagraph();
    Block b;
    b.kind = BlockKind::Image;
    b.line = lineNumber(index_);
    b.text = std::string(alt);
    b.src = std::string(target);
    blocks_.push_back(std::move(b));
    ++index_;
    return;
  }
  std::vector<ColumnAlign> aligns;
  if (trimmed[0] == '|' && index_ + 1 < lines_.size() && parseDelimiterRow(lines_[index_ + 1], aligns)) {
    flushParagraph();
    parseTable();
    return;
  }
  if (trimmed[0] == '>' && helpIndent(line) <= 3) {
    flushParagraph();
    parseQuote();
    return;
  }
  ListMarker marker;
  if (matchListMarker(line, marker) && marker.indent <= 1) {
    flushParagraph();
    parseList();
    return;
  }
  appendParagraphLine(line);
  ++index_;
}

void BlockParser::appendParagraphLine(std::string_view line) {
  if (paragraph_.empty()) paragraphLine_ = lineNumber(index_);
  else paragraph_ += ' ';
  paragraph_ += helpTrim(line);
}

void BlockParser::flushParagraph() {
  if (paragraph_.empty()) return;
  Block b;
  b.kind = BlockKind::Paragraph;
  b.line = paragraphLine_;
  b.spans = parseInline(paragraph_);
  blocks_.push_back(std::move(b));
  paragraph_.clear();
}

void BlockParser::parseFence() {
  Block b;
  b.kind = BlockKind::Code;
  b.line = lineNumber(index_);
  b.info = std::string(helpTrim(helpTrim(lines_[index_]).substr(3)));
  const int dedent = helpIndent(lines_[index_]);
  ++index_;
  while (index_ < lines_.size()) {
    const std::string_view l = lines_[index_];
    const std::string_view t = helpTrim(l);
    if (helpIndent(l) <= 3 && t.size() >= 3 && t.substr(0, 3) == "```") {
      ++index_;
      break;
    }
    std::size_t drop = 0;
    while (drop < l.size() && static_cast<int>(drop) < dedent && l[drop] == ' ') ++drop;
    b.text.append(l.substr(drop));
    b.text += '\n';
    ++index_;
  }
  if (!b.text.empty()) b.text.pop_back();
  blocks_.push_back(std::move(b));
}

void BlockParser::parseList() {
  struct Pending {
    std::string text;
    std::int32_t number = 0;
    bool ordered = false;
    std::vector<Pending> nested;
  };
  Block b;
  b.kind = BlockKind::List;
  b.line = lineNumber(index_);
  ListMarker first;
  matchListMarker(lines_[index_], first);
  b.ordered = first.ordered;
  std::vector<Pending> top;
  std::string* target = nullptr;
  bool sawBlank = false;
  while (index_ < lines_.size()) {
    const std::string_view l = lines_[index_];
    const std::string_view t = helpTrim(l);
    if (t.empty()) {
      sawBlank = true;
      ++index_;
      continue;
    }
    ListMarker m;
    if (matchListMarker(l, m)) {
      if (m.indent <= 1) {
        if (m.ordered != b.ordered) break;
        top.push_back(Pending{std::string(m.text), m.number, m.ordered, {}});
        target = &top.back().text;
      } else {
        top.back().nested.push_back(Pending{std::string(m.text), m.number, m.ordered, {}});
        target = &top.back().nested.back().text;
      }
      sawBlank = false;
      ++index_;
      continue;
    }
    std::int32_t level = 0;
    std::string_view heading;
    if (isFenceLine(l) || matchHeading(l, level, heading) || t[0] == '|' || t[0] == '>') break;
    if (sawBlank && helpIndent(l) < 2) break;
    *target += ' ';
    *target += t;
    ++index_;
  }
  for (Pending& p : top) {
    ListItem item;
    item.spans = parseInline(p.text);
    item.number = p.number;
    if (!p.nested.empty()) item.childrenOrdered = p.nested.front().ordered;
    for (Pending& k : p.nested) {
      ListItem child;
      child.spans = parseInline(k.text);
      child.number = k.number;
      item.children.push_back(std::move(child));
    }
    b.items.push_back(std::move(item));
  }
  blocks_.push_back(std::move(b));
}

void BlockParser::parseQuote() {
  const std::size_t start = index_;
  std::vector<std::string> content;
  while (index_ < lines_.size()) {
    std::string_view t = helpTrim(lines_[index_]);
    if (t.empty() || t[0] != '>') break;
    t.remove_prefix(1);
    if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
    content.emplace_back(t);
    ++index_;
  }
  CalloutKind kind = CalloutKind::Note;
  if (depth_ < kMaxCalloutDepth && matchCalloutMarker(helpTrim(content[0]), kind)) {
    Block b;
    b.kind = BlockKind::Callout;
    b.line = lineNumber(start);
    b.callout = kind;
    content.erase(content.begin());
    BlockParser nested(std::move(content), lineNumber(start) + 1);
    nested.depth_ = depth_ + 1;
    b.children = nested.run();
    blocks_.push_back(std::move(b));
    return;
  }
  const std::size_t end = index_;
  for (index_ = start; index_ < end; ++index_) appendParagraphLine(lines_[index_]);
  flushParagraph();
}

void BlockParser::parseTable() {
  Block b;
  b.kind = BlockKind::Table;
  b.line = lineNumber(index_);
  parseDelimiterRow(lines_[index_ + 1], b.aligns);
  b.rows.push_back(splitTableRow(lines_[index_]));
  index_ += 2;
  while (index_ < lines_.size()) {
    const std::string_view t = helpTrim(lines_[index_]);
    if (t.empty() || t[0] != '|') break;
    b.rows.push_back(splitTableRow(lines_[index_]));
    ++index_;
  }
  for (auto& row : b.rows) row.resize(b.aligns.size());
  blocks_.push_back(std::move(b));
}

}  // namespace ovrak::help
