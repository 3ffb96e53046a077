// Card pictures: capture requests through the tree, the engine's finished
// pictures encoded to PNG off the application thread, the rules that keep a
// late capture from overwriting a newer picture, and the show's companion files.
#include "ovrak/cards/Thumbnails.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "ovrak/CardThumbs.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/SharedSlots.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/persistence/ShowStore.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/LayerNumbers.h"
#include "ovrak/schema/PictureRequestPaths.h"

namespace ovrak {

namespace {

constexpr int kThumbsGridMode = 2;

void thumbsAppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool thumbsSetIfPresent(StateTree& t, const Path& p, float v) {
  const Property* prop = t.findProp(p);
  if (!prop || prop->fval == v) return false;
  t.setFloat(p, v);
  return true;
}

const Path& thumbsListPath(int deck) {
  static const Seg list{keys::intern("list")};
  static const std::array<Path, 8> paths = [] {
    std::array<Path, 8> out;
    for (int d = 0; d < 8; ++d) out[std::size_t(d)] = paths::withSeg(schema::deckCardsPath(d), list);
    return out;
  }();
  return paths[std::size_t(deck)];
}

std::uint64_t thumbsListVersion(const StateTree& t, int deck) {
  const StateNode* n = t.findNode(thumbsListPath(deck));
  return n ? n->version : 0;
}

}  // namespace

namespace cards {

const Path& thumbRendersPath() {
  static const Path p{keys::debug(), keys::cards(), Seg(keys::intern("thumbRenders"))};
  return p;
}

std::string rowPictureName(int deck, int id, int row) {
  return std::to_string(deck) + "-" + std::to_string(id) + "-r" + std::to_string(row) + ".png";
}

bool isRowPictureName(std::string_view name) {
  if (name.size() <= 4 || !name.ends_with(".png")) return false;
  const std::size_t r = name.find("-r");
  return r != std::string_view::npos && name.substr(0, r).find('-') != std::string_view::npos;
}

bool canCapture(const StateTree& tree, int deck, int cardId, int bank) {
  if (schema::deckMode(tree, deck) != kThumbsGridMode) return true;
  if (cardId < 0) return false;
  if (bank == 1) return schema::hasPreviewSide(tree, deck) && cardId == previewId(tree, deck);
  return cardId == onAirId(tree, deck);
}

int previewPluginMask(const StateTree& tree, int deck) {
  if (!schema::hasPreviewSide(tree, deck)) return 0;
  int mask = 0;
  for (int l = 0; l < 16; ++l) {
    if (!cellHasGenerator(tree, deck, l, 1) || slotColumn(tree, deck, l, 1) < 0) continue;
    const int g = 2 * (128 + deck * 16 + l);
    if (isSlotShared(tree, g)) continue;
    if (const Property* plugin = tree.findProp(schema::generatorPluginPath(g)); plugin && !plugin->sval.empty())
      mask |= 1 << l;
  }
  return mask;
}

std::map<std::string, std::string> thumbnailFiles(const StateTree& tree, const Thumbs& thumbs) {
  std::map<std::string, std::string> out;
  if (thumbs.files.empty() && thumbs.rows.empty()) return out;
  for (int d = 0; d < 8; ++d) {
    if (!schema::isDeckLive(tree, d) || !schema::deckHasLayers(tree, d)) continue;
    for (const CardRecord& c : readCard(tree, d)) {
      if (const auto it = thumbs.files.find(Cards::thumbnailName(d, c.id)); it != thumbs.files.end()) out.insert(*it);
      if (c.cellStamps.empty() || thumbs.rows.empty()) continue;
      for (const auto& [row, stamp] : schema::parseLayerNumbers(c.cellStamps))
        if (const auto it = thumbs.rows.find(stamp); it != thumbs.rows.end())
          out.emplace(rowPictureName(d, c.id, row), it->second);
    }
  }
  return out;
}

std::string encodePng(int width, int height, const std::uint8_t* rgba) {
  std::string bytes;
  if (width <= 0 || height <= 0 || !rgba) return bytes;
  if (!stbi_write_png_to_func(thumbsAppendBytes, &bytes, width, height, 4, rgba, width * 4)) bytes.clear();
  return bytes;
}

}  // namespace cards

void Cards::postCapture(StateTree& t, int deck, int cardId, int bank, int rows) {
  pendingCaptures_[std::size_t(deck)] = {stampCounter + 1, bank, lastFrameTime};
  t.setFloat(schema::cardsThumbRequestKeyPath(deck, keys::id()), float(cardId));
  static const Seg bankKey{keys::intern("bank")};
  t.setFloat(schema::cardsThumbRequestKeyPath(deck, bankKey), float(bank));
  t.setFloat(schema::cardsThumbRequestKeyPath(deck, keys::rows()), float(rows));
  ++stampCounter;
  t.setFloat(schema::cardsThumbRequestKeyPath(deck, keys::stamp()), float(stampCounter));
}

bool Cards::requestThumbnail(StateTree& t, int deck, int cardId, int bank, int rows) {
  if (!cardThumbs_ || static_cast<unsigned>(deck) >= unsigned(kDecks)) return false;
  const bool allowed = cards::canCapture(t, deck, cardId, bank);
  if (rows != 0) {
    if (cardId >= 0 && !allowed) cardId = -1;
  } else if (!allowed) {
    return false;
  }
  postCapture(t, deck, cardId, bank, rows);
  return true;
}

void Cards::autoThumbnail(StateTree& t, int deck, int pos, bool onlyWhenMissing) {
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (pos < 0 || pos >= static_cast<int>(list.size())) return;
  const cards::CardRecord& card = list[std::size_t(pos)];
  if (onlyWhenMissing && card.thumbStamp > 0) return;
  const int rows = schema::deckMode(t, deck) == kThumbsGridMode ? cards::previewPluginMask(t, deck) : 0;
  if (!card.pinned)
    requestThumbnail(t, deck, card.id, 1, rows);
  else if (rows != 0)
    requestThumbnail(t, deck, -1, 1, rows);
}

void Cards::freezeThumbnail(StateTree& t, int deck, int pos) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return;
  const cards::CardRecord card = cards::readCard(t, deck)[std::size_t(pos)];
  int bank = -1;
  if (card.id == cards::onAirId(t, deck))
    bank = 0;
  else if (schema::hasPreviewSide(t, deck) && card.id == cards::previewId(t, deck))
    bank = 1;
  if (bank < 0) {
    answer(t, false,
           cards::deckLabel(deck) + ": " + cards::quotedName(card.name) +
               " is neither on air nor selected \u2014 select it to freeze its picture");
    return;
  }
  if (!requestThumbnail(t, deck, card.id, bank, 0)) {
    answer(t, false, cards::deckLabel(deck) + ": no thumbnails in this host");
    return;
  }
  thumbsSetIfPresent(t, cards::cardKeyPath(deck, pos, "pinned"), 1.f);
  answer(t, true,
         cards::deckLabel(deck) + ": " + cards::quotedName(card.name) + " thumbnail frozen (" +
             (bank == 0 ? "on air" : "preview") + ")");
}

