#include "SlugAtlas.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <sstream>

namespace slughorn {

namespace {

std::uint64_t slugMix(std::uint64_t h) { return h ^ ((h >> 2) + (h << 6) + 0xA8C7F832C651B37EULL); }

std::uint64_t slugFnv(const unsigned char* p, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

float slugMinOf(float a, float b, float c) { return std::min(a, std::min(b, c)); }
float slugMaxOf(float a, float b, float c) { return std::max(a, std::max(b, c)); }

// Edges of `count` bands over [lo, lo + span], snapped to the indirection grid unless split.
std::vector<float> slugEdges(int count, float lo, float span, const std::vector<float>& splits) {
  std::vector<float> e(std::size_t(count) + 1);
  e[0] = lo;
  e[std::size_t(count)] = lo + span;
  for (int i = 1; i < count; ++i) {
    const float rel = splits.empty() ? float(i) / float(count) : splits[std::size_t(i - 1)];
    e[std::size_t(i)] = std::round(rel * 32.f) / 32.f * span + lo;
  }
  return e;
}

// Bands of one axis: curves meeting each band, sorted by their far end on the other axis.
void slugFillBands(const std::vector<Curve>& curves, bool alongY, const std::vector<float>& e, float lo, float span,
                   std::vector<Band>& bands, std::uint8_t* indirection) {
  const int count = int(e.size()) - 1;
  bands.assign(std::size_t(count), Band{});
  for (int j = 0; j < count; ++j) {
    Band& band = bands[std::size_t(j)];
    for (std::uint32_t i = 0; i < curves.size(); ++i) {
      const Curve& c = curves[i];
      const float a = alongY ? slugMinOf(c.p1y, c.p2y, c.p3y) : slugMinOf(c.p1x, c.p2x, c.p3x);
      const float b = alongY ? slugMaxOf(c.p1y, c.p2y, c.p3y) : slugMaxOf(c.p1x, c.p2x, c.p3x);
      if (b >= e[std::size_t(j)] && a <= e[std::size_t(j) + 1]) band.curves.push_back(i);
    }
    std::stable_sort(band.curves.begin(), band.curves.end(), [&](std::uint32_t x, std::uint32_t y) {
      const Curve& cx = curves[x];
      const Curve& cy = curves[y];
      const float fx = alongY ? slugMaxOf(cx.p1x, cx.p2x, cx.p3x) : slugMaxOf(cx.p1y, cx.p2y, cx.p3y);
      const float fy = alongY ? slugMaxOf(cy.p1x, cy.p2x, cy.p3x) : slugMaxOf(cy.p1y, cy.p2y, cy.p3y);
      return fx > fy;
    });
    band.count = std::uint16_t(band.curves.size());
  }
  for (int k = 0; k < Atlas::INDIRECTION_SIZE; ++k) {
    const float centre = (float(k) + 0.5f) / 32.f * span + lo;
    int entry = count - 1;
    for (int j = 1; j <= count; ++j)
      if (centre < e[std::size_t(j)]) {
        entry = j - 1;
        break;
      }
    indirection[k] = std::uint8_t(entry);
  }
}

bool slugContinues(const Curve& prev, const Curve& c) { return c.p1x == prev.p3x && c.p1y == prev.p3y; }

}  // namespace

Key Key::numeric(std::uint32_t code) {
  Key k;
  k.kind = Kind::Numeric;
  k.code = code;
  const unsigned char bytes[4] = {static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8),
                                  static_cast<unsigned char>(code >> 16), static_cast<unsigned char>(code >> 24)};
  k.hash = slugMix(slugFnv(bytes, 4));
  return k;
}

Key Key::named(std::string name) {
  Key k;
  k.kind = Kind::Named;
  k.hash = slugMix(slugFnv(reinterpret_cast<const unsigned char*>(name.data()), name.size()));
  k.name = std::move(name);
  return k;
}

std::string Key::print() const {
  std::ostringstream out;
  if (kind == Kind::Numeric)
    out << "Key(0x" << std::hex << code << ")";
  else
    out << "Key(\"" << name << "\")";
  return out.str();
}

AtlasResult Atlas::buildShapeBands(const Key& key, Shape& shape, int bandsX, int bandsY, bool computeBounds) {
  if (shape.curves.empty()) return {};
  const int n = int(shape.curves.size());
  const int automatic = std::clamp(n / 2, 1, 16);
  const int countY = !shape.splitsY.empty() ? int(shape.splitsY.size()) + 1 : (bandsY > 0 ? bandsY : automatic);
  const int countX = !shape.splitsX.empty() ? int(shape.splitsX.size()) + 1 : (bandsX > 0 ? bandsX : automatic);
  auto limit = [&](int count, const char* axis) {
    std::ostringstream m;
    m << "Atlas::buildShapeBands: " << key.print() << "'s " << axis << " produced " << count
      << " bands, exceeding the " << kMaxBandsPerAxis << "-band-per-axis limit";
    return AtlasResult{m.str()};
  };
  if (countY > kMaxBandsPerAxis) return limit(countY, "splitsY");
  if (countX > kMaxBandsPerAxis) return limit(countX, "splitsX");

  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const Curve& c : shape.curves) {
    minX = std::min(minX, slugMinOf(c.p1x, c.p2x, c.p3x));
    maxX = std::max(maxX, slugMaxOf(c.p1x, c.p2x, c.p3x));
    minY = std::min(minY, slugMinOf(c.p1y, c.p2y, c.p3y));
    maxY = std::max(maxY, slugMaxOf(c.p1y, c.p2y, c.p3y));
  }
  const float extentW = std::max(maxX - minX, 1e-6f), extentH = std::max(maxY - minY, 1e-6f);
  float w, h, left, bottom;
  if (computeBounds) {
    shape.box = Box{minX, maxY, extentW, extentH};
    w = extentW;
    h = extentH;
    left = minX;
    bottom = minY;
    // The box's bottom is its top less the clamped height.
    bottom = maxY - extentH;
  } else {
    w = std::max(shape.box.width, 1e-6f);
    h = std::max(shape.box.height, 1e-6f);
    left = shape.box.left;
    bottom = shape.box.top - shape.box.height;
  }
  if (shape.originMode == 1) {
    shape.anchorX = extentW * 0.5f;
    shape.anchorY = extentH * 0.5f;
  } else if (shape.originMode == 2 || shape.originMode == 3) {
    shape.anchorX = shape.originX;
    shape.anchorY = shape.originY;
  } else {
    shape.anchorX = shape.anchorY = 0.f;
  }

