#include <gtest/gtest.h>

#include "ovrak/remote/Help.h"

namespace ovrak::help {
namespace {

std::vector<std::string> helpFmMessages(const FrontMatter& fm) {
  std::vector<std::string> out;
  for (const Diagnostic& d : fm.diagnostics) out.push_back(std::to_string(d.line) + ":" + d.message);
  return out;
}

TEST(HelpFrontMatter, ValuesAndDiagnostics) {
  struct Case {
    const char* text;
    std::vector<std::string> diagnostics;
    std::function<void(const FrontMatter&)> check;
  };
  const Case cases[] = {
      {"# x\n", {}, [](const FrontMatter& f) {
         EXPECT_FALSE(f.hasFrontMatter);
         EXPECT_EQ(f.body, "# x\n");
         EXPECT_EQ(f.bodyLine, 1);
       }},
      {"\xEF\xBB\xBF---\ntitle: a\n---\n", {}, [](const FrontMatter& f) { EXPECT_FALSE(f.hasFrontMatter); }},
      {"---", {"1:front matter is not closed by a '---' line"}, [](const FrontMatter& f) {
         EXPECT_TRUE(f.hasFrontMatter);
         EXPECT_EQ(f.body, "");
         EXPECT_EQ(f.bodyLine, 2);
       }},
      {"---\ntitle: kept\n", {"1:front matter is not closed by a '---' line"}, [](const FrontMatter& f) {
         EXPECT_EQ(f.title, "kept");
         EXPECT_EQ(f.bodyLine, 3);
       }},
      {"  ---  \r\ntitle: A: B\r\n  ---\r\nbody\r\n", {}, [](const FrontMatter& f) {
         EXPECT_EQ(f.title, "A: B");
         EXPECT_EQ(f.body, "body\r\n");
         EXPECT_EQ(f.bodyLine, 4);
       }},
      {"---\ntitle: \"Q\"\nsummary: \"\nkind:\n---", {}, [](const FrontMatter& f) {
         EXPECT_EQ(f.title, "Q");
         EXPECT_EQ(f.summary, "\"");
         EXPECT_EQ(f.kind, "");
         EXPECT_EQ(f.body, "");
         EXPECT_EQ(f.bodyLine, 6);
         EXPECT_EQ(f.keys, (std::vector<std::string>{"title", "summary", "kind"}));
       }},
      {"---\norder: '7'\n---\n", {}, [](const FrontMatter& f) { EXPECT_EQ(f.order, 7); }},
      {"---\norder: -3\n---\n", {}, [](const FrontMatter& f) { EXPECT_EQ(f.order, -3); }},
      {"---\norder: +7\n---\n", {"2:'order' must be an integer"}, [](const FrontMatter& f) { EXPECT_EQ(f.order, 100); }},
      {"---\norder: 7.5\n---\n", {"2:'order' must be an integer"}, nullptr},
      {"---\norder:\n---\n", {"2:'order' must be an integer"}, nullptr},
      {"---\norder: 99999999999\n---\n", {"2:'order' must be an integer"}, nullptr},
      {"---\ntags: [a, b]\nwindows: []\nrelated: [a, ]\nkeywords: [ ]\n---\n", {}, [](const FrontMatter& f) {
         EXPECT_EQ(f.tags, (std::vector<std::string>{"a", "b"}));
         EXPECT_TRUE(f.windows.empty());
         EXPECT_EQ(f.related, (std::vector<std::string>{"a"}));
       }},
      {"---\ntags: [, a]\n---\n", {"2:'tags': an empty list item"},
       [](const FrontMatter& f) { EXPECT_EQ(f.tags, (std::vector<std::string>{"a"})); }},
      {"---\ntags: [a,,b]\n---\n", {"2:'tags': an empty list item"},
       [](const FrontMatter& f) { EXPECT_EQ(f.tags, (std::vector<std::string>{"a", "b"})); }},
      {"---\ntags: [\"a, b\"]\n---\n", {},
       [](const FrontMatter& f) { EXPECT_EQ(f.tags, (std::vector<std::string>{"\"a", "b\""})); }},
      {"---\ntags: a\nwindows:\nrelated: [a\n---\n",
       {"2:'tags' must be a list: [a, b]", "3:'windows' must be a list: [a, b]",
        "4:'related': unterminated list (multi-line values are not allowed)"},
       nullptr},
      {"---\ntitle: [a]\ntitle: b\nTitle: x\n  id: y\n- z\nnocolon\n---\n",
       {"2:'title' takes one value, not a list", "3:duplicate front matter key 'title'",
        "4:unknown front matter key 'Title'", "5:nested or multi-line values are not allowed in front matter",
        "6:nested or multi-line values are not allowed in front matter", "7:expected 'key: value'"},
       [](const FrontMatter& f) {
         EXPECT_EQ(f.title, "");
         EXPECT_EQ(f.keys, (std::vector<std::string>{"title"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FrontMatter fm = parseFrontMatter(c.text, "a/b.md");
    EXPECT_EQ(helpFmMessages(fm), c.diagnostics);
    for (const Diagnostic& d : fm.diagnostics) EXPECT_EQ(d.file, "a/b.md");
    if (c.check) c.check(fm);
  }
}

TEST(HelpFormat, AnchorsSlugsAndPlainText) {
  const Blocks doc = parseMarkdown("## Setup\n## Setup\n### Setup 1\n> [!TIP]\n> ## Setup\n## ***\n## !!\n", 1);
  std::vector<std::string> anchors;
  for (const Block& b : doc)
    if (b.kind == BlockKind::Heading) anchors.push_back(b.anchor);
    else anchors.push_back(b.children.at(0).anchor);
  EXPECT_EQ(anchors, (std::vector<std::string>{"setup", "setup-1", "setup-1-1", "setup-2", "", "-1"}));
  EXPECT_EQ(headingSlug("\xC3\x9Cn\xC3\xAF" "code & \xE2\x80\x9Cquotes\xE2\x80\x9D \xE2\x80\x94 x"),
            "\xC3\xBCn\xC3\xAF" "code--quotes--x");
  EXPECT_EQ(headingSlug(" A_b-C "), "-a_b-c-");

  EXPECT_EQ(plainText(parseMarkdown("```\ncode\n```\n![alt](p.png)\n", 1)), "");
  EXPECT_EQ(plainText(parseMarkdown("| a | b |\n|---|---|\n| c | d |\n", 1)), "a b\nc d\n");
  EXPECT_EQ(plainText(parseMarkdown("- one\n  - two\n\n> [!NOTE]\n> in **note**\n", 1)), "one\ntwo\nin note\n");
}

TEST(HelpFormat, DecodeUtf8FallsBackToBytes) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xC3";
  EXPECT_EQ(decodeUtf8(s, 0).value, 'a');
  EXPECT_EQ(decodeUtf8(s, 1).value, 0xE9u);
  EXPECT_EQ(decodeUtf8(s, 3).value, 0x20ACu);
  EXPECT_EQ(decodeUtf8(s, 6).value, 0x1F600u);
  EXPECT_EQ(decodeUtf8(s, 6).length, 4u);
  EXPECT_EQ(decodeUtf8(s, 10).value, 0x80u);  // stray continuation byte
  EXPECT_EQ(decodeUtf8(s, 11).value, 0xC3u);  // truncated at the end
  EXPECT_EQ(decodeUtf8(s, 11).length, 1u);
}

TEST(HelpFormat, ResolveLink) {
  const struct {
    const char* base;
    const char* target;
    const char* result;
  } cases[] = {
      {"guide/intro.md", "../other/page.md#x", "other/page.md#x"},
      {"guide/intro.md", "/a/./b.md", "a/b.md"},
      {"guide/intro.md", "", "guide/intro.md"},
      {"guide/intro.md", "#setup", "guide/intro.md#setup"},
      {"guide/intro.md", "pic/deck.png", "guide/pic/deck.png"},
      {"intro.md", "../x.md", ""},
      {"guide\\intro.md", "x.md", "x.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLink(c.base, c.target), c.result) << c.base << " " << c.target;
}

// ---- markdown ----

std::string helpMdShape(const Blocks& blocks);

std::string helpMdSpans(const Spans& spans) {
  std::string out;
  for (const Span& s : spans) {
    out += "{";
    if (s.bold) out += "b";
    if (s.italic) out += "i";
    if (s.code) out += "c";
    if (!s.link.empty()) out += "@" + s.link;
    out += ":" + s.text + "}";
  }
  return out;
}

std::string helpMdShape(const Blocks& blocks) {
  std::string out;
  for (const Block& b : blocks) {
    out += std::to_string(b.line);
    switch (b.kind) {
      case BlockKind::Heading: out += "H" + std::to_string(b.level) + "[" + b.text + "]"; break;
      case BlockKind::Paragraph: out += "P" + helpMdSpans(b.spans); break;
      case BlockKind::List:
        out += b.ordered ? "OL(" : "UL(";
        for (const ListItem& i : b.items) {
          out += std::to_string(i.number) + helpMdSpans(i.spans);
          if (!i.children.empty()) {
            out += i.childrenOrdered ? "<o" : "<u";
            for (const ListItem& c : i.children) out += std::to_string(c.number) + helpMdSpans(c.spans);
            out += ">";
          }
        }
        out += ")";
        break;
      case BlockKind::Table:
        out += "T" + std::to_string(b.aligns.size()) + "(";
        for (const auto& row : b.rows) {
          out += "[";
          for (const auto& cell : row) out += helpMdSpans(cell) + "|";
          out += "]";
        }
        out += ")";
        break;
      case BlockKind::Code: out += "C<" + b.info + ">[" + b.text + "]"; break;
      case BlockKind::Image: out += "I[" + b.text + "](" + b.src + ")"; break;
      case BlockKind::Callout:
        out += std::string("N") + calloutName(b.callout) + "(" + helpMdShape(b.children) + ")";
        break;
    }
    out += " ";
  }
  return out;
}

TEST(HelpMarkdown, Blocks) {
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"# Title\n#### Four\n## \n ## x\n", "1P{:# Title #### Four} 3H2[] 4P{:## x} "},
      {"text\n- item\n", "1P{:text} 2UL(0{:item}) "},
      {"text\n2. Notes\n", "1P{:text} 2OL(2{:Notes}) "},
      {"- a\n\n- b\n", "1UL(0{:a}0{:b}) "},
      {"- a\n\ntext\n", "1UL(0{:a}) 3P{:text} "},
      {"- a\nmore\n", "1UL(0{:a more}) "},
      {"- a\n1. b\n", "1UL(0{:a}) 2OL(1{:b}) "},
      {"- a\n  - b\n    - c\n", "1UL(0{:a}<u0{:b}0{:c}>) "},
      {"1234567890. x\n1. \n", "1P{:1234567890. x 1.} "},
      {"> one\n> two\n", "1P{:> one > two} "},
      {"> [!note]\n> ## Head\n> text\n", "1NNote(2H2[Head] 3P{:text} ) "},
      {"> [!NOTE] Title\n", "1P{:> [!NOTE] Title} "},
      {"> [!warning]\n> > [!tip]\n> > deep\n", "1NWarning(2NTip(3P{:deep} ) ) "},
      {"| a | b |\n|:--|--:|\n| 1 | 2 | 3 |\n| x |\n",
       "1T2([{:a}|{:b}|][{:1}|{:2}|][{:x}||]) "},
      {"| a |\n| :-: |\n| p \\| q | `r|s` |\n", "1T1([{:a}|][{:p | q}|]) "},
      {"| a |\n| a |\n", "1P{:| a | | a |} "},
      {"| a |\n| - | |\n", "1P{:| a | | - | |} "},
      {"  ```sh\n  x\n   y\n\tz\n", "1C<sh>[x\n y\n\tz] "},
      {"```\n<!-- kept -->\n```\nA <!-- gone\nstill gone\n--> B\n", "1C<>[<!-- kept -->] 4P{:A} 6P{:B} "},
      {"![alt text](img/a.png \"t\")\n  ![](x)\n![a](  )\n", "1I[alt text](img/a.png) 2I[](x) 3P{:![a](  )} "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(helpMdShape(parseMarkdown(c.text, 1)), c.shape) << c.text;
  // Line numbers are the file's.
  EXPECT_EQ(helpMdShape(parseMarkdown("x\n\n## h\n", 10)), "10P{:x} 12H2[h] ");
}

TEST(HelpMarkdown, Inline) {
  const struct {
    const char* text;
    const char* spans;
  } cases[] = {
      {"\\*lit\\* \\a", "{:*lit* \\a}"},
      {"**bold *and* italic**", "{b:bold }{bi:and}{b: italic}"},
      {"* not italic*", "{:* not italic*}"},
      {"****", "{:****}"},
      {"``a`b``", "{c:a`b}"},
      {"` x `y", "{c:x}{:y}"},
      {"`open", "{:`open}"},
      {"[a] [b](c d)", "{:[a] }{@c:b}"},
      {"[x](", "{:[x](}"},
      {"[**b** [n]](t)", "{b@t:b}{@t: [n]}"},
      {"![a](b) c", "{:!}{@b:a}{: c}"},
      {"_under_", "{:_under_}"},
      {"*a **b** c*", "{i:a }{bi:b}{i: c}"},
  };
  for (const auto& c : cases) EXPECT_EQ(helpMdSpans(parseInline(c.text)), c.spans) << c.text;
}

TEST(HelpMarkdown, CalloutNestingIsBounded) {
  std::string deep;
  for (int i = 1; i <= 300; ++i) deep += std::string(static_cast<std::size_t>(i), '>') + " [!NOTE]\n";
  const Blocks blocks = parseMarkdown(deep, 1);
  int depth = 0;
  for (const Blocks* level = &blocks; !level->empty() && level->front().kind == BlockKind::Callout;
       level = &level->front().children)
    ++depth;
  EXPECT_EQ(depth, 64);
}

}  // namespace
}  // namespace ovrak::help
