#pragma once
// Card pictures: the store of encoded thumbnails and Grid row pictures, the
// names of their files beside the show, and what may be captured from where.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

namespace cards {

struct Thumbs {
  // "<deck>-<id>.png" -> PNG bytes. Row pictures ("<deck>-<id>-r<row>.png")
  // stay here only while a show's pictures are reloaded.
  std::map<std::string, std::string> files;
  // A cell's stamp -> PNG bytes; each card's "cellStamps" names them.
  std::map<std::int32_t, std::string> rows;
};

// debug/cards/thumbRenders: how many pictures the engine has delivered.
const Path& thumbRendersPath();

std::string rowPictureName(int deck, int id, int row);
bool isRowPictureName(std::string_view name);

// Whether a picture of the card may be taken from the bank (0 on air, 1 preview).
bool canCapture(const StateTree& tree, int deck, int cardId, int bank);
// Bit l: the preview slot of layer l plays its own plug-in in a column.
int previewPluginMask(const StateTree& tree, int deck);

// The show's companion files: the pictures of the cards the live decks still list.
std::map<std::string, std::string> thumbnailFiles(const StateTree& tree, const Thumbs& thumbs);

// RGBA rows top to bottom as PNG; empty when it does not encode.
std::string encodePng(int width, int height, const std::uint8_t* rgba);

}  // namespace cards
}  // namespace ovrak
