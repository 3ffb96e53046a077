// Cards that come into a deck: a blank one, a copy of a card of this or
// another show, a duplicate, and the clipboard's card pasted over a card or
// as a new one. Every change of a list can be undone.
#include <optional>
#include <utility>

#include "ovrak/Clipboard.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardFile.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Thumbnails.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/ShowFiles.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/ShowStore.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {

bool Cards::refuseGridTarget(StateTree& t, int deck, const char* what) {
  if (schema::deckMode(t, deck) != 2) return false;
  answer(t, false, cards::deckLabel(deck) + ": " + what + " on a Grid deck is not built yet");
  return true;
}

bool Cards::isActiveShow(const std::string& show) const {
  return show.empty() || (showStore && (show == showStore->activeName || show == showStore->activeSlug));
}

int Cards::insertCard(StateTree& t, int deck, int pos, cards::CardRecord card) {
  std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int at = pos < 0 || pos > static_cast<int>(list.size()) ? static_cast<int>(list.size()) : pos;
  list.insert(list.begin() + at, std::move(card));
  cards::writeCards(t, deck, list);
  syncCardSelection(t, deck);
  return at;
}

bool Cards::keepPicture(int deck, cards::CardRecord& card, const std::string& png) {
  if (png.empty()) {
    card.thumbStamp = 0;
    return false;
  }
  card.thumbStamp = static_cast<std::int32_t>(++stampCounter % cards::kCardIdMax);
  thumbs->files[thumbnailName(deck, card.id)] = png;
  return true;
}

cards::CardRecord Cards::cardFromFile(StateTree& t, int deck, const cards::CardFile& file) {
  cards::CardRecord card;
  card.id = cards::nextCardId(t, deck);
  card.name = file.name.empty() ? "Card " + std::to_string(card.id) : file.name;
  card.transition = file.transition;
  card.fadeSec = file.fadeSec;
  card.exclude = file.exclude;
  card.dwell = file.dwell;
  card.weight = file.weight;
  card.state = cards::contentText(cards::contentForDeck(t, deck, file.state));
  keepPicture(deck, card, file.thumbnail);
  return card;
}

nlohmann::json Cards::cardPayload(const cards::CardRecord& card, const std::string& thumbnail) {
  cards::CardFile file;
  file.name = card.name;
  file.transition = card.transition;
  file.fadeSec = card.fadeSec;
  file.state = cards::parseContent(card.state);
  file.thumbnail = thumbnail;
  file.exclude = card.exclude;
  file.dwell = card.dwell;
  file.weight = card.weight;
  file.follow = card.follow;
  return cards::writeCardFile(file);
}

bool Cards::clipboardCard(cards::CardFile& out) const {
  if (!clipboard || clipboard->kind != Clipboard::card) return false;
  cards::CardFile read;
  if (!cards::readCardFile(clipboard->payload, read, nullptr)) return false;
  out = std::move(read);
  return true;
}

bool Cards::fetchCard(StateTree& t, const std::string& show, int deck, int pos, cards::CardRecord& card,
                      std::string& thumbnail, const char* verb) {
  if (isActiveShow(show)) {
    if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return false;
    card = cards::readCard(t, deck)[static_cast<std::size_t>(pos)];
    card.state = cards::contentText(cards::columnLook(t, deck, cardLook(t, deck, card)));
    card.extras.clear();  // inside the look now
    const auto it = thumbs->files.find(thumbnailName(deck, card.id));
    thumbnail = it != thumbs->files.end() ? it->second : std::string();
    return true;
  }
  std::string reason, slug;
  const cards::Json doc = findShow(show, &reason, &slug);
  if (!doc.is_null()) {
    cards::ShowCard found = cards::showCard(doc, deck, pos, &reason);
    if (found.ok) {
      card = std::move(found.card);
      // findShow vouched for the slug: the picture is read from inside the shows folder only.
      const std::optional<std::string> png =
          files::readWhole(showStore->path + "/" + slug + ".cards/" + thumbnailName(deck, card.id));
      thumbnail = png.value_or(std::string());
      return true;
    }
  }
  answer(t, false, std::string(verb) + " refused: show " + show + ": " + reason);
  return false;
}

std::string Cards::addCard(StateTree& t, int deck, int pos, const std::string& name) {
  if (!requireDeck(t, deck)) return {};
  cards::CardRecord card;
  card.id = cards::nextCardId(t, deck);
  card.name = name.empty() ? "Card " + std::to_string(card.id) : name;
  card.state = cards::emptyContentText(t, deck);
  const int at = insertCard(t, deck, pos, card);
  answer(t, true,
         "added " + cards::quotedName(card.name) + " to " + cards::deckLabel(deck) + " at " + std::to_string(at));
  return std::to_string(at);
}

void Cards::clipCard(StateTree& t, const std::string& fromShow, int fromDeck, int fromPos) {
  cards::CardRecord card;
  std::string thumbnail;
  if (!fetchCard(t, fromShow, fromDeck, fromPos, card, thumbnail, "copy")) return;
  nlohmann::json payload = cardPayload(card, thumbnail);
  std::string label = "Card " + std::to_string(fromPos + 1) + " \u00b7 " + card.name;
  clipboard->put(Clipboard::card, label, payload, 1);
  answer(t, true, "copied " + cards::quotedName(card.name) + " to the clipboard");
}

