// The road of a Take end to end: the application and the real engine on an
// offscreen context, cards commands sent over a real patch API socket, output
// 0's pixels read back frame by frame, and every host the engine makes counted.
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppRoad.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::test {
namespace {

constexpr int kCardsRoadW = 48;
constexpr int kCardsRoadH = 27;
constexpr Rgba kCardsRed{255.f, 0.f, 0.f, 255.f};
constexpr Rgba kCardsGreen{0.f, 255.f, 0.f, 255.f};

// Deck 0 plays solid red at output 0; its second card holds the same look in green.
class AppCardsTest : public AppRoadTest {
 protected:
  void SetUp() override {
    AppRoadTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Pictures are kept beside a show: a new one, before the deck is set up.
    if (withCardPictures) showSlug = app->showStore.newShow(app->tree(), "Pictures");
    set("compositor/decks/0/width", float(kCardsRoadW));
    set("compositor/decks/0/height", float(kCardsRoadH));
    set("compositor/decks/0/layers/0/opacity", 1.f);
    set("compositor/decks/0/layers/0/blendMode", 0.f);
    set("compositor/decks/0/layers/0/content/opacity", 1.f);
    setText("compositor/decks/0/layers/0/content/plugin", "solid-red.so");
    set("project/crossfadeSec", 0.f);
    set("outputs/0/live", 1.f);
    set("outputs/0/deck", 0.f);
    set("outputs/0/routing", 0.f);
    set("outputs/0/resMode", 0.f);
    ASSERT_GT(framesUntil(kCardsRed, 30), 0);
    ASSERT_EQ(cards::readCard(app->tree(), 0).size(), 8u) << "the first tick seeds the deck";

    std::string look = cards::contentText(cards::captureContent(app->tree(), 0, 0));
    const std::string red = "solid-red.so";
    look.replace(look.find(red), red.size(), "solid-green.so");
    app->tree().setText(cards::cardKeyPath(0, 1, "state"), look);
  }
  std::string result() { return textAt(*app, "cards/result"); }
  std::string showSlug;
  // Previews card 2 and steps until the engine has loaded its generator.
  void previewCardTwo(LoopbackClient& c) {
    ASSERT_EQ(ask(c, "fire cards/commands/cardSelect cardDeck=0 cardPos=1"), "ok");
    EXPECT_EQ(result(), "Deck 1: previewing \u201cCard 2\u201d");
    for (int i = 0; i < 30 && hostLoads < 2; ++i) frame();
    ASSERT_EQ(hostLoads, 2);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(near(centre(), kCardsRed));
  }
  bool onAir() {
    const std::string r = result();
    return r.size() >= 10 && r.compare(r.size() - 10, 10, " is on air") == 0;
  }
};

class AppCardPicturesTest : public AppCardsTest {
 protected:
  void SetUp() override {
    withCardPictures = true;
    AppCardsTest::SetUp();
  }
  // The centre of a card picture beside the show, once the store has written it (bounded).
  std::optional<Rgba> pictureCentre(const std::filesystem::path& file) {
    for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::ifstream in(file, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    const stbi_uc* c = px + (std::size_t(h / 2) * std::size_t(w) + std::size_t(w / 2)) * 4;
    const Rgba centre{float(c[0]), float(c[1]), float(c[2]), float(c[3])};
    stbi_image_free(px);
    return centre;
  }
};

}  // namespace

TEST_F(AppCardPicturesTest, ThePicturesOfTheOnAirAndThePreviewedCardAreWrittenBesideTheShow) {
  ASSERT_FALSE(showSlug.empty());
  const std::filesystem::path beside = std::filesystem::path(config.path) / "shows" / (showSlug + ".cards");
  const std::vector<cards::CardRecord> list = cards::readCard(app->tree(), 0);
  ASSERT_GE(list.size(), 2u);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());

  ASSERT_EQ(ask(c, "fire cards/commands/cardPinThumb cardDeck=0 cardPos=0"), "ok");
  EXPECT_EQ(result(), "Deck 1: “Card 1” thumbnail frozen (on air)");
  const std::optional<Rgba> red = pictureCentre(beside / ("0-" + std::to_string(list[0].id) + ".png"));
  ASSERT_TRUE(red.has_value()) << "no picture of the on-air card";
  EXPECT_TRUE(near(*red, kCardsRed)) << red->r << "," << red->g << "," << red->b;

  previewCardTwo(c);
  const std::optional<Rgba> green = pictureCentre(beside / ("0-" + std::to_string(list[1].id) + ".png"));
  ASSERT_TRUE(green.has_value()) << "no picture of the previewed card";
  EXPECT_TRUE(near(*green, kCardsGreen)) << green->r << "," << green->g << "," << green->b;
  EXPECT_GT(cards::readCard(app->tree(), 0)[1].thumbStamp, cards::readCard(app->tree(), 0)[0].thumbStamp);
  EXPECT_EQ(hostLoads, 2) << "pictures load no generator";

  // Away to another show and back: the pictures are read again and the cards get new, distinct stamps.
  const int before = cards::readCard(app->tree(), 0)[1].thumbStamp;
  ASSERT_FALSE(app->showStore.newShow(app->tree(), "Elsewhere").empty());
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(app->showStore.switchShow(app->tree(), showSlug));
  for (int i = 0; i < 3; ++i) frame();
  const std::vector<cards::CardRecord> back = cards::readCard(app->tree(), 0);
  ASSERT_GE(back.size(), 3u);
  EXPECT_GT(back[0].thumbStamp, before);
  EXPECT_GT(back[1].thumbStamp, before);
  EXPECT_NE(back[0].thumbStamp, back[1].thumbStamp);
  EXPECT_EQ(back[2].thumbStamp, 0) << "a card without a picture";
  EXPECT_TRUE(back[0].pinned);
}

TEST_F(AppCardsTest, ACutShowsTheNewCardAtOnceAndUndoPutsTheOldOneBack) {
  set("compositor/decks/0/cardTransition", 0.f);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());
  previewCardTwo(c);

  c.send("fire cards/commands/cardTake cardDeck=0\n");
  int shown = -1;
  for (int i = 1; i <= 10 && shown < 0; ++i) {
    frame();
    if (near(centre(), kCardsGreen)) shown = i;
  }
  EXPECT_GE(shown, 1);
  EXPECT_LE(shown, 3);
  EXPECT_EQ(answerOf(c), "ok");
  for (int i = 0; i < 20 && !onAir(); ++i) frame();
  EXPECT_EQ(result(), "Deck 1: \u201cCard 2\u201d is on air");
  EXPECT_EQ(cards::onAirId(app->tree(), 0), cards::readCard(app->tree(), 0)[1].id);
  for (int i = 0; i < 10; ++i) {
    frame();
    EXPECT_TRUE(near(centre(), kCardsGreen)) << "frame " << i << ": " << centre().r << "," << centre().g;
  }
  EXPECT_EQ(hostLoads, 2) << "the swap moves the loaded generators";

  ASSERT_EQ(ask(c, "fire commands/undo"), "ok");
  EXPECT_GT(framesUntil(kCardsRed, 30), 0);
  EXPECT_EQ(cards::onAirId(app->tree(), 0), cards::readCard(app->tree(), 0)[0].id);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(near(centre(), kCardsRed));
}

