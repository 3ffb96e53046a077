// Card files as a user meets them: written to a temporary folder, read by jq,
// loaded back; the reader's clamps, Base64 and every broken file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ovrak/Base64.h"
#include "ovrak/cards/CardFile.h"
#include "ovrak/cards/Looks.h"

namespace ovrak::cards {
namespace {

namespace fs = std::filesystem;

struct CardFileFolder {
  CardFileFolder() {
    std::string pattern = (fs::temp_directory_path() / "ovrak-cardfile-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~CardFileFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string path;
};

std::string cardFileRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string cardFileRun(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    ::pclose(p);
  }
  return out;
}

// A minimal file around the given members.
std::string cardFileWith(const std::string& members) {
  return "{\"formatVersion\":1,\"kind\":\"card\"" + (members.empty() ? "" : "," + members) + "}";
}

TEST(CardBase64, RfcVectorsAndTheReadersRules) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(base64Encode(plain), coded);
    EXPECT_EQ(base64Decode(coded), std::string(plain));
  }
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy \n"), "foobar");
  EXPECT_EQ(base64Decode("Zg"), "f");     // no padding: one byte
  EXPECT_EQ(base64Decode("Zg="), "f");
  EXPECT_FALSE(base64Decode("Zg==="));   // three "=" fail
  EXPECT_FALSE(base64Decode("Zg=a"));    // nothing after "="
  EXPECT_FALSE(base64Decode("Zm9v!"));
  std::string lines;
  const std::string long64 = base64Encode(std::string(300, '\x7f'));
  for (std::size_t i = 0; i < long64.size(); i += 76) lines += long64.substr(i, 76) + "\n";
  EXPECT_EQ(base64Decode(lines), std::string(300, '\x7f'));
}

TEST(CardFiles, ExportedFileReadsInOrderAndLoadsBack) {
  CardFileFolder folder;
  CardFile card;
  card.name = "Sunrise \xc3\xa9";
  card.created = "2026-12-17T05:00:00.000Z";
  card.transition = 7;
  card.fadeSec = 2.5f;
  card.state = defaultLook();
  card.thumbnail = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');
  card.follow = 4;
  const std::string path = folder.path + "/sub/one.card";
  std::string error;
  ASSERT_TRUE(storeCardFile(path, card, &error)) << error;
  const std::string text = cardFileRead(path);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\xc3\xa9"), std::string::npos);
  EXPECT_EQ(cardFileRun("jq -c keys_unsorted '" + path + "'"),
            "[\"auto\",\"created\",\"fadeSec\",\"formatVersion\",\"kind\",\"name\",\"state\",\"thumbnail\",\"transition\"]\n");
  EXPECT_EQ(cardFileRun("jq -r .transition '" + path + "'"), "Crossfade\n");
  EXPECT_EQ(cardFileRun("jq -r .thumbnail '" + path + "' | base64 -d | head -c 4 | od -An -c | tr -d ' \\n'"), "211PNG");
  CardFile back;
  ASSERT_TRUE(loadCardFile(path, back, &error)) << error;
  EXPECT_EQ(back.name, card.name);
  EXPECT_EQ(back.created, card.created);
  EXPECT_EQ(back.transition, 2);
  EXPECT_EQ(back.fadeSec, 2.5f);
  EXPECT_EQ(back.thumbnail, card.thumbnail);
  EXPECT_EQ(back.follow, 4);
  EXPECT_EQ(contentText(back.state), contentText(card.state));
  card.transition = -3;
  EXPECT_EQ(writeCardFile(card)["transition"], "Default");
}

TEST(CardFiles, TheReaderClampsAndPassesOver) {
  struct Case {
    const char* members;
    const char* field;
    float want;
  };
  const Case cases[] = {
      {"\"transition\":\"crossfade\"", "transition", 0},
      {"\"transition\":\"Cut\"", "transition", 1},
      {"\"transition\":2.9", "transition", 2},
      {"\"transition\":-1", "transition", 0},
      {"\"transition\":true", "transition", 0},
      {"\"fadeSec\":25", "fadeSec", 10},
      {"\"fadeSec\":-5", "fadeSec", -1},
      {"\"fadeSec\":\"3\"", "fadeSec", -1},
      {"\"auto\":{\"dwell\":-0.5}", "dwell", -1},
      {"\"auto\":{\"dwell\":12000}", "dwell", 9999},
      {"\"auto\":{\"weight\":11}", "weight", 10},
      {"\"auto\":{\"weight\":-2}", "weight", 0},
      {"\"auto\":{\"follow\":3.0}", "follow", -1},
      {"\"auto\":{\"follow\":-7}", "follow", -1},
      {"\"auto\":{\"follow\":12}", "follow", 12},
      {"\"auto\":{\"exclude\":1}", "exclude", 0},
      {"\"auto\":{\"exclude\":true}", "exclude", 1},
      {"\"auto\":[1]", "weight", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    CardFile out;
    ASSERT_TRUE(readCardFile(nlohmann::json::parse(cardFileWith(c.members)), out, nullptr));
    const std::string f = c.field;
    const float got = f == "transition" ? float(out.transition)
                      : f == "fadeSec"  ? out.fadeSec
                      : f == "dwell"    ? out.dwell
                      : f == "weight"   ? out.weight
                      : f == "follow"   ? float(out.follow)
                                        : float(out.exclude);
    EXPECT_EQ(got, c.want);
  }
}

TEST(CardFiles, StatesReadAsTheirLookOrTheDefault) {
  const nlohmann::json look = {{"layers", {{"children", {{{"name", "2"}}}}}}};
  CardFile a, b, c, d;
  ASSERT_TRUE(readCardFile(nlohmann::json::parse(cardFileWith("")), a, nullptr));
  EXPECT_EQ(a.state, defaultLook());
  ASSERT_TRUE(readCardFile(nlohmann::json::parse(cardFileWith("\"state\":{\"layers\":{}}")), b, nullptr));
  EXPECT_EQ(b.state, defaultLook());
  ASSERT_TRUE(readCardFile(nlohmann::json::parse(cardFileWith("\"state\":" + look.dump())), c, nullptr));
  ASSERT_TRUE(readCardFile(nlohmann::json::parse(cardFileWith("\"state\":" + nlohmann::json(look.dump()).dump())), d, nullptr));
  EXPECT_EQ(c.state, look);
  EXPECT_EQ(d.state, look);
}

TEST(CardFiles, BrokenFilesAreWordedAndLeftAlone) {
  CardFileFolder folder;
  struct Case {
    const char* file;
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"truncated.card", "{\"formatVersion\":1,\"kind\":\"ca", "truncated.card is not a card file (not a JSON object)"},
      {"cue.card", "{\"formatVersion\":1,\"kind\":\"cue\"}", "cue.card is a cue file, not a card file"},
      {"two.card", "{\"formatVersion\":2,\"kind\":\"card\"}", "two.card is format 2; this build reads card files of format 1"},
      {"thumb.card", cardFileWith("\"thumbnail\":\"Zg=a\""), "thumb.card is its thumbnail is not base64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.write(c.file, c.text);
    CardFile out;
    out.name = "kept";
    std::string error;
    EXPECT_FALSE(loadCardFile(path, out, &error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(out.name, "kept");
    EXPECT_EQ(cardFileRead(path), c.text);  // never rewritten or moved
  }
  CardFile out;
  std::string error;
  const std::string fraction = folder.write("fraction.card", "{\"formatVersion\":1.0,\"kind\":\"card\"}");
  EXPECT_FALSE(loadCardFile(fraction, out, &error));
  EXPECT_TRUE(error.rfind("fraction.card is ", 0) == 0) << error;
  EXPECT_FALSE(loadCardFile(folder.path, out, &error));
  EXPECT_EQ(error, "no file at " + folder.path);
  EXPECT_FALSE(loadCardFile("", out, &error));
  EXPECT_EQ(error, "no file at (no path)");
  EXPECT_FALSE(storeCardFile("", out, &error));
  EXPECT_EQ(error, "no target path");
  EXPECT_FALSE(storeCardFile(folder.path, out, &error));  // a folder in place of the file
  EXPECT_EQ(error, "cannot write " + folder.path);
  EXPECT_TRUE(fs::is_directory(folder.path));
}

}  // namespace
}  // namespace ovrak::cards
