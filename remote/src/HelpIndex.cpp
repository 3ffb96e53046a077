// The help folder: its change stamp and the one immutable index built from it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "HelpText.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/remote/Help.h"

namespace ovrak::help {
namespace {

namespace stdfs = std::filesystem;

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimAsciiSpace(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && stdfs::is_directory(path, ec);
}

// Every regular file below `root`; permission-refused folders are skipped,
// links to folders not followed, and another error ends the walk with what
// was found.
template <class Visit>
void walkFiles(const std::string& root, Visit&& visit) {
  std::error_code ec;
  stdfs::recursive_directory_iterator it(root, stdfs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) visit(*it);
  }
}

void readCategories(Index& index, const std::string& file) {
  const auto text = files::readWhole(file);
  if (!text) return;
  index.hasCategoriesFile = true;
  const FrontMatter fm = parseFrontMatter(*text, file);
  const Blocks blocks = parseMarkdown(fm.body, fm.bodyLine);
  for (const Block& b : blocks) {
    if (b.kind != BlockKind::Table || b.rows.empty()) continue;
    int keyCol = -1;
    int titleCol = -1;
    const auto& header = b.rows.front();
    for (std::size_t c = 0; c < header.size(); ++c) {
      const std::string cell = asciiLower(trimAsciiSpace(spansText(header[c])));
      if (cell == "key") keyCol = static_cast<int>(c);
      if (cell == "title") titleCol = static_cast<int>(c);
    }
    if (keyCol < 0 || titleCol < 0) continue;
    for (std::size_t r = 1; r < b.rows.size(); ++r) {
      const std::string key(trimAsciiSpace(spansText(b.rows[r][keyCol])));
      if (key.empty()) continue;
      index.categories.push_back({key, std::string(trimAsciiSpace(spansText(b.rows[r][titleCol]))), {}, true});
    }
    return;
  }
  index.diagnostics.push_back({file, 0, "no table with a Key and a Title column"});
}

void readTags(Index& index, const std::string& file) {
  const auto text = files::readWhole(file);
  if (!text) return;
  index.hasTagsFile = true;
  const FrontMatter fm = parseFrontMatter(*text, file);
  const Blocks blocks = parseMarkdown(fm.body, fm.bodyLine);
  std::vector<std::string> names;
  for (const Block& b : blocks) {
    if (b.kind == BlockKind::Table) {
      for (std::size_t r = 1; r < b.rows.size(); ++r)
        if (!b.rows[r].empty()) names.emplace_back(trimAsciiSpace(spansText(b.rows[r][0])));
    } else if (b.kind == BlockKind::List) {
      for (const ListItem& item : b.items) {
        const auto code = std::find_if(item.spans.begin(), item.spans.end(), [](const Span& s) { return s.code; });
        if (code != item.spans.end()) {
          names.push_back(code->text);
          continue;
        }
        const std::string all = spansText(item.spans);
        std::string_view name = trimAsciiSpace(all);
        const std::size_t cut = name.find_first_of(std::string_view(" \t:\xE2\x80\x94", 6));
        names.emplace_back(name.substr(0, cut));
      }
    }
  }
  for (std::string& n : names) {
    std::string tag = asciiLower(trimAsciiSpace(n));
    if (!tag.empty()) index.tags.push_back(std::move(tag));
  }
  std::sort(index.tags.begin(), index.tags.end());
  index.tags.erase(std::unique(index.tags.begin(), index.tags.end()), index.tags.end());
}

void copyFrontMatter(const FrontMatter& fm, Article& a) {
  a.id = fm.id;
  a.title = fm.title;
  a.category = fm.category;
  a.kind = fm.kind;
  a.status = fm.status;
  a.summary = fm.summary;
  a.tags = fm.tags;
  a.windows = fm.windows;
  a.related = fm.related;
  a.keywords = fm.keywords;
  a.order = fm.order;
  a.hasFrontMatter = fm.hasFrontMatter;
  a.keys = fm.keys;
}

bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

void addArticleFile(Index& index, const stdfs::path& file, const std::string& rel, const std::string& first) {
  const auto text = files::readWhole(file.string());
  if (!text) {
    index.diagnostics.push_back({rel, 0, "cannot be read"});
    return;
  }
  const FrontMatter fm = parseFrontMatter(*text, rel);
  index.diagnostics.insert(index.diagnostics.end(), fm.diagnostics.begin(), fm.diagnostics.end());
  Article a;
  copyFrontMatter(fm, a);
  a.path = rel;
  a.line = 1;
  if (a.id.empty()) {
    const std::string name = file.filename().string();
    a.id = name.substr(0, name.rfind('.'));
  }
  if (a.category.empty()) a.category = first;
  if (a.title.empty()) a.title = a.id;
  a.blocks = parseMarkdown(fm.body, fm.bodyLine);
  const bool glossary = a.kind == "glossary" && first == "glossary";
  prepareArticle(a, !glossary);
  index.articles.push_back(a);
  if (glossary) buildGlossary(index, a, *text, rel);
}

bool titleBefore(const std::string& a, const std::string& b) { return asciiLower(a) < asciiLower(b); }

}  // namespace