void Cards::clearThumbnail(StateTree& t, int deck, int pos) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return;
  const cards::CardRecord card = cards::readCard(t, deck)[std::size_t(pos)];
  const std::string file = thumbnailName(deck, card.id);
  supersede_[file] = stampCounter;
  thumbsSetIfPresent(t, cards::cardKeyPath(deck, pos, "pinned"), 0.f);
  thumbsSetIfPresent(t, cards::cardKeyPath(deck, pos, "thumbStamp"), 0.f);
  if (thumbs->files.erase(file) > 0) writePictures(t);
  answer(t, true, cards::deckLabel(deck) + ": " + cards::quotedName(card.name) + " thumbnail reset");
}

void Cards::writePictures(const StateTree& t) {
  if (showStore) showStore->writeSidecar(t);
}

std::map<std::string, std::string> Cards::thumbnailFiles(const StateTree& t) const {
  return cards::thumbnailFiles(t, *thumbs);
}

void Cards::reloadThumbnails(StateTree& t) {
  thumbs->files = showStore ? showStore->readSideFiles(showStore->activeSlug) : std::map<std::string, std::string>();
  thumbs->rows.clear();
  stampWatch_ = {};
  for (int d = 0; d < kDecks; ++d) {
    if (!schema::isDeckLive(t, d) || !schema::deckHasLayers(t, d)) continue;
    const std::vector<cards::CardRecord> list = cards::readCard(t, d);
    for (const cards::CardRecord& c : list)
      for (const auto& [row, stamp] : schema::parseLayerNumbers(c.cellStamps)) {
        stampCounter = std::max<std::uint64_t>(stampCounter, std::uint64_t(std::max(stamp, 0)));
        if (const auto it = thumbs->files.find(cards::rowPictureName(d, c.id, row)); it != thumbs->files.end())
          thumbs->rows[stamp] = it->second;
      }
    for (std::size_t j = 0; j < list.size(); ++j) {
      const Path p = cards::cardKeyPath(d, int(j), "thumbStamp");
      const bool has = thumbs->files.count(thumbnailName(d, list[j].id)) > 0;
      // A show just read carries no readouts: the stamp's key comes back with its picture.
      if (has && !t.findProp(p))
        schema::declareValue(t, p, PropType::Int, 0.f, 0.f, float(cards::kCardIdMax), schema::kReadoutFlags);
      if (!t.findProp(p)) continue;
      if (has)
        t.setFloat(p, float(++stampCounter));
      else
        thumbsSetIfPresent(t, p, 0.f);
    }
  }
  std::erase_if(thumbs->files, [](const auto& f) { return cards::isRowPictureName(f.first); });
}

