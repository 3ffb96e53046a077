// Card pictures: capture requests written to the tree, pixels handed over
// through a real CardThumbs mailbox encoded to PNG off the application
// thread, and the rules that drop a late or stale picture.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GridRowsFixture.h"
#include "ServicesRig.h"
#include "ovrak/CardThumbs.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Thumbnails.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak {
namespace {

Path picsAt(const std::string& text) { return paths::parse(text); }

Cards* picsService(ServiceRegistry& registry) {
  for (const auto& s : registry.services)
    if (auto* c = dynamic_cast<Cards*>(s.get())) return c;
  return nullptr;
}

// A w x h picture whose every pixel is its own colour.
std::shared_ptr<std::vector<std::uint8_t>> picsPixels(int w, int h) {
  auto px = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w * h * 4));
  for (int i = 0; i < w * h; ++i) {
    (*px)[std::size_t(i * 4 + 0)] = std::uint8_t(i * 17);
    (*px)[std::size_t(i * 4 + 1)] = std::uint8_t(255 - i * 5);
    (*px)[std::size_t(i * 4 + 2)] = std::uint8_t(i * 3 + 40);
    (*px)[std::size_t(i * 4 + 3)] = 255;
  }
  return px;
}

// Decks 0 and 1 are Layers decks of 2 layers; the first card of each is on air.
struct CardPicturesFixture : ::testing::Test, test::ServicesRig {
  CardThumbs mailbox;
  double now = 1.0;
  bool ui = false;  // whether an interface has answered the application
  Cards* svc = nullptr;
  std::vector<int> id;

  virtual bool withMailbox() const { return true; }

