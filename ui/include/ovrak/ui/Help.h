#pragma once
// The program's own glossary (compiled in, not read from the help folder) and
// the three help windows: Help, Glossary and Start here. Main thread.
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ovrak::help {
struct Index;
}

namespace ovrak::ui {

struct PanelCtx;
class PanelShell;

namespace help {

struct GlossaryEntry {
  std::string_view term;
  std::string_view section;
  std::string_view definition;
  std::string_view shortDefinition;  // for tooltips; empty: the definition itself
};

// The whole table, sections consecutive, for the glossary window.
std::span<const GlossaryEntry> glossaryEntries();
// The entry whose term equals the text, ASCII letters compared without case.
const GlossaryEntry* findGlossaryTerm(std::string_view text);
// A window id or a term: the id's alias (as it stands, then without its
// trailing digits) names the term; otherwise the text, then the text without
// its trailing digits, is looked up as a term. Null when nothing matches.
const GlossaryEntry* glossaryEntry(std::string_view idOrTerm);

// The contents of a term's tooltip: the term, then its short definition,
// wrapped at 40 font sizes. The caller opens and closes the tooltip.
void drawGlossaryEntry(const GlossaryEntry& entry);
// Inside an open tooltip: a separator and the entry of `term`; nothing when it is unknown.
void glossaryHint(std::string_view term);

}  // namespace help

// The Help window: takes the slug posted under "help" and shows that article
// of the loaded help content; this build loads none.
class HelpPanel {
 public:
  HelpPanel();
  ~HelpPanel();
  void body(PanelCtx& ctx);
  void tick(PanelCtx& ctx, bool open);
  // The article's title; "" when the slug is unknown or no content is loaded.
  std::string title(std::string_view slug) const;
  const std::string& page() const { return page_; }

 private:
  std::shared_ptr<const ovrak::help::Index> content_;  // null until loaded
  std::string page_ = "home";
};

// The Glossary window: every term by section.
class GlossaryPanel {
 public:
  void body(PanelCtx& ctx);
};

// The Start here window; `page` counts from 0.
class StartPanel {
 public:
  void body(PanelCtx& ctx);
  void reset() { page = 0; }
  int page = 0;
};

}  // namespace ovrak::ui