TEST_F(AppCardsTest, ACrossfadeShowsTheHalfMixAtItsMidpointAndNeverTheOldLookAfterItsEnd) {
  set("compositor/decks/0/cardTransition", 1.f);
  set("compositor/decks/0/cardFadeSec", 1.f);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());
  previewCardTwo(c);

  c.send("fire cards/commands/cardTake cardDeck=0\n");
  std::vector<Rgba> seen;
  for (int i = 0; i < 240 && !onAir(); ++i) {
    frame();
    seen.push_back(centre());
  }
  ASSERT_TRUE(onAir()) << result();
  EXPECT_EQ(answerOf(c), "ok");

  // The fade starts with the first frame that leaves red and runs 1 s at 120 frames a second.
  std::size_t start = 0;
  while (start < seen.size() && near(seen[start], kCardsRed)) ++start;
  ASSERT_LT(start + 60, seen.size());
  const Rgba half{127.5f, 127.5f, 0.f, 255.f};
  bool midpoint = false;
  for (std::size_t i = start + 58; i <= start + 62; ++i) midpoint = midpoint || near(seen[i], half);
  EXPECT_TRUE(midpoint) << seen[start + 60].r << "," << seen[start + 60].g;

  std::size_t end = start;
  while (end < seen.size() && !near(seen[end], kCardsGreen)) ++end;
  ASSERT_LT(end, seen.size());
  for (int i = 0; i < 10; ++i) {
    frame();
    seen.push_back(centre());
  }
  for (std::size_t i = end; i < seen.size(); ++i)
    EXPECT_TRUE(near(seen[i], kCardsGreen)) << "frame " << i - end << " after the end: " << seen[i].r << ","
                                            << seen[i].g;
  EXPECT_EQ(hostLoads, 2);
}