void Cards::takeDelivery(int deck, int slot, std::uint64_t& lastTaken) {
  CardThumbs::Entry e;
  {
    std::lock_guard<std::mutex> lock(cardThumbs_->mutex);
    const CardThumbs::Entry& in = slot < 0 ? cardThumbs_->cards[std::size_t(deck)]
                                           : cardThumbs_->cells[std::size_t(deck * kRows + slot)];
    if (!in.pixels || in.stamp <= lastTaken) return;
    e = in;  // the pixels are shared, not copied
  }
  lastTaken = e.stamp;
  Encode job;
  job.deck = deck;
  job.id = e.id;
  job.bank = e.bank;
  job.row = e.row;
  job.stamp = e.stamp;
  job.png = std::async(std::launch::async, [w = e.width, h = e.height, pixels = std::move(e.pixels)] {
    const std::size_t need = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)) * 4;
    return pixels->size() >= need ? cards::encodePng(w, h, pixels->data()) : std::string();
  });
  encodes_.push_back(std::move(job));
}

bool Cards::PreviewWatch::settled(std::uint64_t seen, double now) {
  if (!armed) {
    armed = true;
    version = seen;
    return false;
  }
  if (seen != version) {
    version = seen;
    pending = true;
    changedAt = now;
  }
  return pending && now - changedAt >= 1.0;
}