  void SetUp() override {
    moreFactories = &installCardsService;
    if (withMailbox()) cardThumbs = &mailbox;
    std::string error;
    ASSERT_TRUE(start(
        [](StateTree& t) {
          for (int d = 0; d < 2; ++d) {
            schema::declareDeck(t, d, 2);
            t.setFloat(picsAt("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
          }
        },
        &error))
        << error;
    svc = picsService(registry);
    ASSERT_NE(svc, nullptr);
    quiet([&] { tickOnce(); });
    for (const cards::CardRecord& c : cards::readCard(tree, 0)) id.push_back(c.id);
    ASSERT_GE(id.size(), 3u);
  }

  template <class Fn>
  std::pair<std::string, std::string> quiet(Fn&& fn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fn();
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
  void tickOnce() {
    now += 0.02;
    ServiceCtx ctx{&tree, &bus, now, 0.02f, &commands};
    ctx.interfaceAttached = ui;
    for (int phase : {phaseCommands, phaseStructure, phaseMirrors}) registry.runPhase(phase, ctx);
  }
  // The request's stamp after a tick `seconds` later.
  float stampAfter(double seconds, int deck = 0) {
    now += seconds;
    quiet([&] { tickOnce(); });
    return request(deck, "stamp");
  }
  // The engine answers the deck's last request with a picture of its card.
  void answerRequest(int deck = 0) {
    mailbox.deliver(deck, {int(request(deck, "id")), std::uint64_t(request(deck, "stamp")), int(request(deck, "bank")),
                           2, 2, picsPixels(2, 2), -1});
    quiet([&] { tickOnce(); });
    settleEncodes();
  }
  std::pair<std::string, std::string> fire(const std::string& command, int deck, int pos) {
    EXPECT_TRUE(tree.setFloat(picsAt("cards/commands/cardDeck"), float(deck)));
    EXPECT_TRUE(tree.setFloat(picsAt("cards/commands/cardPos"), float(pos)));
    return quiet([&] {
      EXPECT_TRUE(tree.fire(picsAt("cards/commands/" + command))) << command;
      tickOnce();
    });
  }
  // Ticks until every encode the service started has been handed on.
  void settleEncodes() {
    for (int i = 0; i < 60000 && svc->encodesInFlight() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      quiet([&] { tickOnce(); });
    }
    ASSERT_EQ(svc->encodesInFlight(), 0u) << "an encode never finished";
  }
  float request(int deck, const std::string& key) const {
    return test::rigValue(tree, "compositor/decks/" + std::to_string(deck) + "/cards/thumbRequest/" + key);
  }
  float cardValue(int deck, int pos, const char* key) const {
    const Property* p = tree.findProp(cards::cardKeyPath(deck, pos, key));
    return p ? p->fval : -12345.f;
  }
  std::string result() const { return test::rigText(tree, "cards/result"); }
  bool resultOk() const { return test::rigValue(tree, "cards/resultOk") == 1.f; }
  const std::string* picture(int deck, int cardId) const {
    const auto& files = svc->pictures().files;
    const auto it = files.find(Cards::thumbnailName(deck, cardId));
    return it == files.end() ? nullptr : &it->second;
  }
};

struct CardPicturesWithoutMailbox : CardPicturesFixture {
  bool withMailbox() const override { return false; }
};

TEST_F(CardPicturesFixture, RequestsAreWrittenToTheTreeWithRisingStamps) {
  // Freezing the on-air card asks for its picture from bank 0 and pins it.
  fire("cardPinThumb", 0, 0);
  ASSERT_TRUE(resultOk()) << result();
  EXPECT_EQ(result(), "Deck 1: \u201cCard 1\u201d thumbnail frozen (on air)");
  EXPECT_EQ(request(0, "id"), float(id[0]));
  EXPECT_EQ(request(0, "bank"), 0.f);
  EXPECT_EQ(request(0, "rows"), 0.f);
  EXPECT_EQ(request(0, "stamp"), 1.f);
  EXPECT_EQ(cardValue(0, 0, "pinned"), 1.f);

  // A card neither on air nor previewed is refused, though a Layers deck could capture it.
  EXPECT_TRUE(cards::canCapture(tree, 0, id[2], 0));
  fire("cardPinThumb", 0, 2);
  EXPECT_FALSE(resultOk());
  EXPECT_EQ(result(), "Deck 1: \u201cCard 3\u201d is neither on air nor selected \u2014 select it to freeze its picture");
  EXPECT_EQ(cardValue(0, 2, "pinned"), 0.f);

  // Previewing asks for the preview's picture; the Take then asks for the outgoing look.
  fire("cardSelect", 0, 1);
  EXPECT_EQ(request(0, "id"), float(id[1]));
  EXPECT_EQ(request(0, "bank"), 1.f);
  EXPECT_EQ(request(0, "stamp"), 2.f);
  EXPECT_EQ(svc->pictureStamp(), 2u);
  // The on-air card is pinned: the Take asks for nothing.
  fire("cardTake", 0, -1);
  EXPECT_EQ(request(0, "stamp"), 2.f);

  // On deck 1 the outgoing card is not pinned: the Take asks for it from bank 0.
  fire("cardSelect", 1, 2);
  fire("cardTake", 1, -1);
  EXPECT_EQ(request(1, "id"), float(cards::readCard(tree, 1)[0].id));
  EXPECT_EQ(request(1, "bank"), 0.f);
  EXPECT_EQ(request(1, "stamp"), 4.f);
}

TEST_F(CardPicturesWithoutMailbox, AHostWithoutPicturesRefusesToFreezeAndAsksForNothing) {
  fire("cardPinThumb", 0, 0);
  EXPECT_FALSE(resultOk());
  EXPECT_EQ(result(), "Deck 1: no thumbnails in this host");
  EXPECT_EQ(cardValue(0, 0, "pinned"), 0.f);
  fire("cardSelect", 0, 1);
  EXPECT_EQ(request(0, "stamp"), 0.f);
  EXPECT_EQ(svc->pictureStamp(), 0u);
}

TEST_F(CardPicturesFixture, DeliveredPixelsBecomeAPngThatDecodesBackToThem) {
  fire("cardPinThumb", 0, 0);
  const auto stamp = std::uint64_t(request(0, "stamp"));
  constexpr int kW = 5, kH = 3;
  const auto pixels = picsPixels(kW, kH);
  mailbox.deliver(0, {id[0], stamp, 0, kW, kH, pixels, -1});
  quiet([&] { tickOnce(); });
  settleEncodes();

  const std::string* png = picture(0, id[0]);
  ASSERT_NE(png, nullptr);
  int w = 0, h = 0, channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png->data()), int(png->size()), &w, &h,
                                           &channels, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + kW * kH * 4), *pixels);
  stbi_image_free(decoded);
  EXPECT_EQ(cardValue(0, 0, "thumbStamp"), float(stamp));
  EXPECT_EQ(svc->thumbnailFiles(tree).count(Cards::thumbnailName(0, id[0])), 1u);

