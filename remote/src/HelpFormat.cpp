// Article files: front matter, heading anchors, plain text and links.
#include <charconv>
#include <climits>

#include "HelpText.h"
#include "ovrak/Utf8.h"
#include "ovrak/remote/Help.h"

namespace ovrak {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace ovrak

namespace ovrak::help {

const char* calloutName(CalloutKind kind) {
  switch (kind) {
    case CalloutKind::Note: return "Note";
    case CalloutKind::Tip: return "Tip";
    case CalloutKind::Warning: return "Warning";
    case CalloutKind::Concept: return "Concept";
    case CalloutKind::Live: return "Live";
  }
  return "";
}

std::string_view helpTrim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  std::size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

int helpIndent(std::string_view line) {
  int n = 0;
  for (char c : line) {
    if (c == ' ') n += 1;
    else if (c == '\t') n += 4;
    else break;
  }
  return n;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf == std::string_view::npos) {
      // The empty piece after a final LF is not a line; an empty text is one.
      if (!piece.empty() || lines.empty()) {
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        lines.emplace_back(piece);
      }
      break;
    }
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    start = lf + 1;
  }
  return lines;
}

std::string unquoteValue(std::string_view value) {
  value = helpTrim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

namespace {

enum class FmKey { Id, Title, Category, Kind, Status, Summary, Order, Tags, Windows, Related, Keywords, Unknown };

FmKey frontMatterKey(std::string_view key) {
  static constexpr std::pair<std::string_view, FmKey> table[] = {
      {"id", FmKey::Id},           {"title", FmKey::Title},     {"category", FmKey::Category},
      {"kind", FmKey::Kind},       {"status", FmKey::Status},   {"summary", FmKey::Summary},
      {"order", FmKey::Order},     {"tags", FmKey::Tags},       {"windows", FmKey::Windows},
      {"related", FmKey::Related}, {"keywords", FmKey::Keywords}};
  for (const auto& [name, k] : table)
    if (name == key) return k;
  return FmKey::Unknown;
}

bool parseWholeInt(std::string_view text, std::int32_t& out) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  long long v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

FrontMatter parseFrontMatter(std::string_view text, std::string_view path) {
  FrontMatter fm;
  fm.body = text;
  struct Line {
    std::string_view text;
    std::size_t next;  // offset after the line's LF (or the text's end)
  };
  std::vector<Line> lines;
  {
    std::size_t start = 0;
    while (true) {
      const std::size_t lf = text.find('\n', start);
      if (lf == std::string_view::npos) {
        std::string_view piece = text.substr(start);
        if (!piece.empty() || lines.empty()) {
          if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
          lines.push_back({piece, text.size()});
        }
        break;
      }
      std::string_view piece = text.substr(start, lf - start);
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      lines.push_back({piece, lf + 1});
      start = lf + 1;
    }
  }
  if (helpTrim(lines[0].text) != "---") return fm;
  fm.hasFrontMatter = true;
  auto report = [&](std::size_t i, std::string message) {
    fm.diagnostics.push_back({std::string(path), static_cast<std::int32_t>(i + 1), std::move(message)});
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i].text;
    const std::string_view trimmed = helpTrim(line);
    if (trimmed == "---") {
      fm.body = text.substr(lines[i].next);
      fm.bodyLine = static_cast<std::int32_t>(i + 2);
      return fm;
    }
    if (trimmed.empty()) continue;
    if (line[0] == ' ' || line[0] == '\t' || line[0] == '-') {
      report(i, "nested or multi-line values are not allowed in front matter");
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      report(i, "expected 'key: value'");
      continue;
    }
    const std::string key(helpTrim(line.substr(0, colon)));
    const std::string_view value = helpTrim(line.substr(colon + 1));
    const FmKey k = frontMatterKey(key);
    if (k == FmKey::Unknown) {
      report(i, "unknown front matter key '" + key + "'");
      continue;
    }
    bool seen = false;
    for (const std::string& s : fm.keys) seen = seen || s == key;
    if (seen) {
      report(i, "duplicate front matter key '" + key + "'");
      continue;
    }
    fm.keys.push_back(key);
    std::vector<std::string>* list = nullptr;
    std::string* field = nullptr;
    switch (k) {
      case FmKey::Id: field = &fm.id; break;
      case FmKey::Title: field = &fm.title; break;
      case FmKey::Category: field = &fm.category; break;
      case FmKey::Kind: field = &fm.kind; break;
      case FmKey::Status: field = &fm.status; break;
      case FmKey::Summary: field = &fm.summary; break;
      case FmKey::Tags: list = &fm.tags; break;
      case FmKey::Windows: list = &fm.windows; break;
      case FmKey::Related: list = &fm.related; break;
      case FmKey::Keywords: list = &fm.keywords; break;
      case FmKey::Order: case FmKey::Unknown: break;
    }
    if (!list) {
      if (!value.empty() && value[0] == '[') {
        report(i, "'" + key + "' takes one value, not a list");
        continue;
      }
      std::string v = unquoteValue(value);
      if (k == FmKey::Order) {
        if (!parseWholeInt(v, fm.order)) report(i, "'order' must be an integer");
      } else {
        *field = std::move(v);
      }
      continue;
    }
    if (value.empty() || value[0] != '[') {
      report(i, "'" + key + "' must be a list: [a, b]");
      continue;
    }
    if (value.back() != ']' || value.size() < 2) {
      report(i, "'" + key + "': unterminated list (multi-line values are not allowed)");
      continue;
    }
    std::vector<std::string> items;
    std::string_view rest = value.substr(1, value.size() - 2);
    while (!helpTrim(rest).empty()) {
      const std::size_t comma = rest.find(',');
      std::string piece = unquoteValue(rest.substr(0, comma));
      if (!piece.empty()) items.push_back(std::move(piece));
      else report(i, "'" + key + "': an empty list item");
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    *list = std::move(items);
  }
  fm.diagnostics.push_back({std::string(path), 1, "front matter is not closed by a '---' line"});
  fm.body = text.substr(text.size());
  fm.bodyLine = static_cast<std::int32_t>(lines.size() + 1);
  return fm;
}

CodePoint decodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(pos);
  if (b < 0x80) return {b, 1};
  std::size_t need = 0;
  std::uint32_t value = 0;
  if ((b & 0xE0) == 0xC0) need = 1, value = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) need = 2, value = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) need = 3, value = b & 0x07;
  else return {b, 1};
  if (pos + need >= text.size()) return {b, 1};
  for (std::size_t k = 1; k <= need; ++k) {
    if ((byte(pos + k) & 0xC0) != 0x80) return {b, 1};
    value = (value << 6) | (byte(pos + k) & 0x3F);
  }
  return {value, need + 1};
}

