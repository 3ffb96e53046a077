#pragma once
// A menu's items drawn in a tall window of a headless frame and worked like a
// user would: read the items with their look, hover one for its tooltip,
// click one and take the outbox records the click made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ControlHarness.h"
#include "DrawnText.h"

namespace ovrak::test {

enum class Look { on, off, gone, shown };  // shown: drawn, in any look

class MenuDriver {
 public:
  explicit MenuDriver(ControlHarness& h) : h_(h) {}

  // The items drawn for a frame.
  std::vector<DrawnLine> draw(const std::function<void(UiTree&)>& items) {
    h_.frame([&](UiTree& ui) {
      ImGui::SetNextWindowPos(ImVec2(700, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 1000));
      ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      items(ui);
      ImGui::End();
    });
    return drawnLines();
  }
  // The frame after the pointer rested on the item for one: its tooltip shows, its submenu opens.
  std::vector<DrawnLine> hover(const std::function<void(UiTree&)>& items, const std::string& label) {
    const std::vector<DrawnLine> lines = draw(items);
    const DrawnLine* item = findDrawn(lines, label);
    EXPECT_NE(item, nullptr) << "no item " << label;
    if (!item) return lines;
    h_.mouse(item->cx(), item->cy(), false);
    draw(items);
    return draw(items);
  }
  // The records a click on the item made (nothing before it counts); the pointer leaves after.
  std::vector<UiOutbox::Entry> click(const std::function<void(UiTree&)>& items, const std::string& label) {
    hover(items, label);
    std::vector<UiOutbox::Entry> out;
    h_.outbox.takeAll(out);
    out.clear();
    const ImVec2 at = ImGui::GetIO().MousePos;
    h_.mouse(at.x, at.y, true);
    draw(items);
    h_.mouse(at.x, at.y, false);
    draw(items);
    h_.outbox.takeAll(out);
    leave();
    return out;
  }
  void leave() { h_.mouse(-100.f, -100.f, false); }

  // Each item's look against the table's: an enabled item's text has the
  // style's full text alpha, a disabled one is drawn fainter.
  static void expectLooks(const std::vector<DrawnLine>& lines, const std::vector<std::pair<const char*, Look>>& items,
                          const std::string& what) {
    const int full = int(ImGui::GetStyleColorVec4(ImGuiCol_Text).w * ImGui::GetStyle().Alpha * 255.f + 0.5f);
    for (const auto& [label, look] : items) {
      const DrawnLine* item = findDrawn(lines, label);
      if (look == Look::gone) {
        EXPECT_EQ(item, nullptr) << what << ": " << label << " should be absent";
        continue;
      }
      ASSERT_NE(item, nullptr) << what << ": " << label << " missing";
      if (look == Look::on) {
        EXPECT_EQ(item->alpha(), full) << what << ": " << label << " should be enabled";
      } else if (look == Look::off) {
        EXPECT_LT(item->alpha(), full) << what << ": " << label << " should be disabled";
      }
    }
  }

 private:
  ControlHarness& h_;
};

}  // namespace ovrak::test