TEST_F(AppCardsTest, AnExportedCardImportedIntoAnotherDeckAndTakenShowsTheSamePixels) {
  set("compositor/decks/1/live", 1.f);
  set("compositor/decks/1/width", float(kCardsRoadW));
  set("compositor/decks/1/height", float(kCardsRoadH));
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(cards::readCard(app->tree(), 1).size(), 8u);
  const std::string file = config.path + "/red.ovrakcard";
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());

  // Card 1 of deck 0 is on air: its live look is what the file carries.
  ASSERT_EQ(ask(c, "fire cards/commands/cardExport cardDeck=0 cardPos=0 cardPath=" + file), "ok");
  EXPECT_EQ(result(), "exported \u201cCard 1\u201d of Deck 1 to " + file);
  ASSERT_EQ(ask(c, "fire cards/commands/cardImport cardDeck=1 cardPath=" + file), "ok");
  EXPECT_EQ(result(), "imported \u201cCard 1\u201d into Deck 2 at 8");
  EXPECT_EQ(textAt(*app, "cards/commands/cardCreated"), "8");
  EXPECT_EQ(textAt(*app, "cards/imported"), "8");

  ASSERT_EQ(ask(c, "fire cards/commands/cardSelect cardDeck=1 cardPos=8"), "ok");
  for (int i = 0; i < 30 && hostLoads < 2; ++i) frame();
  ASSERT_EQ(ask(c, "fire cards/commands/cardTake cardDeck=1"), "ok");
  for (int i = 0; i < 240 && !onAir(); ++i) frame();
  EXPECT_EQ(result(), "Deck 2: \u201cCard 1\u201d is on air");
  set("outputs/0/deck", 1.f);
  EXPECT_GT(framesUntil(kCardsRed, 30), 0) << centre().r << "," << centre().g << "," << centre().b;
}

