// Path parsers and UTF-8 cutting on arbitrary input: no reads past the input,
// no split characters, and every accepted path names the ids it returned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/LayerNumbers.h"
#include "ovrak/schema/NameText.h"

using namespace ovrak;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Segments the parsers care about, plus near misses ("07", "-1", 16, 64).
Seg vocabulary(std::uint8_t b) {
  static const Seg words[] = {keys::compositor(), keys::decks(),   keys::layers(), keys::preview(),
                              keys::content(),    keys::mask(),    keys::effects(), keys::macros(),
                              keys::sel(),        keys::value(),   keys::name(),    keys::master(),
                              Seg(keys::intern("07")), Seg(keys::intern("-1")), Seg(keys::intern("")),
                              Seg(keys::intern("decks/0"))};
  constexpr std::size_t kWords = sizeof(words) / sizeof(words[0]);
  if (b < kWords) return words[b];
  return Seg(keys::index(static_cast<int>(b - kWords) % 70));
}

void fuzzParsers(const std::uint8_t* data, std::size_t size) {
  // An exact-size heap copy, so a read past the end is caught.
  const std::size_t n = size > 12 ? 12 : size;
  std::unique_ptr<Seg[]> segs(new Seg[n]);
  for (std::size_t i = 0; i < n; ++i) segs[i] = vocabulary(data[i]);
  const PathView path(segs.get(), n);

  int slot = -7;
  std::size_t next = 999;
  if (schema::parseSlotPath(path, slot, next)) {
    check(slot >= 0 && slot < schema::kLayerSlots && next <= n && (next == 5 || next == 6));
    check(schema::slotPath(slot) == Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(next)));
  } else {
    check(slot == -7 && next == 999);
  }

  int gen = -7;
  next = 999;
  if (schema::matchSlotPart(path, gen, next)) {
    check(gen >= 0 && gen < schema::kGeneratorSlots && next <= n);
    check(schema::generatorSlotPath(gen) == Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(next)));
    check(next == n || !(path[next] == keys::effects()));
  } else {
    check(gen == -7 && next == 999);
  }

  int macro = -7;
  gen = -7;
  if (schema::parseMacroValuePath(path, gen, macro)) {
    check(gen >= 0 && gen < schema::kGeneratorSlots && macro >= 0 && macro < 8 && path.back() == keys::value());
  } else {
    check(gen == -7 && macro == -7);
  }
  if (schema::parseGeneratorMacroPath(path, keys::name(), gen, macro))
    check(gen >= 0 && gen < schema::kGeneratorSlots && macro >= 0 && macro < 8 && path.back() == keys::name());
  macro = -7;
  if (schema::parseMacroPath(path, macro))
    check(n == 4 && macro >= 0 && macro < 8);
  else
    check(macro == -7);

  if (n > 0) {
    const int i = schema::indexOfIndexKey(path[0].key, data[0] % 80);
    check(i == -1 || (i >= 0 && i < data[0] % 80 && Seg(keys::index(i)) == path[0]));
  }
}

void fuzzText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t limit = data[0];
  // An exact-size heap copy of the rest, viewed without a terminator.
  const std::size_t n = size - 1;
  std::unique_ptr<char[]> bytes(new char[n ? n : 1]);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(data[i + 1]);
  const std::string_view text(bytes.get(), n);

  const std::string cut = truncateUtf8(std::string(text), limit);
  check(cut.size() <= limit && cut.size() <= n && text.substr(0, cut.size()) == cut);
  // The cut ends on a character boundary: the first byte left out is no continuation.
  if (cut.size() < n) check(cut.empty() || !isContinuation(static_cast<unsigned char>(text[cut.size()])));
  // It removes no more than a partial character: at most three bytes below the limit
  // unless a run of continuation bytes reaches back further.
  if (n > limit && cut.size() + 3 < limit) {
    for (std::size_t i = cut.size() + 1; i <= limit; ++i) check(isContinuation(static_cast<unsigned char>(text[i])));
  }

  const std::string slug = slugify(text);
  check(!slug.empty() && slug.size() <= kSlugMaxBytes && slug.front() != '-' && slug.back() != '-');
  for (std::size_t i = 0; i < slug.size(); ++i) {
    const char c = slug[i];
    check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (c == '-') check(slug[i - 1] != '-');
  }

  // Layer number and cell lists: whatever is read is in range and survives a write.
  const schema::LayerNumbers numbers = schema::parseLayerNumbers(text);
  for (const auto& [layer, value] : numbers) check(layer >= 0 && layer <= 15 && value > 0);
  const std::string written = schema::formatLayerNumbers(numbers);
  check(schema::parseLayerNumbers(written) == numbers && schema::formatLayerNumbers(schema::parseLayerNumbers(written)) == written);
  std::string edited = written;
  schema::takeLayerNumber(edited, limit % 17);
  schema::moveLayerNumber(edited, limit % 16, (limit / 16) % 16);
  check(schema::parseLayerNumbers(edited).size() <= numbers.size());
  const auto cells = schema::parseCellList(text);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    check(cells[i].slot >= 0 && cells[i].slot <= 15 && cells[i].column >= 0);
    if (i > 0) check(cells[i - 1] < cells[i]);
  }
  check(schema::parseCellList(schema::formatCellList(cells)) == cells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzParsers(data, size);
  fuzzText(data, size);
  return 0;
}
