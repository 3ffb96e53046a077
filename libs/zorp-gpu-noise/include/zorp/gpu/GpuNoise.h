#pragma once
// The noise GLSL chunk: a parametrised 3-D field (Perlin, simplex, value,
// Worley, random) with fBm and shaping, read through zorpNoise / zorpNoiseRGB;
// its eleven uniforms (zn_...) are set each frame by setUniforms.
namespace zorp::gpunoise {

const char* noiseGlslSource();

struct NoiseParams {
  int type = 0;  // 0 Perlin, 1 Simplex, 2 Value, 3 Worley, 4 Random
  float seed = 0.f;
  float period = 1.f;
  int harmonics = 0;
  float spread = 2.f;
  float gain = 1.f;
  float roughness = 0.5f;
  float exponent = 1.f;
  float amplitude = 0.5f;
  float offset = 0.5f;
  int mono = 1;
};

// Sets the chunk's uniforms on `program`, which must be in use; GL thread.
void setUniforms(unsigned program, const NoiseParams& params);

}  // namespace zorp::gpunoise