void Cards::watchPreviewEdits(StateTree& t, int deck, double now) {
  if (!schema::hasPreviewSide(t, deck)) return;
  PreviewWatch& w = previewWatch_[std::size_t(deck)];
  const bool grid = schema::deckMode(t, deck) == kThumbsGridMode;
  const int id = cards::previewId(t, deck);
  if (grid && id < 0) {
    // A previewed cell: its row's preview slot is what the picture shows.
    const int row = cards::previewCellOf(t, deck).first;
    const StateNode* slot = row >= 0 ? t.findNode(schema::slotPath(128 + deck * kRows + row)) : nullptr;
    if (!slot || !w.settled(slot->version, now) || cards::isTaking(t, deck) || cards::anyRowTaking(t, deck)) return;
    w.pending = false;
    requestThumbnail(t, deck, -1, 1, 1 << row);
    return;
  }
  const StateNode* side = t.findNode(schema::deckPreviewPath(deck));
  if (!side || !w.settled(side->version, now) || cards::isTaking(t, deck) || (grid && cards::anyRowTaking(t, deck)))
    return;
  w.pending = false;
  autoThumbnail(t, deck, cards::columnPosition(t, deck, id), false);
}

bool Cards::pictureBusy(int deck, double now) const {
  const PendingCapture& p = pendingCaptures_[std::size_t(deck)];
  bool answered = p.stamp == 0 || cardTaken_[std::size_t(deck)] >= p.stamp;
  for (int r = 0; r < kRows && !answered; ++r) answered = cellTaken_[std::size_t(deck * kRows + r)] >= p.stamp;
  if (!answered && now - p.time < 10.0) return true;
  return std::any_of(encodes_.begin(), encodes_.end(), [deck](const Encode& e) { return e.deck == deck; });
}

void Cards::refreshOnAirThumbnail(const ServiceCtx& ctx, int deck) {
  StateTree& t = *ctx.tree;
  OnAirRefresh& r = onAirRefresh_[std::size_t(deck)];
  if (!cardThumbs_ || !schema::isDeckLive(t, deck) || !schema::deckHasLayers(t, deck)) return;
  // The card's place in the list is looked up again only when the id or the list moved.
  const int raw = cards::onAirId(t, deck);
  const StateNode* list = t.findNode(thumbsListPath(deck));
  const std::uint64_t listVersion = list ? list->version : 0;
  if (raw != r.rawId || listVersion != r.listVersion) {
    r.rawId = raw;
    r.listVersion = listVersion;
    r.pos = raw >= 0 ? cards::columnPosition(t, deck, raw) : -1;
  }
  const int id = r.pos >= 0 ? raw : -1;
  const double now = lastFrameTime;
  if (id != r.id) {
    r.id = id;
    r.at = now;
    return;
  }
  if (id < 0 || !ctx.interfaceAttached || now - r.at < 2.0) return;
  if (const Property* pinned = t.findProp(cards::cardKeyPath(deck, r.pos, "pinned")); pinned && pinned->fval >= 0.5f)
    return;
  if (cards::isTaking(t, deck) || cards::anyRowTaking(t, deck) || pictureBusy(deck, now)) return;
  r.at = now;
  requestThumbnail(t, deck, id, 0, 0);
}

