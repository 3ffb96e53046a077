#include "ovrak/engine/MaskTextures.h"

#include <GL/glew.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "BackgroundTasks.h"
#include "ovrak/FileWriteTime.h"
#include "ovrak/mapping/MaskRaster.h"

namespace ovrak::engine {
namespace {

template <class R>
R takeResult(std::future<R>& job) {
  R r;
  try {
    r = job.get();
  } catch (const std::future_error&) {
    // The pool went away before the job ran: a failed result.
  }
  job = {};
  return r;
}

// Uploads coverage bytes as an R8 texture, creating it when missing.
void uploadCoverage(unsigned& texture, int w, int h, const std::vector<std::uint8_t>& pixels) {
  if (texture == 0) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  setTextureParams();
  glBindTexture(GL_TEXTURE_2D, 0);
}

void deleteTexture(unsigned& texture) {
  if (texture) glDeleteTextures(1, &texture);
  texture = 0;
}

}  // namespace

int sliceMaskCutLevel(float threshold) {
  if (!(threshold > 0.f)) return 0;
  // Clamped as a double: a huge threshold must not overflow the int.
  return int(std::clamp(std::ceil(255.0 * double(threshold)), 1.0, 256.0));
}

bool sliceMaskHasCut(float threshold) { return threshold > 0.f; }

MaskTextures::MaskTextures(NanoClock now) : now_(now ? std::move(now) : NanoClock(steadyNowNs)) {}

void MaskTextures::bakeProgram(unsigned program) {
  if (program == 0) {
    std::cerr << "Mapping: the mask bake program failed; inverted or thresholded "
              << "masks will mask nothing" << std::endl;
    return;
  }
  bakeProgram_ = program;
  cutLocation_ = glGetUniformLocation(program, "uCut");
  invertLocation_ = glGetUniformLocation(program, "uInvert");
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uSource"), 0);
  glUseProgram(0);
  glGenVertexArrays(1, &bakeVertexArray_);
  glGenFramebuffers(1, &bakeFramebuffer_);
}

void MaskTextures::deleteImage(MaskImage& entry) {
  deleteTexture(entry.base.texture);
  for (auto& [key, v] : entry.variants) deleteTexture(v.texture);
  entry.variants.clear();
}

void MaskTextures::clear() {
  for (auto& [path, entry] : images_) deleteImage(entry);
  images_.clear();  // pending jobs are abandoned with their futures
  for (auto& [id, shape] : shapes_) deleteTexture(shape.texture);
  shapes_.clear();
  if (bakeFramebuffer_) glDeleteFramebuffers(1, &bakeFramebuffer_);
  if (bakeVertexArray_) glDeleteVertexArrays(1, &bakeVertexArray_);
  if (bakeProgram_) glDeleteProgram(bakeProgram_);
  bakeFramebuffer_ = bakeVertexArray_ = bakeProgram_ = 0;
  cutLocation_ = invertLocation_ = -1;
}

MaskTextures::RasterSize MaskTextures::rasterSize(double w, double h, int m) {
  if (!std::isfinite(w) || !(w > 1.0)) w = 1.0;
  if (!std::isfinite(h) || !(h > 1.0)) h = 1.0;
  const double d = std::max(w, h);
  const double t = std::clamp(d, 8.0, double(std::max(m, 8)));
  const double s = t / d;
  RasterSize r;
  r.width = std::max(8, int(std::lround(s * w)));
  r.height = std::max(8, int(std::lround(s * h)));
  return r;
}

MaskTextures::Decoded MaskTextures::decode(const std::string& path) {
  Decoded d;
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (data && w > 0 && h > 0) {
    d.pixels.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
      const stbi_uc* in = data + std::size_t(h - 1 - y) * std::size_t(w) * 4;
      std::uint8_t* out = &d.pixels[std::size_t(y) * std::size_t(w)];
      for (int x = 0; x < w; ++x, in += 4) {
        const unsigned luma = (54u * in[0] + 183u * in[1] + 19u * in[2]) >> 8;
        out[x] = std::uint8_t((luma * in[3] + 127u) / 255u);
      }
    }
    d.ok = true;
    d.width = w;
    d.height = h;
  }
  if (data) stbi_image_free(data);
  return d;
}

void MaskTextures::startImage(const std::string& path, MaskImage& entry) {
  entry.fileTime = fs::fileWriteTime(path);
  entry.job = runInBackground<Decoded>([path] { return decode(path); });
}

void MaskTextures::loadImage(MaskImage& entry, const std::string& path) {
  if (!futureReady(entry.job)) return;
  const Decoded d = takeResult(entry.job);
  if (!d.ok) {
    std::cerr << "Mapping: mask image '" << path << "' could not be loaded; "
              << "it masks nothing" << std::endl;
    deleteImage(entry);
    entry.base.width = entry.base.height = 0;
    entry.failed = true;
    return;
  }
  uploadCoverage(entry.base.texture, d.width, d.height, d.pixels);
  entry.base.width = d.width;
  entry.base.height = d.height;
  ++entry.base.generation;  // every variant bakes again on its next use
  entry.failed = false;
}

