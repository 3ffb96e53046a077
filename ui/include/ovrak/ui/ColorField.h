#pragma once
// A colour picker: hue, saturation and value (a square beside a hue bar) or
// red and green (a square beside a blue bar), with an optional alpha bar.
// Locked channels are never written. Main thread, inside a window.
struct ImDrawList;

namespace ovrak::ui {

struct ColorFieldState {
  float hue = 0.f;
  float sat = 0.f;
  float val = 0.f;
  bool rgbMode = false;
};

struct ColorFieldResult {
  bool changed = false;
  bool released = false;
};

struct Rgb {
  float r = 0.f, g = 0.f, b = 0.f;
};

Rgb hsvToRgb(float hue, float sat, float val);
// The state's hue, saturation and value from a colour; black keeps the hue
// and saturation, grey keeps the hue.
void hsvFromRgb(ColorFieldState& state, float r, float g, float b);
// `channels` 3 or 4; `locked` null or four flags.
ColorFieldResult colorField(ColorFieldState& state, float colour[4], int channels, const bool* locked,
                            bool appearing);
// The mouse in the rectangle: u from the left, v from the bottom, each 0..1.
void mouseInRect(float minX, float minY, float maxX, float maxY, float& u, float& v);
void drawFieldMarker(ImDrawList* dl, float x, float y);
void drawBarMarker(ImDrawList* dl, float minX, float minY, float maxX, float maxY, float value);

}  // namespace ovrak::ui