void Cards::thumbsTick(StateTree& t) {
  if (showStore && showStore->activeGeneration != showGenerationSeen_) {
    // A show switch: every capture asked for before it is dropped on arrival.
    showGenerationSeen_ = showStore->activeGeneration;
    captureFloor_ = stampCounter;
    reloadThumbnails(t);
  }
  for (int d = 0; d < kDecks; ++d) {
    StampWatch& w = stampWatch_[std::size_t(d)];
    const std::uint64_t version = thumbsListVersion(t, d);
    if (w.seen && version == w.version) continue;
    const std::uint64_t digest = cards::cellStampsDigest(t, d);
    const bool changed = w.seen && digest != w.digest;
    w = {true, version, digest};
    if (changed) writePictures(t);
  }
  if (!cardThumbs_) return;
  const std::uint64_t renders = std::min<std::uint64_t>(cardThumbs_->deliveries.load(std::memory_order_relaxed),
                                                         1'000'000'000u);
  if (const Property* p = t.findProp(cards::thumbRendersPath()); p && p->fval != float(renders))
    t.setFloat(cards::thumbRendersPath(), float(renders));
  const std::uint64_t generation = cardThumbs_->serial.load(std::memory_order_acquire);
  if (generation != mailboxSeen_) {
    mailboxSeen_ = generation;
    for (int d = 0; d < kDecks; ++d) {
      takeDelivery(d, -1, cardTaken_[std::size_t(d)]);
      for (int r = 0; r < kRows; ++r) takeDelivery(d, r, cellTaken_[std::size_t(d * kRows + r)]);
    }
  }
  for (std::size_t i = 0; i < encodes_.size();) {
    Encode& job = encodes_[i];
    if (job.png.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++i;
      continue;
    }
    Encode done = std::move(job);
    encodes_.erase(encodes_.begin() + std::ptrdiff_t(i));
    const std::string png = done.png.get();
    if (done.row < 0)
      encodeThumbnail(t, done.deck, done.id, done.bank, done.stamp, png);
    else
      encodeCellPicture(t, done.deck, done.id, done.row, done.bank, done.stamp, png);
  }
}

void Cards::encodeThumbnail(StateTree& t, int deck, int cardId, int bank, std::uint64_t stamp,
                            const std::string& png) {
  if (png.empty()) {
    std::cerr << "Cards: " << cards::deckLabel(deck) << ": a thumbnail failed to encode" << std::endl;
    return;
  }
  if (stamp <= captureFloor_) return;
  const std::string file = thumbnailName(deck, cardId);
  if (const auto it = supersede_.find(file); it != supersede_.end() && it->second >= stamp) return;
  const int pos = cards::indexOfCard(cards::readCard(t, deck), cardId);
  if (pos < 0 || (bank == 1 && !cards::canCapture(t, deck, cardId, bank))) return;
  thumbs->files[file] = png;
  writePictures(t);
  thumbsSetIfPresent(t, cards::cardKeyPath(deck, pos, "thumbStamp"), float(stamp));
}

void Cards::encodeCellPicture(StateTree& t, int deck, int cardId, int row, int bank, std::uint64_t stamp,
                              const std::string& png) {
  (void)bank;
  if (png.empty()) {
    std::cerr << "Cards: " << cards::deckLabel(deck) << ": a cell picture failed to encode" << std::endl;
    return;
  }
  if (stamp <= captureFloor_ || !schema::isDeckLive(t, deck) || schema::deckMode(t, deck) != kThumbsGridMode) return;
  if (stamp <= std::uint64_t(std::max(cards::cellStamp(t, deck, cardId, row), 0))) return;
  if (cards::columnPosition(t, deck, cardId) < 0) return;
  if (!schema::contentIsFilled(cards::rowCellContent(t, deck, cardId, row).content)) return;
  const auto key = static_cast<std::int32_t>(stamp);
  thumbs->rows[key] = png;
  cards::setCellStamp(t, deck, cardId, row, key);
  writePictures(t);
  stampWatch_[std::size_t(deck)] = {true, thumbsListVersion(t, deck), cards::cellStampsDigest(t, deck)};
}

int Cards::outgoingCaptureId(const StateTree& t, int deck) const {
  if (cards::anyRowTaking(t, deck)) return -1;
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int at = cards::onAirIndex(t, deck, list);
  if (at < 0 || list[std::size_t(at)].pinned) return -1;
  return list[std::size_t(at)].id;
}

void Cards::captureOutgoing(StateTree& t, int deck, int cardId, int rows) {
  if (!cardThumbs_) return;
  for (int r = 0; r < kRows; ++r)
    if ((rows & (1 << r)) && cards::slotColumn(t, deck, r, 0) < 0) rows &= ~(1 << r);
  if (cardId >= 0 && schema::deckMode(t, deck) == kThumbsGridMode && cardId != cards::onAirId(t, deck)) cardId = -1;
  if (cardId < 0 && rows == 0) return;
  postCapture(t, deck, cardId, 0, rows);
}

}  // namespace ovrak
