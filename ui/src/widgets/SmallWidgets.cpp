#include "ovrak/ui/SmallWidgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovrak/Signals.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {

void EditBuffer::load(const std::string& key, const std::string& text) {
  if (loaded && key == lastKey) return;
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  lastKey = key;
  loaded = true;
}

namespace {

bool swAnswer(bool edited, int mode) {
  if (mode == 0 || mode == 1) return edited;
  return edited || ImGui::IsItemDeactivatedAfterEdit();
}

float swLevel(float value, float bottom, float h) { return bottom - h * std::clamp(value, 0.f, 1.f); }

}  // namespace

bool inputString(EditBuffer& b, const char* label, const std::string& key, const std::string& text, int mode,
                 int flags) {
  b.load(key, text);
  if (mode != 0) flags |= ImGuiInputTextFlags_EnterReturnsTrue;
  const bool edited = ImGui::InputText(label, b.buf, sizeof b.buf, flags);
  if (probing()) probe(label);
  return swAnswer(edited, mode);
}

bool inputStringMultiline(EditBuffer& b, const char* label, const std::string& key, const std::string& text,
                          int mode, float width, float height, int flags) {
  b.load(key, text);
  if (mode != 0) flags |= ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine;
  const bool edited = ImGui::InputTextMultiline(label, b.buf, sizeof b.buf, ImVec2(width, height), flags);
  if (probing()) probe(label);
  return swAnswer(edited, mode);
}

void signalTracePoints(const SignalRing* ring, float x, float y, float w, float h, float seconds,
                       std::vector<TracePoint>& out) {
  out.clear();
  if (!ring || ring->count < 2) return;
  const float right = x + w, bottom = y + h;
  if (seconds > 0.f) {
    const double tNew = ring->latest().time;
    for (int i = ring->count - 1; i >= 0; --i) {
      const SignalSample s = ring->at(i);
      const float px = right - float((tNew - s.time) / double(seconds)) * w;
      out.push_back({std::max(px, x), swLevel(s.value, bottom, h)});
      if (px <= x) break;
    }
    std::reverse(out.begin(), out.end());
    return;
  }
  const int n = std::min(ring->count, 256);
  for (int i = 0; i < n; ++i) {
    const SignalSample s = ring->at(ring->count - n + i);
    out.push_back({right - (w / 255.f) * float(n - 1 - i), swLevel(s.value, bottom, h)});
  }
}

void drawSignalTrace(const SignalRing* ring, float value, unsigned colour, float width, float height, float seconds) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + width, p.y + height);
  dl->AddRectFilled(p, q, IM_COL32(13, 13, 15, 255));
  dl->AddRect(p, q, IM_COL32(38, 38, 42, 255), 0.f, 0, 1.f);
  dl->AddLine(ImVec2(p.x, p.y + height * 0.5f), ImVec2(q.x, p.y + height * 0.5f), IM_COL32(58, 58, 64, 180), 1.f);
  static thread_local std::vector<TracePoint> points;  // kept: a steady frame allocates nothing
  signalTracePoints(ring, p.x, p.y, width, height, seconds, points);
  if (points.size() >= 2) {
    const ImU32 trace = (colour & 0x00FFFFFFu) | (235u << 24);
    const float s = scale();
    for (std::size_t i = 1; i < points.size(); ++i)
      dl->AddLine(ImVec2(points[i - 1].x, points[i - 1].y), ImVec2(points[i].x, points[i].y), trace, 1.5f * s);
    dl->AddCircleFilled(ImVec2(q.x, swLevel(value, q.y, height)), 2.5f * s, IM_COL32(244, 244, 245, 255));
  }
  ImGui::Dummy(ImVec2(width, height));
}

void StringListEditor::sync(const std::string& source, const StringListSpec& spec) {
  if (loaded && source == lastSource) return;
  items = spec.parse(source);
  joined = spec.join(items);
  lastSource = source;
  loaded = true;
}

