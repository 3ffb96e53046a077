#pragma once
// The log of slot-moving operations at engine/swapOps: a ring of the last
// eight, through which the engine follows moves without reloading and late
// engine reports are carried to where their content is now.
// Application thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "ovrak/Keys.h"

struct EngineEvent;
namespace ovrak {
class StateTree;
}  // namespace ovrak

namespace ovrak::deck {

enum class SwapKind : std::int32_t {
  ContentSwap = 0,
  BankSwap = 1,
  LayerShift = 2,
  EffectMove = 3,
  EffectSwap = 4,
  RowSwap = 5,
};

struct SwapOp {
  std::int32_t serial = 0;
  SwapKind kind = SwapKind::ContentSwap;
  std::int32_t layerA = 0;
  std::int32_t layerB = 0;
  std::int32_t deck = 0;
};

struct PathRewrite {
  Path from;
  Path to;
};
using PathRewrites = std::vector<PathRewrite>;

struct SwapLog {
  static constexpr int kRing = 8;
  std::array<SwapOp, kRing> entries{};
  std::int32_t head = 0;

  static SwapLog read(const StateTree& tree);
  // Records op (after catching up with a tree that is ahead); its serial.
  int push(StateTree& tree, SwapOp op);

  int remapGeneratorSlot(int g, int since) const;
  int remapEffectSlot(int x, int since) const;
  int remapRow(int deck, int row, int since) const;
  Path remapPath(PathView path, int since) const;
  // Carries an engine report stamped with the serial it had applied.
  void remapEvent(::EngineEvent& e) const;
  bool rowSwappedSince(int deck, int row, int since) const;

 private:
  template <class Fn>
  void walk(int since, Fn&& fn) const;
};

int recordContentSwap(StateTree& tree, int a, int b);
int recordBankSwap(StateTree& tree, int deck);
int recordRowSwap(StateTree& tree, int deck, int row);
int recordLayerShift(StateTree& tree, int from, int to);
int recordEffectMove(StateTree& tree, int target, int from, int to);
int recordEffectSwap(StateTree& tree, int a, int b);

PathRewrites contentSwapRewrites(int a, int b);
PathRewrites bankRewrites(int deck);
PathRewrites layerShiftRewrites(int from, int to);
PathRewrites rowRewrites(int deck, int row);

}  // namespace ovrak::deck