  const double maxAbsX = std::max(std::fabs(minX), std::fabs(maxX)), maxAbsY = std::max(std::fabs(minY), std::fabs(maxY));
  const double reach = std::max(maxAbsX, maxAbsY);
  const double eps = std::ldexp(1.0, -23);
  constexpr double kSteps = 16384;
  const double stepsX = double(extentW) / std::max(1e-30, maxAbsX * eps);
  const double stepsY = double(extentH) / std::max(1e-30, maxAbsY * eps);
  if (stepsX < kSteps || stepsY < kSteps) {
    std::ostringstream m;
    m << "slughorn: shape '" << key.print() << "' sits far from its own origin; coordinates reach " << reach
      << " while the shape spans " << extentW << "x" << extentH << ". Only about "
      << static_cast<long long>(std::min(stepsX, stepsY)) << " storage steps land across it (slughorn expects at least "
      << static_cast<long long>(kSteps)
      << "), so its outline is quantized before rendering even begins. Author each shape relative to its own origin "
         "and place it via Layer::transform. Note that a shape's SIZE is free; only its distance from the origin "
         "costs precision.\n";
    std::cerr << m.str();
  }

  shape.transform.scaleX = 32.f / w;
  shape.transform.scaleY = 32.f / h;
  shape.transform.offsetX = -left * shape.transform.scaleX;
  shape.transform.offsetY = -bottom * shape.transform.scaleY;
  shape.bandMaxX = std::uint32_t(countX - 1);
  shape.bandMaxY = std::uint32_t(countY - 1);
  slugFillBands(shape.curves, true, slugEdges(countY, bottom, h, shape.splitsY), bottom, h, shape.bandsY,
                shape.indirectionY);
  slugFillBands(shape.curves, false, slugEdges(countX, left, w, shape.splitsX), left, w, shape.bandsX,
                shape.indirectionX);
  return {};
}

AtlasResult Atlas::addShape(const Key& key, const ShapeDesc& desc) {
  if (built_) return {};
  Shape shape;
  shape.curves = desc.curves;
  shape.box = desc.box;
  shape.splitsX = desc.splitsX;
  shape.splitsY = desc.splitsY;
  shape.originMode = desc.originMode;
  shape.originX = desc.originX;
  shape.originY = desc.originY;
  AtlasResult r = buildShapeBands(key, shape, desc.bandsX, desc.bandsY, desc.computeBounds);
  if (!r.ok()) return r;
  const auto it = pendingIndex_.find(key);
  if (it != pendingIndex_.end()) {
    pending_[it->second].shape = std::move(shape);
  } else {
    pendingIndex_.emplace(key, pending_.size());
    pending_.push_back(Entry{key, std::move(shape)});
  }
  return {};
}

