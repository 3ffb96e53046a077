#pragma once
// Outline shapes of quadratic curves packed into a curve texture and a band
// texture, from which the glyph shader computes exact coverage per pixel.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace slughorn {

struct Curve {
  float p1x = 0, p1y = 0, p2x = 0, p2y = 0, p3x = 0, p3y = 0;
};

struct Key {
  enum class Kind : std::uint8_t { Numeric, Named };
  Kind kind = Kind::Numeric;
  std::uint32_t code = 0;
  std::string name;
  std::uint64_t hash = 0;

  static Key numeric(std::uint32_t code);
  static Key named(std::string name);
  bool operator==(const Key& o) const {
    return hash == o.hash && kind == o.kind && (kind == Kind::Numeric ? code == o.code : name == o.name);
  }
  std::string print() const;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const { return std::size_t(k.hash); }
};

struct Box {
  float left = 0, top = 0, width = 0, height = 0;
};

struct ShapeDesc {
  std::vector<Curve> curves;
  bool computeBounds = true;
  Box box;
  int bandsX = 0, bandsY = 0;
  std::vector<float> splitsX, splitsY;
  int originMode = 0;
  float originX = 0, originY = 0;
};

struct BandTransform {
  float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
};

struct Band {
  std::uint16_t count = 0;
  std::vector<std::uint32_t> curves;
};

struct Shape {
  std::uint32_t texX = 0, texY = 0, bandMaxX = 0, bandMaxY = 0;
  BandTransform transform;
  Box box;
  float anchorX = 0, anchorY = 0;
  int originMode = 0;
  float originX = 0, originY = 0;
  std::vector<Curve> curves;
  std::vector<float> splitsX, splitsY;
  std::vector<Band> bandsY, bandsX;
  std::uint8_t indirectionY[32] = {};
  std::uint8_t indirectionX[32] = {};
};

struct ShapeInfo {
  bool found = false;
  std::uint32_t texX = 0, texY = 0, bandMaxX = 0, bandMaxY = 0;
  BandTransform transform;
  Box box;
  float anchorX = 0, anchorY = 0;
  int originMode = 0;
  float originX = 0, originY = 0;
  const std::vector<Curve>* curves = nullptr;
};

struct TextureView {
  const void* bytes = nullptr;
  int width = 0;
  int height = 0;
};

// An empty message is success.
struct AtlasResult {
  std::string error;
  bool ok() const { return error.empty(); }
};

class Atlas {
 public:
  static constexpr int INDIRECTION_SIZE = 32;
  static constexpr int kMaxBandsPerAxis = 256;

  explicit Atlas(int width) : width_(width) {}
  virtual ~Atlas() = default;

  // Ignored once built; a refused shape is not stored.
  AtlasResult addShape(const Key& key, const ShapeDesc& desc);
  // Packs once; on failure the atlas stays unbuilt with empty views.
  AtlasResult build();
  ShapeInfo find(const Key& key) const;
  TextureView curveTexture() const;
  TextureView bandTexture() const;
  bool built() const { return built_; }
  int width() const { return width_; }

  static AtlasResult buildShapeBands(const Key& key, Shape& shape, int bandsX, int bandsY, bool computeBounds);

 private:
  struct Entry {
    Key key;
    Shape shape;
  };
  int width_;
  bool built_ = false;
  std::vector<Entry> pending_, placed_;
  std::unordered_map<Key, std::size_t, KeyHash> pendingIndex_, placedIndex_;
  std::vector<float> curveTexels_;
  std::vector<std::uint16_t> bandTexels_;
  int curveHeight_ = 0, bandHeight_ = 0;
};

}  // namespace slughorn