  // The same delivery seen again is not taken twice.
  mailbox.deliver(0, {id[0], stamp, 0, kW, kH, picsPixels(kW, kH), -1});
  quiet([&] { tickOnce(); });
  EXPECT_EQ(svc->encodesInFlight(), 0u);
}

TEST_F(CardPicturesFixture, LateAndStalePicturesAreDropped) {
  fire("cardPinThumb", 0, 0);  // the counter stands at 1
  const std::string png = "png bytes";
  struct Step {
    const char* what;
    const char* command;  // fired on card 1 of deck 0 first, or null
    int deck, pos;
    std::uint64_t stamp;
    std::string bytes;
    bool kept;
  } steps[] = {
      {"a capture of a listed card", nullptr, 0, 1, 1, png, true},
      {"a cleared picture, then a capture asked for before the clear", "cardClearThumb", 0, 1, 1, png, false},
      {"a capture asked for after the clear", nullptr, 0, 1, 2, png, true},
      {"a card that left the list", "cardRemove", 0, 1, 3, png, false},
      {"an empty encode", nullptr, 0, 2, 4, "", false},
  };
  for (const Step& s : steps) {
    const int cardId = cards::readCard(tree, s.deck)[std::size_t(s.pos)].id;
    if (s.command) fire(s.command, s.deck, s.pos);
    const auto [out, err] = quiet([&] { svc->encodeThumbnail(tree, s.deck, cardId, 0, s.stamp, s.bytes); });
    EXPECT_EQ(picture(s.deck, cardId) != nullptr, s.kept) << s.what;
    if (s.kept) {
      EXPECT_EQ(cardValue(s.deck, s.pos, "thumbStamp"), float(s.stamp)) << s.what;
    }
    EXPECT_EQ(err.empty(), !s.bytes.empty()) << s.what << ": " << err;
  }
  const auto [out, err] = quiet([&] { svc->encodeThumbnail(tree, 0, id[3], 0, 9, ""); });
  EXPECT_EQ(err, "Cards: Deck 1: a thumbnail failed to encode\n");
  // The removed card's picture is no longer among the show's files.
  EXPECT_EQ(svc->thumbnailFiles(tree).count(Cards::thumbnailName(0, id[1])), 0u);
}

TEST_F(CardPicturesFixture, AReloadWithoutCompanionFilesClearsEveryCardsStamp) {
  fire("cardPinThumb", 0, 0);
  quiet([&] { svc->encodeThumbnail(tree, 0, id[0], 0, 1, "png"); });
  ASSERT_EQ(cardValue(0, 0, "thumbStamp"), 1.f);
  svc->reloadThumbnails(tree);
  EXPECT_EQ(cardValue(0, 0, "thumbStamp"), 0.f);
  EXPECT_TRUE(svc->thumbnailFiles(tree).empty());
}

