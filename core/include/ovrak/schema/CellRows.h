#pragma once
// The filled rows of a Grid card and their text under the card's "cells":
// one line per row, "<row> <1|0> <stamp> <label>". Stateless; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::schema {

struct CellRow {
  std::int32_t row = 0;  // layer slot 0..15
  bool available = true;
  std::int32_t stamp = 0;  // never negative
  std::string label;
};

std::string formatCellRows(const std::vector<CellRow>& rows);
std::vector<CellRow> parseCellsText(std::string_view text);
// 1 no cell in that row, 2 a cell that can play, 3 one that cannot.
int cellRowState(const std::vector<CellRow>& rows, int row);

inline constexpr std::size_t kColumnViewSize = 256;

// The owner's per-column summaries for one row; an Entry starts with the
// fields cardId, noCell and unavailable, which rowColumnView fills.
template <class Entry>
struct ColumnView {
  std::array<Entry, kColumnViewSize> entries{};
  std::size_t count = 0;
};

template <class Entry>
struct CellColumn {
  std::int32_t cardId = -1;
  const std::vector<CellRow>* rows = nullptr;
  const Entry* summary = nullptr;
};

template <class Entry>
void rowColumnView(const std::vector<CellColumn<Entry>>& columns, int row, ColumnView<Entry>& view) {
  const std::size_t n = columns.size() < kColumnViewSize ? columns.size() : kColumnViewSize;
  view.count = n;
  static const std::vector<CellRow> none;
  for (std::size_t i = 0; i < n; ++i) {
    const CellColumn<Entry>& c = columns[i];
    Entry& e = view.entries[i];
    if (c.summary) e = *c.summary;
    const int state = cellRowState(c.rows ? *c.rows : none, row);
    e.cardId = c.cardId;
    e.noCell = state == 1;
    e.unavailable = state == 3;
  }
}

}  // namespace ovrak::schema
