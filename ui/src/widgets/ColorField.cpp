#include "ovrak/ui/ColorField.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

ImU32 cfColor(float r, float g, float b, float a = 1.f) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a)); }
ImU32 cfColor(const Rgb& c) { return cfColor(c.r, c.g, c.b); }

// Writes `value` into channel i unless it is locked or already there.
void cfWrite(float colour[4], int i, float value, const bool* locked, ColorFieldResult& res) {
  if (locked && locked[i]) return;
  if (colour[i] == value) return;
  colour[i] = value;
  res.changed = true;
}

}  // namespace

Rgb hsvToRgb(float hue, float sat, float val) {
  sat = std::clamp(sat, 0.f, 1.f);
  val = std::clamp(val, 0.f, 1.f);
  if (sat <= 0.f) return {val, val, val};
  const float h6 = (hue - std::floor(hue)) * 6.f;
  const float f = h6 - std::floor(h6);
  const float p = (1.f - sat) * val, q = (1.f - f * sat) * val, t = (1.f - (1.f - f) * sat) * val;
  switch (int(std::floor(h6)) % 6) {
    case 0: return {val, t, p};
    case 1: return {q, val, p};
    case 2: return {p, val, t};
    case 3: return {p, q, val};
    case 4: return {t, p, val};
    default: return {val, p, q};
  }
}

void hsvFromRgb(ColorFieldState& s, float r, float g, float b) {
  r = std::clamp(r, 0.f, 1.f);
  g = std::clamp(g, 0.f, 1.f);
  b = std::clamp(b, 0.f, 1.f);
  const float M = std::max({r, g, b}), m = std::min({r, g, b});
  if (M <= 0.00001f) {
    s.val = M;
    return;
  }
  if (M - m <= 0.00001f) {
    s.sat = 0.f;
    s.val = M;
    return;
  }
  s.sat = (M - m) / M;
  s.val = M;
  float h;
  if (M == r) h = (g - b) / (M - m);
  else if (M == g) h = (b - r) / (M - m) + 2.f;
  else h = (r - g) / (M - m) + 4.f;
  h /= 6.f;
  if (h < 0.f) h += 1.f;
  if (h >= 1.f) h -= 1.f;
  s.hue = h;
}

void mouseInRect(float minX, float minY, float maxX, float maxY, float& u, float& v) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  u = std::clamp((m.x - minX) / std::max(maxX - minX, 1.f), 0.f, 1.f);
  v = std::clamp((maxY - m.y) / std::max(maxY - minY, 1.f), 0.f, 1.f);
}

void drawFieldMarker(ImDrawList* dl, float x, float y) {
  const float s = scale();
  dl->AddCircle(ImVec2(x, y), 5.f * s, 0xC8000000u, 0, std::max(1.f, std::trunc(2.f * s)));
  dl->AddCircle(ImVec2(x, y), 4.f * s, 0xE6FFFFFFu, 0, std::max(1.f, std::trunc(1.5f * s)));
}

void drawBarMarker(ImDrawList* dl, float minX, float minY, float maxX, float maxY, float value) {
  const float s = scale();
  const float y = maxY - (maxY - minY) * std::clamp(value, 0.f, 1.f);
  const float a = std::max(1.f, std::trunc(2.f * s)), b = std::max(1.f, std::trunc(s));
  dl->AddRect(ImVec2(minX - a, y - 2.f * s), ImVec2(maxX + a, y + 2.f * s), 0xC8000000u, 0.f, 0, a);
  dl->AddRect(ImVec2(minX - b, y - s), ImVec2(maxX + b, y + s), 0xE6FFFFFFu, 0.f, 0, b);
}