TEST(CardPictureNames, RowPicturesAreToldFromCardPictures) {
  EXPECT_EQ(cards::rowPictureName(0, 12, 3), "0-12-r3.png");
  EXPECT_TRUE(cards::isRowPictureName("0-12-r3.png"));
  EXPECT_FALSE(cards::isRowPictureName("0-12.png"));
  EXPECT_FALSE(cards::isRowPictureName("x-r.txt"));
  EXPECT_FALSE(cards::isRowPictureName("0-r3.png"));
  EXPECT_TRUE(cards::encodePng(0, 4, nullptr).empty());
}

struct CellPicturesFixture : test::GridRowsFixture {
  CardThumbs mailbox;
  Cards* svc = nullptr;
  void SetUp() override {
    cardThumbs = &mailbox;
    test::GridRowsFixture::SetUp();
    svc = picsService(registry);
    ASSERT_NE(svc, nullptr);
  }
};

TEST_F(CellPicturesFixture, ACellPictureIsKeptOnlyWhenNewerThanTheCellsStamp) {
  // Column id[0] plays "red" and "grey" on air; column id[2] holds "blue" in row 0 only.
  struct Step {
    const char* what;
    int deck, card, row;
    std::uint64_t stamp;
    int expected;  // the cell's stamp after the step
  } steps[] = {
      {"a first picture", 0, id[0], 0, 5, 5},
      {"an older picture arriving late", 0, id[0], 0, 4, 5},
      {"a newer picture", 0, id[0], 0, 9, 9},
      {"an empty cell", 0, id[2], 1, 10, 0},
      {"a card not in the list", 0, 999, 0, 11, 0},
      {"a Layers deck", 1, cards::readCard(tree, 1)[0].id, 0, 12, 0},
  };
  for (const Step& s : steps) {
    quiet([&] { svc->encodeCellPicture(tree, s.deck, s.card, s.row, 0, s.stamp, "cell " + std::to_string(s.stamp)); });
    EXPECT_EQ(cards::cellStamp(tree, s.deck, s.card, s.row), s.expected) << s.what;
  }
  // The show's files carry the picture the stamp names, under the row's name.
  const auto files = svc->thumbnailFiles(tree);
  const auto it = files.find(cards::rowPictureName(0, id[0], 0));
  ASSERT_NE(it, files.end());
  EXPECT_EQ(it->second, "cell 9");
  const auto [out, err] = quiet([&] { svc->encodeCellPicture(tree, 0, id[0], 1, 0, 20, ""); });
  EXPECT_EQ(err, "Cards: Deck 1: a cell picture failed to encode\n");
  EXPECT_EQ(cards::cellStamp(tree, 0, id[0], 1), 0);
}

TEST_F(CellPicturesFixture, TakingAColumnAsksForTheOutgoingRowsThatChange) {
  tree.setFloat(test::gridAt("cards/commands/cardDeck"), 0.f);
  tree.setFloat(test::gridAt("cards/commands/cardPos"), 2.f);
  quiet([&] {
    tree.fire(test::gridAt("cards/commands/cardSelect"));
    tickOnce();
  });
  const float before = test::rigValue(tree, "compositor/decks/0/cards/thumbRequest/stamp");
  fire("cardTake", {{"cardDeck", 0}});
  const auto request = [&](const char* key) {
    return test::rigValue(tree, std::string("compositor/decks/0/cards/thumbRequest/") + key);
  };
  EXPECT_EQ(request("stamp"), before + 1.f) << result();
  EXPECT_EQ(request("bank"), 0.f);
  EXPECT_EQ(request("id"), float(id[0]));
  // Row 0 changes from "red" to "blue"; row 1 has nothing in the new column.
  EXPECT_EQ(int(request("rows")) & 1, 1);
}