unsigned MaskTextures::getImage(const std::string& path, bool inverted, float threshold, bool& pending) {
  pending = false;
  if (path.empty()) return 0;
  const std::int64_t now = now_();
  auto [it, added] = images_.try_emplace(path);
  MaskImage& entry = it->second;
  entry.lastUse = now;
  if (added) {
    startImage(path, entry);
    pending = true;
    return 0;
  }
  loadImage(entry, path);
  pending = entry.job.valid();
  if (entry.base.texture == 0) return 0;
  const int cut = sliceMaskCutLevel(threshold);
  if (cut == 0 && !inverted) return entry.base.texture;
  const std::int32_t key = cut * 2 + (inverted ? 1 : 0);
  auto v = entry.variants.find(key);
  if (v == entry.variants.end()) {
    for (auto old = entry.variants.begin(); old != entry.variants.end();) {
      if (now - old->second.lastUse > kVariantIdleNs) {
        deleteTexture(old->second.texture);
        old = entry.variants.erase(old);
      } else {
        ++old;
      }
    }
    v = entry.variants.try_emplace(key).first;
  }
  MaskTexture& variant = v->second;
  variant.lastUse = now;
  if (variant.texture == 0 || variant.generation != entry.base.generation)
    if (!bake(entry.base, variant, cut, inverted)) return 0;
  return variant.texture;
}

bool MaskTextures::bake(const MaskTexture& source, MaskTexture& variant, int cut, bool inverted) {
  if (bakeProgram_ == 0 || source.texture == 0 || source.width <= 0 || source.height <= 0) return false;
  if (variant.texture == 0 || variant.width != source.width || variant.height != source.height) {
    deleteTexture(variant.texture);
    glGenTextures(1, &variant.texture);
    glBindTexture(GL_TEXTURE_2D, variant.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, source.width, source.height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    setTextureParams();
    glBindTexture(GL_TEXTURE_2D, 0);
    variant.width = source.width;
    variant.height = source.height;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, bakeFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, variant.texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glViewport(0, 0, source.width, source.height);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.texture);
    glUseProgram(bakeProgram_);
    glUniform1i(cutLocation_, cut);
    glUniform1i(invertLocation_, inverted ? 1 : 0);
    glBindVertexArray(bakeVertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (complete) variant.generation = source.generation;
  return complete;
}

void MaskTextures::pollShape(MaskShape& shape) {
  if (!futureReady(shape.job)) return;
  const ShapeRaster r = takeResult(shape.job);
  shape.ok = r.ok;
  if (r.ok) uploadCoverage(shape.texture, r.width, r.height, r.pixels);
  shape.text = shape.requestedText;
  shape.width = shape.requestedWidth;
  shape.height = shape.requestedHeight;
  shape.inverted = shape.requestedInverted;
  shape.done = true;
}

unsigned MaskTextures::getShape(std::int32_t id, const std::string& text, float width, float height, bool inverted,
                                bool& pending) {
  pending = false;
  if (text.empty()) return 0;
  const RasterSize size = rasterSize(width, height, kShapeLongestSide);
  MaskShape& shape = shapes_[id];
  shape.lastUse = now_();
  pollShape(shape);
  const bool current = shape.done && shape.text == text && shape.width == size.width &&
                       shape.height == size.height && shape.inverted == inverted;
  // One raster at a time: a request that differs from the one in flight
  // is launched on a later call, once that one has landed.
  if (!current && !shape.job.valid()) {
    shape.requestedText = text;
    shape.requestedWidth = size.width;
    shape.requestedHeight = size.height;
    shape.requestedInverted = inverted;
    shape.job = runInBackground<ShapeRaster>([text, size, inverted] {
      ShapeRaster r;
      r.ok = mapping::rasterizeOutline(text, size.width, size.height, inverted, r.pixels);
      if (r.ok) {
        r.width = size.width;
        r.height = size.height;
      }
      return r;
    });
  }
  pending = shape.job.valid();
  return shape.done && shape.ok ? shape.texture : 0;
}

void MaskTextures::collect() {
  const std::int64_t now = now_();
  if (collected_ && now - lastCollect_ < kCollectIntervalNs) return;
  collected_ = true;
  lastCollect_ = now;
  auto inFlight = [](const auto& job) { return job.valid() && !futureReady(job); };
  for (auto it = images_.begin(); it != images_.end();) {
    MaskImage& e = it->second;
    if (now - e.lastUse > kIdleNs && !inFlight(e.job)) {
      deleteImage(e);
      it = images_.erase(it);
      continue;
    }
    for (auto v = e.variants.begin(); v != e.variants.end();) {
      if (now - v->second.lastUse > kIdleNs) {
        deleteTexture(v->second.texture);
        v = e.variants.erase(v);
      } else {
        ++v;
      }
    }
    // A finished decode lands first, so that a reload never discards it.
    loadImage(e, it->first);
    if (!e.job.valid() && fs::fileWriteTime(it->first) != e.fileTime) startImage(it->first, e);
    ++it;
  }
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    if (now - it->second.lastUse > kIdleNs && !inFlight(it->second.job)) {
      deleteTexture(it->second.texture);
      it = shapes_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace ovrak::engine