ColorFieldResult colorField(ColorFieldState& state, float colour[4], int channels, const bool* locked,
                            bool appearing) {
  channels = std::clamp(channels, 3, 4);
  ColorFieldResult res;
  ColorFieldState w = state;
  const Rgb round = hsvToRgb(w.hue, w.sat, w.val);
  constexpr float kNear = 1.f / 1024.f;
  if (appearing || std::fabs(round.r - colour[0]) > kNear || std::fabs(round.g - colour[1]) > kNear ||
      std::fabs(round.b - colour[2]) > kNear)
    hsvFromRgb(w, colour[0], colour[1], colour[2]);

  if (ImGui::RadioButton("HSV", !w.rgbMode)) w.rgbMode = false;
  ImGui::SameLine();
  if (ImGui::RadioButton("RGB", w.rgbMode)) w.rgbMode = true;

  const float s = scale(), side = 168.f * s, barW = 20.f * s;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##field", ImVec2(side, side));
  if (probing()) probe("colorField/field");
  const bool fieldHeld = ImGui::IsItemActive();
  res.released |= ImGui::IsItemDeactivated();
  ImVec2 q(p.x + side, p.y + side);
  if (!w.rgbMode) {
    dl->AddRectFilledMultiColor(p, q, IM_COL32_WHITE, cfColor(hsvToRgb(w.hue, 1.f, 1.f)),
                                cfColor(hsvToRgb(w.hue, 1.f, 1.f)), IM_COL32_WHITE);
    dl->AddRectFilledMultiColor(p, q, IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0), IM_COL32_BLACK, IM_COL32_BLACK);
    if (fieldHeld) mouseInRect(p.x, p.y, q.x, q.y, w.sat, w.val);
    drawFieldMarker(dl, p.x + side * w.sat, q.y - side * w.val);
  } else {
    const float b = colour[2];
    dl->AddRectFilledMultiColor(p, q, cfColor(0, 1, b), cfColor(1, 1, b), cfColor(1, 0, b), cfColor(0, 0, b));
    if (fieldHeld) {
      float u, v;
      mouseInRect(p.x, p.y, q.x, q.y, u, v);
      cfWrite(colour, 0, u, locked, res);
      cfWrite(colour, 1, v, locked, res);
    }
    drawFieldMarker(dl, p.x + side * colour[0], q.y - side * colour[1]);
  }

  ImGui::SameLine();
  p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##bar", ImVec2(barW, side));
  if (probing()) probe("colorField/bar");
  const bool barHeld = ImGui::IsItemActive();
  res.released |= ImGui::IsItemDeactivated();
  q = ImVec2(p.x + barW, p.y + side);
  if (!w.rgbMode) {
    const float seg = side / 6.f;
    for (int i = 0; i < 6; ++i) {
      const ImU32 top = cfColor(hsvToRgb(float(i) / 6.f, 1.f, 1.f));
      const ImU32 bottom = cfColor(hsvToRgb(float(i + 1) / 6.f, 1.f, 1.f));
      dl->AddRectFilledMultiColor(ImVec2(p.x, p.y + seg * float(i)), ImVec2(q.x, p.y + seg * float(i + 1)), top, top,
                                  bottom, bottom);
    }
    if (barHeld) {
      float u, v;
      mouseInRect(p.x, p.y, q.x, q.y, u, v);
      w.hue = std::min(0.9999f, 1.f - v);
    }
    drawBarMarker(dl, p.x, p.y, q.x, q.y, 1.f - w.hue);
  } else {
    const ImU32 top = cfColor(colour[0], colour[1], 1.f), bottom = cfColor(colour[0], colour[1], 0.f);
    dl->AddRectFilledMultiColor(p, q, top, top, bottom, bottom);
    if (barHeld) {
      float u, v;
      mouseInRect(p.x, p.y, q.x, q.y, u, v);
      cfWrite(colour, 2, v, locked, res);
    }
    drawBarMarker(dl, p.x, p.y, q.x, q.y, colour[2]);
  }

  if (!w.rgbMode && (fieldHeld || barHeld)) {
    const Rgb c = hsvToRgb(w.hue, w.sat, w.val);
    cfWrite(colour, 0, std::clamp(c.r, 0.f, 1.f), locked, res);
    cfWrite(colour, 1, std::clamp(c.g, 0.f, 1.f), locked, res);
    cfWrite(colour, 2, std::clamp(c.b, 0.f, 1.f), locked, res);
  }

  if (channels == 4) {
    ImGui::SameLine();
    p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##alpha", ImVec2(barW, side));
    if (probing()) probe("colorField/alpha");
    const bool alphaHeld = ImGui::IsItemActive();
    res.released |= ImGui::IsItemDeactivated();
    q = ImVec2(p.x + barW, p.y + side);
    ImGui::RenderColorRectWithAlphaCheckerboard(dl, p, q, 0, 5.f * s, ImVec2(0.f, 0.f));
    dl->AddRectFilledMultiColor(p, q, cfColor(colour[0], colour[1], colour[2], 1.f),
                                cfColor(colour[0], colour[1], colour[2], 1.f),
                                cfColor(colour[0], colour[1], colour[2], 0.f),
                                cfColor(colour[0], colour[1], colour[2], 0.f));
    if (alphaHeld) {
      float u, v;
      mouseInRect(p.x, p.y, q.x, q.y, u, v);
      cfWrite(colour, 3, v, locked, res);
    }
    drawBarMarker(dl, p.x, p.y, q.x, q.y, colour[3]);
    ImGui::Text("R %.2f  G %.2f  B %.2f  A %.2f", colour[0], colour[1], colour[2], colour[3]);
  } else {
    ImGui::Text("R %.2f  G %.2f  B %.2f", colour[0], colour[1], colour[2]);
  }
  if (probing()) probe("colorField/numbers");
  if (!w.rgbMode) ImGui::TextDisabled("H %.0f\xC2\xB0  S %.2f  V %.2f", w.hue * 360.f, w.sat, w.val);
  state = w;
  return res;
}

}  // namespace ovrak::ui
