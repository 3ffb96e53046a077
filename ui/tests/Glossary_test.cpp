// Glossary lookups by window id or term: the alias table first (as the id
// stands, then its stem without trailing digits), then the text as a term,
// then its stem as a term.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ovrak/ui/Help.h"

namespace ovrak::ui::help {
namespace {

TEST(Glossary, EntriesByWindowIdOrTerm) {
  struct Row {
    const char* text;
    const char* term;  // null: none
  };
  const Row rows[] = {
      {"cardBrowser", "Card Browser"},  // alias, id as it stands
      {"shaderEditor", "Shader"},
      {"deck5", "Deck window"},         // alias through the stem
      {"monitor2", "Monitor"},
      {"deck", "Deck window"},          // the alias wins over the term "Deck" in another case
      {"Deck", "Deck"},                 // aliases compare exactly: this is the term
      {"Main Throttle", "Main Throttle"},
      {"main throttle", "Main Throttle"},  // terms compare without case
      {"map MODE", "Map mode"},
      {"Palette3", "Palette"},          // the term without its digits
      {"Monitor12", "Monitor"},
      {"porrik", nullptr},              // an alias whose term this table lacks stops there
      {"glossary", nullptr},
      {"", nullptr},
      {"42", nullptr},                  // digits only: no stem
      {"Main Throttle ", nullptr},      // no trimming
      {"Main Throttl", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const GlossaryEntry* e = glossaryEntry(r.text);
    if (!r.term) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->term, r.term);
  }
}

TEST(Glossary, SectionsAreConsecutiveAndEveryEntryIsDefined) {
  std::set<std::string_view> finished;
  std::string_view current;
  for (const GlossaryEntry& e : glossaryEntries()) {
    SCOPED_TRACE(std::string(e.term));
    EXPECT_FALSE(e.definition.empty());
    EXPECT_EQ(findGlossaryTerm(e.term), &e) << "a term listed twice";
    if (e.section != current) {
      EXPECT_FALSE(finished.count(e.section)) << "section split: " << e.section;
      if (!current.empty()) finished.insert(current);
      current = e.section;
    }
  }
}

}  // namespace
}  // namespace ovrak::ui::help
