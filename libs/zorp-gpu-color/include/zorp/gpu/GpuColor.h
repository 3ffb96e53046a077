#pragma once
// The colour and palette GLSL chunks shared by the compositor and the plug-ins:
// constant texts without a version line or main, pasted after a shader's first line.
namespace zorp::gpucolor {

// Colour spaces (2.2 power curve), the house palette, posterize and dither, the
// straight-alpha contract, grading, keying and blending; names begin with zc.
const char* colorGlslSource();

}  // namespace zorp::gpucolor
