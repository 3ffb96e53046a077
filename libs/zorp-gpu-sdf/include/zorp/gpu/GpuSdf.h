#pragma once
// The SDF GLSL chunk: 2-D signed distances (zsd...), their combinators and the
// antialiased shading (zs...) sized by fwidth, so edges stay one pixel wide.
namespace zorp::gpusdf {

const char* sdfGlslSource();

}  // namespace zorp::gpusdf