bool StringListEditor::draw(const StringListSpec& spec) {
  const float width = -spec.reserve * scale();
  int moveRow = -1, moveDir = 0, removeRow = -1;
  char field[1024];
  for (int i = 0; i < int(items.size()); ++i) {
    ImGui::PushID(i);
    if (spec.rowPrefix) {
      spec.rowPrefix(i, items[std::size_t(i)]);
      ImGui::SameLine();
    }
    std::snprintf(field, sizeof field, "%s", items[std::size_t(i)].c_str());
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputText(spec.itemLabel, field, sizeof field)) {
      items[std::size_t(i)] = field;
      if (!spec.commitOnDeactivate) dirty = true;
    }
    if (spec.commitOnDeactivate && ImGui::IsItemDeactivatedAfterEdit()) dirty = true;
    if (probing()) probe("list/item/" + std::to_string(i));
    ImGui::SameLine();
    if (i == 0) ImGui::BeginDisabled();
    if (ImGui::ArrowButton("##up", ImGuiDir_Up)) moveRow = i, moveDir = -1;
    if (i == 0) ImGui::EndDisabled();
    if (spec.moveTooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", spec.moveTooltip);
    ImGui::SameLine();
    const bool last = i + 1 == int(items.size());
    if (last) ImGui::BeginDisabled();
    if (ImGui::ArrowButton("##down", ImGuiDir_Down)) moveRow = i, moveDir = 1;
    if (last) ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::SmallButton("X")) removeRow = i;
    if (probing()) probe("list/remove/" + std::to_string(i));
    if (spec.rowSuffix) spec.rowSuffix(i, items[std::size_t(i)]);
    ImGui::PopID();
  }
  ImGui::SetNextItemWidth(width);
  const bool enter = ImGui::InputText(spec.addLabel, addBuf, sizeof addBuf, ImGuiInputTextFlags_EnterReturnsTrue);
  if (probing()) probe("list/add");
  ImGui::SameLine();
  const bool add = ImGui::SmallButton("Add");
  if (probing()) probe("list/addButton");
  if ((enter || add) && addBuf[0]) {
    items.emplace_back(addBuf);
    addBuf[0] = 0;
    dirty = true;
  }
  if (removeRow >= 0 && removeRow < int(items.size())) {
    items.erase(items.begin() + removeRow);
    dirty = true;
  }
  if (moveRow >= 0) {
    const int other = moveRow + moveDir;
    if (other >= 0 && other < int(items.size()) && moveRow < int(items.size())) {
      std::swap(items[std::size_t(moveRow)], items[std::size_t(other)]);
      dirty = true;
    }
  }
  return dirty;
}

bool StringListEditor::commit(UiTree& tree, PathView path, const StringListSpec& spec) {
  if (!dirty) return false;
  dirty = false;
  joined = spec.join(items);
  tree.setText(path, joined);
  lastSource = joined;
  loaded = true;
  return true;
}

bool toggleRow(const ToggleRow& row, const StringListSpec& spec) {
  ImGui::PushID("fixed");
  if (row.prefix) {
    row.prefix();
    ImGui::SameLine();
  }
  bool on = row.on;
  const bool clicked = ImGui::Checkbox("##on", &on);
  if (probing()) probe("toggleRow/on");
  if (row.tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.tooltip);
  ImGui::SameLine();
  ImGui::TextUnformatted(row.label.c_str());
  ImGui::SameLine();
  const bool live = row.on && !row.path.empty();
  if (!live) ImGui::BeginDisabled();
  char shown[1024];
  std::snprintf(shown, sizeof shown, "%s", row.path.empty() ? row.placeholder.c_str() : row.path.c_str());
  ImGui::SetNextItemWidth(-spec.reserve * scale());
  ImGui::InputText("##path", shown, sizeof shown, ImGuiInputTextFlags_ReadOnly);
  if (!live) ImGui::EndDisabled();
  if (row.suffix) row.suffix();
  ImGui::PopID();
  return clicked;
}

std::string sizeText(int a, int b) { return std::to_string(a) + "\xC3\x97" + std::to_string(b); }

bool applySize(UiTree& tree, PathView widthPath, PathView heightPath, int w, int h) {
  w = std::clamp(w, 16, 16384);
  h = std::clamp(h, 16, 16384);
  const Property* pw = tree.tree().findProp(widthPath);
  const Property* ph = tree.tree().findProp(heightPath);
  const int cw = pw ? int(std::lround(pw->fval)) : 0;
  const int ch = ph ? int(std::lround(ph->fval)) : 0;
  if (cw == w && ch == h) return false;
  tree.setFloat(widthPath, float(w));
  tree.setFloat(heightPath, float(h));
  return true;
}

bool beginItemMenu(const char* id) {
  ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  if (window->SkipItems) return false;
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup))
    ImGui::OpenPopupEx(window->GetID(id), ImGuiPopupFlags_MouseButtonRight);
  // Answers false before hashing while no popup is open at this level.
  return ImGui::BeginPopup(id);
}

}  // namespace ovrak::ui
