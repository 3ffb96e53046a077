// One interface frame's picture requests as eight open deck windows make
// them (per deck 16 layers with a content, a mask and a whole-layer cell, and
// the deck's composite; a monitor asks for two of the composites again), closed
// and published as the live list. Compares the slot table (FrameRequestTable)
// with the plainest keeping of the same requests, in the same run: a list
// searched for the slot on every request, pruned and sorted on publishing.
// Both publish the same list; allocs/iter shows the warm frame allocating nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/UiFrameSurface.h"

namespace {

using ovrak::FrameRequest;
using ovrak::FrameSurfaceId;
using ovrak::FrameSurfaceRequest;
using ovrak::UiFrameSurface;

struct Ask {
  FrameSurfaceId id;
  FrameSurfaceRequest request;
};

std::vector<Ask> deckWindowsFrame() {
  std::vector<Ask> asks;
  for (std::uint32_t deck = 0; deck < 8; ++deck) {
    asks.push_back({{UiFrameSurface::DeckOut, deck}, {192.f, 108.f, 0}});
    for (std::uint32_t slot = 0; slot < 16; ++slot) {
      const std::uint32_t layer = deck * 16 + slot;
      asks.push_back({{UiFrameSurface::Generator, 2 * layer}, {96.f, 54.f, 0}});
      asks.push_back({{UiFrameSurface::Generator, 2 * layer + 1}, {96.f, 54.f, 0}});
      asks.push_back({{UiFrameSurface::Layer, layer}, {120.5f, 67.5f, 0}});
    }
  }
  asks.push_back({{UiFrameSurface::DeckOut, 0}, {640.f, 360.f, 0}});
  asks.push_back({{UiFrameSurface::DeckOut, 3}, {640.f, 360.f, 1}});
  return asks;
}

// The plainest keeping: one entry per slot found by a linear search.
class PlainRequests {
 public:
  void request(FrameSurfaceId id, FrameSurfaceRequest r) {
    const int slot = ovrak::frameSurfaceSlot(id);
    if (slot < 0) return;
    const auto px = [](float v) { return std::uint16_t(v > 0.f ? std::min(std::ceil(v), 65535.f) : 0.f); };
    const std::uint16_t w = px(r.width), h = px(r.height);
    for (Item& i : items_) {
      if (i.slot != slot) continue;
      if (i.asked) {
        i.askW = std::max(i.askW, w);
        i.askH = std::max(i.askH, h);
        i.askFlag = (i.askFlag || r.flag) ? 1 : 0;
      } else {
        i.askW = w, i.askH = h, i.askFlag = r.flag, i.asked = true;
      }
      return;
    }
    items_.push_back(Item{std::uint16_t(slot), 0, 0, w, h, 0, r.flag, true, 0.0});
  }
  void publish(double now, std::vector<FrameRequest>& out) {
    for (Item& i : items_) {
      if (!i.asked) continue;
      i.w = i.askW, i.h = i.askH, i.flag = i.askFlag, i.last = now, i.asked = false;
    }
    std::erase_if(items_, [now](const Item& i) { return now - i.last > 0.25; });
    out.clear();
    for (const Item& i : items_) out.push_back(FrameRequest{i.slot, i.w, i.h, i.flag});
    std::sort(out.begin(), out.end(), [](const FrameRequest& a, const FrameRequest& b) { return a.slot < b.slot; });
  }

 private:
  struct Item {
    std::uint16_t slot, w, h, askW, askH;
    std::uint8_t flag, askFlag;
    bool asked;
    double last;
  };
  std::vector<Item> items_;
};

template <typename Frame>
void runFrames(benchmark::State& state, Frame frame) {
  std::vector<FrameRequest> out;
  double now = 0.0;
  for (int i = 0; i < 30; ++i) frame(now += 1.0 / 60.0, out);  // warm
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) {
      frame(now += 1.0 / 60.0, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["published"] = double(out.size());
}

void BM_FrameRequestTable(benchmark::State& state) {
  const std::vector<Ask> asks = deckWindowsFrame();
  ovrak::FrameRequestTable table;
  runFrames(state, [&](double now, std::vector<FrameRequest>& out) {
    for (const Ask& a : asks) ovrak::requestFrameSurface(table, a.id, a.request);
    ovrak::publishFrameRequests(table, now, out);
  });
}

void BM_PlainSearchedList(benchmark::State& state) {
  const std::vector<Ask> asks = deckWindowsFrame();
  {
    // Both keepings publish the same list, also once part of the asks stops.
    ovrak::FrameRequestTable table;
    PlainRequests plain;
    std::vector<FrameRequest> a, b;
    for (int f = 0; f < 40; ++f) {
      const std::size_t n = f < 20 ? asks.size() : asks.size() / 2;
      for (std::size_t i = 0; i < n; ++i) {
        ovrak::requestFrameSurface(table, asks[i].id, asks[i].request);
        plain.request(asks[i].id, asks[i].request);
      }
      ovrak::publishFrameRequests(table, f / 60.0, a);
      plain.publish(f / 60.0, b);
      if (a != b) {
        state.SkipWithError("the two keepings publish different lists");
        return;
      }
    }
  }
  PlainRequests plain;
  runFrames(state, [&](double now, std::vector<FrameRequest>& out) {
    for (const Ask& a : asks) plain.request(a.id, a.request);
    plain.publish(now, out);
  });
}

BENCHMARK(BM_FrameRequestTable);
BENCHMARK(BM_PlainSearchedList);

}  // namespace