TEST_F(AppCardsTest, APastedCardAndAnAddedCardAreTakenWithTheirLooks) {
  set("compositor/decks/0/cardTransition", 0.f);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());
  ASSERT_EQ(ask(c, "fire cards/commands/cardClip cardFromDeck=0 cardFromPos=1"), "ok");
  EXPECT_EQ(result(), "copied \u201cCard 2\u201d to the clipboard");
  ASSERT_EQ(ask(c, "fire cards/commands/cardPasteNew cardDeck=0 cardPos=-1"), "ok");
  EXPECT_EQ(result(), "pasted \u201cCard 2\u201d into Deck 1 at 8");
  EXPECT_EQ(textAt(*app, "cards/commands/cardCreated"), "8");

  ASSERT_EQ(ask(c, "fire cards/commands/cardSelect cardDeck=0 cardPos=8"), "ok");
  for (int i = 0; i < 30 && hostLoads < 2; ++i) frame();
  ASSERT_EQ(ask(c, "fire cards/commands/cardTake cardDeck=0"), "ok");
  EXPECT_GT(framesUntil(kCardsGreen, 30), 0) << centre().r << "," << centre().g;
  for (int i = 0; i < 20 && !onAir(); ++i) frame();
  EXPECT_EQ(result(), "Deck 1: \u201cCard 2\u201d is on air");
  EXPECT_EQ(cards::onAirId(app->tree(), 0), cards::readCard(app->tree(), 0)[8].id);

  // A blank card plays nothing: the output turns clear.
  ASSERT_EQ(ask(c, "fire cards/commands/cardAdd cardDeck=0 cardPos=-1 cardName=Dark"), "ok");
  EXPECT_EQ(result(), "added \u201cDark\u201d to Deck 1 at 9");
  ASSERT_EQ(ask(c, "fire cards/commands/cardSelect cardDeck=0 cardPos=9"), "ok");
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(ask(c, "fire cards/commands/cardTake cardDeck=0"), "ok");
  for (int i = 0; i < 20 && !onAir(); ++i) frame();
  EXPECT_EQ(result(), "Deck 1: \u201cDark\u201d is on air");
  EXPECT_GT(framesUntil(Rgba{0.f, 0.f, 0.f, 0.f}, 30), 0) << centre().r << "," << centre().g << "," << centre().a;
}

// The program hands the cards' plug-in hooks to the services it runs.
TEST_F(AppCardsTest, TheCardHooksListAndRetargetThePlugInsOfTheProgramsCards) {
  ASSERT_TRUE(app->cardHooks.visit && app->cardHooks.retarget);
  std::vector<std::string> named;
  app->cardHooks.visit(app->tree(), [&](const std::string& id) { named.push_back(id); });
  EXPECT_NE(std::find(named.begin(), named.end(), "solid-green.so"), named.end());
  EXPECT_EQ(app->cardHooks.retarget(app->tree(), {{"solid-green.so", "solid-blue.so"}}), 1);
  EXPECT_NE(textAt(*app, "compositor/decks/0/cards/list/1/state").find("solid-blue.so"), std::string::npos);
}

TEST_F(AppCardsTest, APatchApiWriteOfModeIntoGridIsRefused) {
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());
  testing::internal::CaptureStderr();
  ask(c, "set compositor/decks/0/mode 2");
  for (int i = 0; i < 3; ++i) frame();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ask(c, "get compositor/decks/0/mode"), "Layers");
  EXPECT_NE(err.find("Mode write refused: "), std::string::npos) << err;
}

namespace {

// The application with its real show store in a temporary configuration folder.
class AppCardsBrowseTest : public AppFixture {
 protected:
  std::string browse(const std::string& show) {
    app->tree().setText(paths::parse("cards/commands/cardShow"), show);
    app->tree().fire(paths::parse("cards/commands/cardBrowse"));
    step();
    return textAt(*app, "cards/result");
  }
  std::vector<int> stamps() {
    std::vector<int> out;
    for (int i = 0; i < 64; ++i) {
      const Property* p = app->tree().findProp(paths::parse("cards/browse/list/" + std::to_string(i) + "/thumbStamp"));
      if (!p) break;
      out.push_back(int(p->fval));
    }
    return out;
  }
};

}  // namespace

