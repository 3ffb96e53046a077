#pragma once
// The remap GLSL chunk: edge rules for reading a picture at a moved coordinate,
// antialiased coverage, canvas space, polar coordinates, reflection and cells.
// Pure functions without uniforms; names begin with zr.
namespace zorp::gpuremap {

const char* remapGlslSource();

}  // namespace zorp::gpuremap