TEST_F(CardPicturesFixture, TheOnAirPictureIsRenewedEveryTwoSecondsWhileAnInterfaceLooks) {
  // The stamp counter serves every deck: deck 0 is asked again when its own stamp moves.
  const auto asked = [&](double seconds) {
    const float before = request(0, "stamp");
    return stampAfter(seconds) != before;
  };
  EXPECT_FALSE(asked(3.0)) << "headless: nothing renewed";
  ui = true;
  EXPECT_TRUE(asked(0.02));
  EXPECT_EQ(request(0, "bank"), 0.f);
  EXPECT_EQ(request(0, "id"), float(id[0]));
  EXPECT_FALSE(asked(1.0)) << "under 2 s";
  EXPECT_FALSE(asked(1.5)) << "the last request is still unanswered";
  EXPECT_TRUE(asked(9.0)) << "an unanswered request is given up after 10 s";
  answerRequest();
  EXPECT_EQ(test::rigValue(tree, "debug/cards/thumbRenders"), 1.f);
  EXPECT_TRUE(asked(2.1));
  answerRequest();

  // A pinned card keeps the picture it was frozen with.
  fire("cardPinThumb", 0, 0);
  answerRequest();
  EXPECT_FALSE(asked(5.0));
  EXPECT_EQ(test::rigValue(tree, "debug/cards/thumbRenders"), 3.f);
  fire("cardClearThumb", 0, 0);

  // A new card on air: its first tick only records the change.
  fire("cardSelect", 0, 1);
  answerRequest();
  fire("cardTake", 0, 0);
  answerRequest();
  EXPECT_FALSE(asked(5.0)) << "no renewal while the Take is in flight";
  quiet([&] {
    bus.emit(CardFadeDone{0});
    tickOnce();
  });
  ASSERT_EQ(cards::onAirId(tree, 0), id[1]) << result();
  EXPECT_FALSE(asked(1.9));
  EXPECT_TRUE(asked(0.2));
  EXPECT_EQ(request(0, "id"), float(id[1]));
}

TEST_F(CardPicturesFixture, AnEditedPreviewIsPicturedOnceASecondAfterItsLastChange) {
  fire("cardSelect", 0, 1);
  const float onSelect = request(0, "stamp");
  ASSERT_EQ(request(0, "id"), float(id[1]));
  answerRequest();
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(tree.setFloat(picsAt("compositor/decks/0/preview/layers/0/opacity"), 0.1f * float(i)));
    EXPECT_EQ(stampAfter(0.3), onSelect) << "edit " << i;
  }
  EXPECT_EQ(stampAfter(1.05), onSelect + 1.f);
  EXPECT_EQ(request(0, "bank"), 1.f);
  EXPECT_EQ(request(0, "id"), float(id[1]));
  EXPECT_EQ(stampAfter(3.0), onSelect + 1.f) << "one request for the whole burst";

  // No picture of the preview while the Take is in flight.
  ASSERT_TRUE(tree.setFloat(picsAt("compositor/decks/0/preview/layers/0/opacity"), 0.9f));
  quiet([&] { tickOnce(); });
  fire("cardTake", 0, 0);
  const float outgoing = request(0, "stamp");
  EXPECT_EQ(request(0, "bank"), 0.f);
  EXPECT_EQ(stampAfter(3.0), outgoing);
}

TEST_F(CellPicturesFixture, AnEditedPreviewedCellIsPicturedAsItsRowAlone) {
  fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", float(id[1])}});
  ASSERT_EQ(cards::previewCellOf(tree, 0).first, 1) << result();
  const auto stamp = [&] { return test::rigValue(tree, "compositor/decks/0/cards/thumbRequest/stamp"); };
  const auto after = [&](double seconds) {
    now += seconds;
    quiet([&] { tickOnce(); });
    return stamp();
  };
  const float before = after(0.02);  // the first look only arms the watch
  ASSERT_TRUE(tree.setFloat(test::gridAt("compositor/decks/0/preview/layers/1/opacity"), 0.5f));
  EXPECT_EQ(after(0.5), before);
  EXPECT_EQ(after(1.0), before + 1.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/thumbRequest/id"), -1.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/thumbRequest/bank"), 1.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/thumbRequest/rows"), float(1 << 1));
  EXPECT_EQ(after(2.0), before + 1.f);
}

}  // namespace
}  // namespace ovrak