std::string resolveHelpDir(const std::string& primaryRoot, const std::string& fallbackRoot,
                           const std::function<bool(const std::string&)>& isDirectory) {
  const std::string primary = primaryRoot.empty() ? std::string() : primaryRoot + "/docs/help";
  const std::string fallback = fallbackRoot.empty() ? std::string() : fallbackRoot + "/docs/help";
  if (!primary.empty() && isDirectory(primary)) return primary;
  if (!fallback.empty() && isDirectory(fallback)) return fallback;
  return !fallback.empty() ? fallback : primary;
}

std::string resolveHelpDir(const std::string& primaryRoot, const std::string& fallbackRoot) {
  return resolveHelpDir(primaryRoot, fallbackRoot, isFolder);
}

namespace {

struct StampEntry {
  std::string path;
  std::uint64_t size;
  std::int64_t time;
};

// One directory level: regular files with one stat each, folders walked in
// turn; links to folders are not followed, folders that refuse are skipped.
void stampWalk(const std::string& folder, std::vector<StampEntry>& out, int depth) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    std::string full = folder + "/" + name;
    unsigned char type = e->d_type;
    if (type == DT_DIR) {
      if (depth < 64) stampWalk(full, out, depth + 1);
      continue;
    }
    struct stat st {};
    const bool known = ::fstatat(fd, name, &st, 0) == 0;
    if (type == DT_UNKNOWN && known && S_ISDIR(st.st_mode)) {
      struct stat self {};
      if (::fstatat(fd, name, &self, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(self.st_mode) && depth < 64)
        stampWalk(full, out, depth + 1);
      continue;
    }
    if (!known) {
      if (type == DT_REG) out.push_back({std::move(full), ~std::uint64_t{0}, INT64_MIN});
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.push_back({std::move(full), static_cast<std::uint64_t>(st.st_size), ns});
  }
  ::closedir(dir);
}

}  // namespace

std::uint64_t folderStamp(const std::string& path) {
  if (!isFolder(path)) return 0;
  std::vector<StampEntry> entries;
  stampWalk(path, entries, 0);
  std::sort(entries.begin(), entries.end(), [](const StampEntry& a, const StampEntry& b) { return a.path < b.path; });
  std::uint64_t h = 0x14650FB0739D0383ull;
  const auto mix = [&h](unsigned char b) { h = (h ^ b) * 0x100000001B3ull; };
  for (const StampEntry& e : entries) {
    for (char c : e.path) mix(static_cast<unsigned char>(c));
    for (int k = 0; k < 8; ++k) mix(static_cast<unsigned char>(e.size >> (8 * k)));
    const auto t = static_cast<std::uint64_t>(e.time);
    for (int k = 0; k < 8; ++k) mix(static_cast<unsigned char>(t >> (8 * k)));
  }
  return h == 0 ? 1 : h;
}

Index buildIndex(const std::string& path) {
  Index index;
  std::string root = path;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  index.root = root;
  if (!isFolder(root)) return index;
  index.exists = true;
  readCategories(index, root + "/_meta/categories.md");
  readTags(index, root + "/_meta/tags.md");

  std::vector<stdfs::path> files;
  walkFiles(root, [&](const stdfs::directory_entry& e) { files.push_back(e.path()); });
  std::sort(files.begin(), files.end());
  const stdfs::path rootPath(root);
  for (const stdfs::path& file : files) {
    const std::string rel = file.lexically_relative(rootPath).generic_string();
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rel.size()) {
      const std::size_t sep = rel.find_first_of("/\\", start);
      const std::string piece = rel.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
      if (!piece.empty()) parts.push_back(piece);
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    if (parts.empty()) continue;
    const std::string& first = parts.front();
    if (first == "img") {
      index.images.push_back(rel);
      continue;
    }
    if (first == "_meta" || first == "shots") continue;
    if (file.extension() != ".md") continue;
    if (parts.size() == 1) {
      if (asciiLower(parts[0]) != "readme.md")
        index.diagnostics.push_back({rel, 0, "an article must sit in a category directory"});
      continue;
    }
    if (parts.size() >= 3) {
      index.diagnostics.push_back({rel, 0, "articles sit one level deep: <category>/<id>.md"});
      continue;
    }
    addArticleFile(index, file, rel, first);
  }

  for (const Article& a : index.articles)
    if (!findCategory(index, a.category)) index.categories.push_back({a.category, a.category, {}, false});
  for (Category& c : index.categories) {
    for (std::size_t i = 0; i < index.articles.size(); ++i)
      if (index.articles[i].category == c.id) c.articles.push_back(static_cast<std::int32_t>(i));
    std::stable_sort(c.articles.begin(), c.articles.end(), [&](std::int32_t x, std::int32_t y) {
      const Article& a = index.articles[x];
      const Article& b = index.articles[y];
      if (a.isGlossaryEntry != b.isGlossaryEntry) return !a.isGlossaryEntry;
      if (a.isGlossaryEntry) return false;
      if (a.order != b.order) return a.order < b.order;
      return titleBefore(a.title, b.title);
    });
  }
  return index;
}