namespace {

bool slugDrops(std::uint32_t cp) {
  static constexpr std::uint32_t ranges[][2] = {
      {0x00A0, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2000, 0x206F},   {0x20A0, 0x20CF},
      {0x2100, 0x214F}, {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x2900, 0x2BFF},   {0x3000, 0x303F},
      {0x1F000, 0x1FAFF}};
  for (const auto& r : ranges)
    if (cp >= r[0] && cp <= r[1]) return true;
  return false;
}

}  // namespace

std::string headingSlug(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint c = decodeUtf8(text, i);
    i += c.length;
    const std::uint32_t cp = c.value;
    if (cp < 0x80) {
      if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) out += static_cast<char>(cp);
      else if (cp >= 'A' && cp <= 'Z') out += static_cast<char>(cp - 'A' + 'a');
      else if (cp == ' ') out += '-';
      else if (cp == '-' || cp == '_') out += static_cast<char>(cp);
      continue;
    }
    if (slugDrops(cp)) continue;
    appendUtf8(out, static_cast<char32_t>(cp >= 0xC0 && cp <= 0xDE ? cp + 32 : cp));
  }
  return out;
}

std::string spansText(const Spans& spans) {
  std::string out;
  for (const Span& s : spans) out += s.text;
  return out;
}

void listText(const std::vector<ListItem>& items, std::string& out) {
  for (const ListItem& item : items) {
    out += spansText(item.spans);
    out += '\n';
    listText(item.children, out);
  }
}

namespace {

void appendPlain(const Blocks& blocks, std::string& out) {
  for (const Block& b : blocks) {
    switch (b.kind) {
      case BlockKind::Heading: out += b.text; out += '\n'; break;
      case BlockKind::Paragraph: out += spansText(b.spans); out += '\n'; break;
      case BlockKind::List: listText(b.items, out); break;
      case BlockKind::Table:
        for (const auto& row : b.rows) {
          for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += ' ';
            out += spansText(row[c]);
          }
          out += '\n';
        }
        break;
      case BlockKind::Callout: appendPlain(b.children, out); break;
      case BlockKind::Code: case BlockKind::Image: break;
    }
  }
}

void splitSlashes(std::string_view s, std::vector<std::string_view>& out) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = s.find('/', start);
    out.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

}  // namespace

std::string plainText(const Blocks& blocks) {
  std::string out;
  appendPlain(blocks, out);
  return out;
}

std::string resolveLink(std::string_view base, std::string_view target) {
  const std::size_t hash = target.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : target.substr(hash);
  const std::string_view path = target.substr(0, hash);
  if (path.empty()) return std::string(base) + std::string(fragment);
  std::vector<std::string_view> segments;
  if (path[0] != '/') {
    const std::size_t last = base.rfind('/');
    if (last != std::string_view::npos) splitSlashes(base.substr(0, last), segments);
  }
  std::vector<std::string_view> pieces;
  splitSlashes(path, pieces);
  for (std::string_view piece : pieces) {
    if (piece == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!piece.empty() && piece != ".") {
      segments.push_back(piece);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  out += fragment;
  return out;
}

}  // namespace ovrak::help
