#pragma once
// An ISF document wrapped into a GLSL 4.10 core vertex and fragment pair.
// The wrapper is source string 0, the fragment body source string 1 and the
// vertex body source string 2, so driver logs name the user's lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/isf/Document.h"

namespace ovrak::isf {

enum BindingKind : std::int32_t { InputImage = 0, ImageBinding = 1, AudioBinding = 2, AudioFFTBinding = 3,
                                  Imported = 4, Buffer = 5 };

struct TextureBinding {
  std::string name;
  std::int32_t kind = ImageBinding;
  std::int32_t index = 0;  // in inputs, imported or buffers, by kind
  std::int32_t unit = 0;
};

struct ShaderSources {
  std::string vertexSource;
  std::string fragmentSource;
};

struct DirectiveSplit {
  std::string body;
  std::string extensions;
};

std::vector<TextureBinding> textureBindings(const Document& document);
ShaderSources buildFragmentSource(const Document& document, const std::vector<TextureBinding>& bindings);
DirectiveSplit splitDirectives(std::string_view text);
std::string uniformDeclarations(const Document& document, const std::vector<TextureBinding>& bindings);
// "" for texture kinds.
std::string_view glslTypeOf(std::int32_t kind);

}  // namespace ovrak::isf