TEST_F(AppCardsBrowseTest, AnotherShowsCardsAreListedAndOnlyTheirExistingPicturesStamped) {
  Application& a = booted();
  for (int i = 0; i < 3; ++i) step();
  const std::vector<cards::CardRecord> own = cards::readCard(a.tree(), 0);
  ASSERT_EQ(own.size(), 8u);
  const std::string original = a.showStore.activeSlug;
  const std::string copy = a.showStore.duplicateShow(a.tree(), "");
  ASSERT_FALSE(copy.empty());
  a.showStore.waitWritten();
  // Whichever of the two is not active now is "another show".
  const std::string slug = a.showStore.activeSlug == copy ? original : copy;
  ASSERT_NE(slug, a.showStore.activeSlug);
  const std::string pictures = a.showStore.path + "/" + slug + ".cards";
  std::filesystem::create_directories(pictures);
  std::ofstream(pictures + "/0-" + std::to_string(own[2].id) + ".png") << "png";

  EXPECT_EQ(browse(slug), "browsing show " + slug + ": 8 cards");
  const std::vector<int> got = stamps();
  ASSERT_EQ(got.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[std::size_t(i)] > 0, i == 2) << i;
  EXPECT_EQ(textAt(a, "cards/browse/show"), slug);

  EXPECT_EQ(browse(""), "browsing this show: 8 cards");
}

TEST_F(AppCardsBrowseTest, ShowNamesResolveOnlyThroughTheShowStore) {
  Application& a = booted();
  step();
  std::ofstream(a.showStore.path + "/broken.json") << "[1, 2, 3]";
  std::ofstream(a.showStore.path + "/../outside.json") << "{}";
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {"../outside", "not a show name"},      {"/etc/passwd", "not a show name"},
      {"a\\b", "not a show name"},           {".hidden", "not a show name"},
      {std::string("de\0fault", 8), "not a show name"}, {"nosuch", "no such show"},
      {"broken", "its file does not parse"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browse(c.name), "browse: show " + c.name + ": " + c.reason) << c.name;
    EXPECT_EQ(a.tree().findProp(paths::parse("cards/resultOk"))->fval, 0.f) << c.name;
    EXPECT_TRUE(stamps().empty()) << c.name;
  }
}

TEST_F(AppCardsBrowseTest, ACardOfAnotherShowIsCopiedWithItsPictureAndOnlyThroughTheShowStore) {
  Application& a = booted();
  for (int i = 0; i < 3; ++i) step();
  const std::vector<cards::CardRecord> own = cards::readCard(a.tree(), 0);
  const std::string original = a.showStore.activeSlug;
  const std::string copy = a.showStore.duplicateShow(a.tree(), "");
  ASSERT_FALSE(copy.empty());
  a.showStore.waitWritten();
  const std::string slug = a.showStore.activeSlug == copy ? original : copy;
  const std::string pictures = a.showStore.path + "/" + slug + ".cards";
  std::filesystem::create_directories(pictures);
  std::ofstream(pictures + "/0-" + std::to_string(own[2].id) + ".png") << "png";
  auto copyFrom = [&](const std::string& show) {
    app->tree().setText(paths::parse("cards/commands/cardFromShow"), show);
    app->tree().setFloat(paths::parse("cards/commands/cardFromPos"), 2.f);
    app->tree().setFloat(paths::parse("cards/commands/cardToPos"), -1.f);
    app->tree().fire(paths::parse("cards/commands/cardCopy"));
    step();
    return textAt(a, "cards/result");
  };

  EXPECT_EQ(copyFrom(slug), "copied \u201cCard 3\u201d to Deck 1 at 8");
  const cards::CardRecord copied = cards::readCard(a.tree(), 0)[8];
  EXPECT_GT(copied.thumbStamp, 0);
  EXPECT_NE(copied.id, own[2].id);
  for (const std::string& bad : {std::string("../") + slug, std::string("/etc/passwd"), std::string("nosuch")}) {
    const std::string why = bad == "nosuch" ? "no such show" : "not a show name";
    EXPECT_EQ(copyFrom(bad), "copy refused: show " + bad + ": " + why);
    EXPECT_EQ(cards::readCard(a.tree(), 0).size(), 9u) << bad;
  }
}

}  // namespace ovrak::test