std::string Cards::copyCard(StateTree& t, const std::string& fromShow, int fromDeck, int fromPos, int toDeck,
                            int toPos) {
  if (!requireDeck(t, toDeck) || refuseGridTarget(t, toDeck, "copying a card")) return {};
  cards::CardRecord card;
  std::string thumbnail;
  if (!fetchCard(t, fromShow, fromDeck, fromPos, card, thumbnail, "copy")) return {};
  card.id = cards::nextCardId(t, toDeck);
  card.state = cards::contentText(cards::contentForDeck(t, toDeck, cards::parseContent(card.state)));
  // A follow link names a card of its own deck; stamps of cells mean nothing off a Grid deck.
  if (!isActiveShow(fromShow) || fromDeck != toDeck) card.follow = -1;
  card.cellStamps.clear();
  const bool picture = keepPicture(toDeck, card, thumbnail);
  const int at = insertCard(t, toDeck, toPos, card);
  if (picture && showStore) showStore->writeSidecar(t);
  answer(t, true,
         "copied " + cards::quotedName(card.name) + " to " + cards::deckLabel(toDeck) + " at " + std::to_string(at));
  return std::to_string(at);
}

std::string Cards::duplicateCard(StateTree& t, int deck, int pos) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos) ||
      refuseGridTarget(t, deck, "duplicating a card"))
    return {};
  const cards::CardRecord source = cards::readCard(t, deck)[static_cast<std::size_t>(pos)];
  cards::CardRecord copy = source;
  copy.id = cards::nextCardId(t, deck);
  copy.name = source.name + " copy";
  // The look as it plays now: extras travel inside a live look only.
  copy.state = cards::contentText(cards::contentForDeck(t, deck, cardLook(t, deck, source)));
  copy.extras.clear();
  const auto it = thumbs->files.find(thumbnailName(deck, source.id));
  const bool picture = keepPicture(deck, copy, it != thumbs->files.end() ? it->second : std::string());
  const int at = insertCard(t, deck, pos + 1, copy);
  if (picture && showStore) showStore->writeSidecar(t);
  answer(t, true, "duplicated " + cards::quotedName(source.name) + " as " + cards::quotedName(copy.name));
  return std::to_string(at);
}

void Cards::replaceCard(StateTree& t, int deck, int pos, const cards::CardFile& file, const std::string& label) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos) || refuseGridTarget(t, deck, "replacing a card"))
    return;
  const cards::CardRecord current = cards::readCard(t, deck)[static_cast<std::size_t>(pos)];
  if (current.id == cards::onAirId(t, deck)) {
    answer(t, false,
           cards::deckLabel(deck) + ": " + cards::quotedName(current.name) +
               " is on air \u2014 it cannot be replaced while it plays");
    return;
  }
  const bool previewed = schema::hasPreviewSide(t, deck) && cards::previewId(t, deck) == current.id;
  if (previewed && cards::isTaking(t, deck)) {
    answer(t, false, cards::deckLabel(deck) + ": a Take of that card is in flight");
    return;
  }
  if (previewed) resetDeckTake(t, deck);
  std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  cards::CardRecord& card = list[static_cast<std::size_t>(pos)];
  if (!file.name.empty()) card.name = file.name;
  card.transition = file.transition;
  card.fadeSec = file.fadeSec;
  card.state = cards::contentText(cards::contentForDeck(t, deck, file.state));
  card.exclude = file.exclude;
  card.dwell = file.dwell;
  card.weight = file.weight;
  card.extras.clear();
  card.cellStamps.clear();
  card.pinned = false;
  // A capture asked for before the replace must not bring the old look back.
  supersede_[thumbnailName(deck, card.id)] = stampCounter;
  const bool hadPicture = thumbs->files.erase(thumbnailName(deck, card.id)) > 0;
  const bool picture = keepPicture(deck, card, file.thumbnail);
  cards::writeCards(t, deck, list);
  if ((picture || hadPicture) && showStore) showStore->writeSidecar(t);
  if (previewed) previewAt(t, deck, pos);
  syncCardSelection(t, deck);
  answer(t, true,
         "replaced " + cards::quotedName(current.name) + " in " + cards::deckLabel(deck) + " with " + label);
}

void Cards::pasteCard(StateTree& t, int deck, int pos) {
  cards::CardFile file;
  if (!clipboardCard(file)) {
    answer(t, false, "paste refused: the clipboard holds no card");
    return;
  }
  replaceCard(t, deck, pos, file, cards::quotedName(file.name));
}

std::string Cards::pasteNewCard(StateTree& t, int deck, int pos) {
  if (!requireDeck(t, deck)) return {};
  cards::CardFile file;
  if (!clipboardCard(file)) {
    answer(t, false, "paste refused: the clipboard holds no card");
    return {};
  }
  if (refuseGridTarget(t, deck, "pasting a card")) return {};
  const cards::CardRecord card = cardFromFile(t, deck, file);
  const int at = insertCard(t, deck, pos, card);
  if (!file.thumbnail.empty() && showStore) showStore->writeSidecar(t);
  answer(t, true,
         "pasted " + cards::quotedName(card.name) + " into " + cards::deckLabel(deck) + " at " + std::to_string(at));
  return std::to_string(at);
}

}  // namespace ovrak