AtlasResult Atlas::build() {
  if (built_) return {};
  const std::size_t width = std::size_t(width_);
  std::size_t curveTexels = 0;
  for (const Entry& e : pending_)
    for (std::size_t i = 0; i < e.shape.curves.size(); ++i)
      curveTexels += (i > 0 && slugContinues(e.shape.curves[i - 1], e.shape.curves[i])) ? 1 : 2;
  std::size_t t = 0;
  for (const Entry& e : pending_) {
    const std::size_t bands = e.shape.bandsY.size() + e.shape.bandsX.size();
    if (bands == 0) continue;
    const std::size_t block = 64 + bands;
    if (width - t % width < block) t = (t / width + 1) * width;
    t += block;
    for (const Band& b : e.shape.bandsY) t += b.curves.size();
    for (const Band& b : e.shape.bandsX) t += b.curves.size();
  }
  const std::size_t curveHeight = std::max<std::size_t>(1, (curveTexels + width - 1) / width);
  const std::size_t bandHeight = std::max<std::size_t>(1, (t + width - 1) / width);
  std::vector<float> curves(width * curveHeight * 4, 0.f);
  std::vector<std::uint16_t> bands(width * bandHeight * 2, 0);

  std::size_t n = 0;
  t = 0;
  std::vector<std::size_t> texelOf;
  for (Entry& e : pending_) {
    Shape& s = e.shape;
    texelOf.assign(s.curves.size(), 0);
    for (std::size_t i = 0; i < s.curves.size(); ++i) {
      const Curve& c = s.curves[i];
      if (i > 0 && slugContinues(s.curves[i - 1], c)) {
        const std::size_t m = texelOf[i - 1] + 1;
        texelOf[i] = m;
        curves[m * 4 + 2] = c.p2x;
        curves[m * 4 + 3] = c.p2y;
        curves[n * 4 + 0] = c.p3x;
        curves[n * 4 + 1] = c.p3y;
        n += 1;
      } else {
        texelOf[i] = n;
        float* p = &curves[n * 4];
        p[0] = c.p1x, p[1] = c.p1y, p[2] = c.p2x, p[3] = c.p2y, p[4] = c.p3x, p[5] = c.p3y;
        n += 2;
      }
    }
    const std::size_t countY = s.bandsY.size(), countX = s.bandsX.size(), B = countY + countX;
    if (width < 64 + B) {
      std::ostringstream m;
      m << "Atlas::build: " << e.key.print() << "'s band header block (" << 64 + B
        << " texels) does not fit in a texture row of width " << width;
      return {m.str()};
    }
    std::size_t start = t;
    if (B > 0 && width - start % width < 64 + B) start = (start / width + 1) * width;
    s.texX = std::uint32_t(start % width);
    s.texY = std::uint32_t(start / width);
    if (B == 0) continue;
    for (int k = 0; k < 32; ++k) {
      bands[(start + std::size_t(k)) * 2] = s.indirectionY[k];
      bands[(start + 32 + std::size_t(k)) * 2] = s.indirectionX[k];
    }
    std::size_t c = start + 64 + B;
    std::size_t header = start + 64;
    for (const std::vector<Band>* axis : {&s.bandsY, &s.bandsX}) {
      for (const Band& b : *axis) {
        if (b.curves.size() > 65535) {
          std::ostringstream m;
          m << "Atlas::build: " << e.key.print() << "'s band has " << b.curves.size()
            << " curves, exceeding the uint16_t band-header capacity (65535)";
          return {m.str()};
        }
        if (c - start > 65535) {
          std::ostringstream m;
          m << "Atlas::build: " << e.key.print() << "'s band data spans " << c - start
            << " texels, exceeding the uint16_t band-header offset capacity (65535)";
          return {m.str()};
        }
        bands[header * 2] = std::uint16_t(b.curves.size());
        bands[header * 2 + 1] = std::uint16_t(c - start);
        ++header;
        for (std::uint32_t ci : b.curves) {
          bands[c * 2] = std::uint16_t(texelOf[ci] % width);
          bands[c * 2 + 1] = std::uint16_t(texelOf[ci] / width);
          ++c;
        }
      }
    }
    t = c;
  }
  for (Entry& e : pending_) {
    placedIndex_[e.key] = placed_.size();
    placed_.push_back(std::move(e));
  }
  pending_.clear();
  pendingIndex_.clear();
  curveTexels_ = std::move(curves);
  bandTexels_ = std::move(bands);
  curveHeight_ = int(curveHeight);
  bandHeight_ = int(bandHeight);
  built_ = true;
  return {};
}

ShapeInfo Atlas::find(const Key& key) const {
  const Shape* s = nullptr;
  if (auto it = placedIndex_.find(key); it != placedIndex_.end()) s = &placed_[it->second].shape;
  else if (auto jt = pendingIndex_.find(key); jt != pendingIndex_.end()) s = &pending_[jt->second].shape;
  ShapeInfo info;
  if (!s) return info;
  info.found = true;
  info.texX = s->texX;
  info.texY = s->texY;
  info.bandMaxX = s->bandMaxX;
  info.bandMaxY = s->bandMaxY;
  info.transform = s->transform;
  info.box = s->box;
  info.anchorX = s->anchorX;
  info.anchorY = s->anchorY;
  info.originMode = s->originMode;
  info.originX = s->originX;
  info.originY = s->originY;
  info.curves = &s->curves;
  return info;
}

TextureView Atlas::curveTexture() const {
  if (!built_) return {};
  return {curveTexels_.data(), width_, curveHeight_};
}

TextureView Atlas::bandTexture() const {
  if (!built_) return {};
  return {bandTexels_.data(), width_, bandHeight_};
}

}  // namespace slughorn