int findArticle(const Index& index, std::string_view id) {
  for (std::size_t i = 0; i < index.articles.size(); ++i)
    if (index.articles[i].id == id) return static_cast<int>(i);
  return -1;
}

const Category* findCategory(const Index& index, std::string_view id) {
  for (const Category& c : index.categories)
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<std::string> usedTags(const Index& index) {
  std::vector<std::string> out;
  for (const Article& a : index.articles) out.insert(out.end(), a.tags.begin(), a.tags.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void collectHeadings(const Blocks& blocks, std::string& headingText, std::vector<std::string>& anchors) {
  for (const Block& b : blocks) {
    if (b.kind == BlockKind::Callout) collectHeadings(b.children, headingText, anchors);
    if (b.kind != BlockKind::Heading) continue;
    headingText += b.text;
    headingText += ' ';
    anchors.push_back(b.anchor);
  }
}

void prepareArticle(Article& a, bool withWords) {
  a.titleKey = asciiLower(a.title);
  std::string tagText;
  for (const std::string& t : a.tags) tagText += t + ' ';
  for (const std::string& k : a.keywords) tagText += k + ' ';
  a.tagKey = asciiLower(tagText);
  a.anchors.clear();
  std::string headings;
  collectHeadings(a.blocks, headings, a.anchors);
  a.headingKey = asciiLower(headings);
  a.bodyText = plainText(a.blocks);
  if (withWords) a.words = wordSet(a.summary + "\n" + a.bodyText);
}

std::vector<std::string> wordSet(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto finish = [&] {
    if (word.size() >= 2) words.push_back(word);
    word.clear();
  };
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isWordByte(c) || c == '-' || c == '_') word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : ch;
    else finish();
  }
  finish();
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// ---- glossary ----

std::string firstSentence(std::string_view text) {
  text = trimAsciiSpace(text);
  text = text.substr(0, text.find('\n'));
  const std::size_t stop = text.find(". ");
  if (stop != std::string_view::npos) text = text.substr(0, stop + 1);
  return std::string(text);
}

bool parseHelpLine(std::string_view line, std::vector<std::string>& tags, std::vector<std::string>& windows,
                   std::vector<std::string>& related, std::string& error) {
  line = trimAsciiSpace(line);
  if (line.size() < 7 || line.substr(0, 4) != "<!--" || line.substr(line.size() - 3) != "-->") return false;
  const std::string_view inner = trimAsciiSpace(line.substr(4, line.size() - 7));
  if (inner.substr(0, 5) != "help:") return false;
  std::string_view rest = trimAsciiSpace(inner.substr(5));
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string_view item = trimAsciiSpace(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = "help line: '" + std::string(item) + "' has no '='";
      continue;
    }
    const std::string key(trimAsciiSpace(item.substr(0, eq)));
    std::vector<std::string> values;
    std::string_view value = item.substr(eq + 1);
    while (true) {
      const std::size_t comma = value.find(',');
      const std::string_view piece = trimAsciiSpace(value.substr(0, comma));
      if (!piece.empty()) values.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      value = value.substr(comma + 1);
    }
    if (key == "tags") tags = std::move(values);
    else if (key == "windows") windows = std::move(values);
    else if (key == "related") related = std::move(values);
    else error = "help line: unknown key '" + key + "' (tags, windows, related)";
  }
  return true;
}

void buildGlossary(Index& index, const Article& glossary, std::string_view fileText, const std::string& relPath) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = fileText.find('\n', start);
    lines.push_back(fileText.substr(start, lf == std::string_view::npos ? lf : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  std::string group;
  const Blocks& blocks = glossary.blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& h = blocks[i];
    if (h.kind != BlockKind::Heading) continue;
    if (h.level == 2) {
      group = h.text;
      continue;
    }
    Article e;
    e.id = "glossary#" + h.anchor;
    e.title = h.text;
    e.category = glossary.category.empty() ? "glossary" : glossary.category;
    e.kind = "glossary";
    e.status = glossary.status;
    e.order = 100;
    e.hasFrontMatter = true;
    e.path = glossary.path;
    for (std::size_t k = i + 1; k < blocks.size() && blocks[k].kind != BlockKind::Heading; ++k)
      e.blocks.push_back(blocks[k]);
    e.isGlossaryEntry = true;
    e.group = group;
    e.line = h.line;
    const auto below = static_cast<std::size_t>(h.line);
    if (h.line > 0 && lines.size() > below) {
      std::string error;
      if (parseHelpLine(lines[below], e.tags, e.windows, e.related, error) && !error.empty())
        index.diagnostics.push_back({relPath, h.line + 1, error});
    }
    prepareArticle(e, true);
    e.summary = firstSentence(e.bodyText);
    e.anchors = {h.anchor};
    index.articles.push_back(std::move(e));
  }
}

}  // namespace ovrak::help
