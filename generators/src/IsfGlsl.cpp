#include "ovrak/isf/Glsl.h"

namespace ovrak::isf {
namespace {

constexpr std::string_view kTextureAliases =
    "#define texture2D texture\n"
    "#define texture2DRect texture\n"
    "#define texture2DLod textureLod\n"
    "#define texture2DProj textureProj\n"
    "#define texture2DRectProj textureProj\n";
constexpr std::string_view kStandardUniforms =
    "uniform int PASSINDEX;\n"
    "uniform vec2 RENDERSIZE;\n"
    "uniform float TIME;\n"
    "uniform float TIMEDELTA;\n"
    "uniform vec4 DATE;\n"
    "uniform int FRAMEINDEX;\n";
constexpr std::string_view kImageFunctions =
    "vec2 IMG_SIZE(sampler2D img) { return vec2(textureSize(img, 0)); }\n"
    "vec4 IMG_NORM_PIXEL(sampler2D img, vec2 uv) { return texture(img, uv); }\n"
    "vec4 IMG_PIXEL(sampler2D img, vec2 px) { return texture(img, px / IMG_SIZE(img)); }\n";
constexpr std::string_view kFragmentImageFunctions =
    "vec4 IMG_NORM_PIXEL(sampler2D img, vec2 uv, float bias) { return texture(img, uv, bias); }\n"
    "vec4 IMG_PIXEL(sampler2D img, vec2 px, float bias) { return texture(img, px / IMG_SIZE(img), bias); }\n"
    "vec4 IMG_THIS_NORM_PIXEL(sampler2D img) { return texture(img, isf_FragNormCoord); }\n"
    "vec4 IMG_NORM_THIS_PIXEL(sampler2D img) { return texture(img, isf_FragNormCoord); }\n"
    "vec4 IMG_THIS_PIXEL(sampler2D img) { return texture(img, isf_FragNormCoord * RENDERSIZE / IMG_SIZE(img)); }\n";
constexpr std::string_view kVertexSetup =
    "void isf_vertShaderInit(void) {\n"
    "    gl_Position = vec4(isf_Position, 0.0, 1.0);\n"
    "    isf_FragNormCoord = isf_Position * 0.5 + 0.5;\n"
    "}\n";

bool wordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The directive a line holds: 0 none, 1 version, 2 extension.
int directiveOf(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != '#') return 0;
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  auto is = [&](std::string_view word) {
    if (line.substr(i, word.size()) != word) return false;
    const std::size_t after = i + word.size();
    return after >= line.size() || !wordChar(line[after]);
  };
  if (is("version")) return 1;
  if (is("extension")) return 2;
  return 0;
}

void endWithNewline(std::string& out, std::string_view body) {
  out += body;
  if (!body.empty() && body.back() != '\n') out += '\n';
}

}  // namespace

std::string_view glslTypeOf(std::int32_t kind) {
  switch (kind) {
    case Float: return "float";
    case Bool:
    case Event: return "bool";
    case Long: return "int";
    case Point2D: return "vec2";
    case Color: return "vec4";
    default: return "";
  }
}

std::vector<TextureBinding> textureBindings(const Document& document) {
  std::vector<TextureBinding> out;
  auto add = [&](const std::string& name, std::int32_t kind, std::size_t index) {
    out.push_back(TextureBinding{name, kind, std::int32_t(index), std::int32_t(out.size())});
  };
  for (std::size_t i = 0; i < document.inputs.size(); ++i) {
    const Input& in = document.inputs[i];
    if (in.kind == Image) add(in.name, in.name == "inputImage" ? InputImage : ImageBinding, i);
    else if (in.kind == Audio) add(in.name, AudioBinding, i);
    else if (in.kind == AudioFFT) add(in.name, AudioFFTBinding, i);
  }
  for (std::size_t i = 0; i < document.imported.size(); ++i) add(document.imported[i].name, Imported, i);
  for (std::size_t i = 0; i < document.buffers.size(); ++i) add(document.buffers[i].target, Buffer, i);
  return out;
}

DirectiveSplit splitDirectives(std::string_view text) {
  DirectiveSplit out;
  out.body.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view line = text.substr(pos, end - pos);
    std::size_t next = end;
    if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    const int directive = directiveOf(line);
    if (directive == 2) {
      out.extensions += line;
      out.extensions += '\n';
    } else if (directive == 0) {
      out.body += line;
    }
    out.body += text.substr(end, next - end);
    pos = next;
  }
  return out;
}

std::string uniformDeclarations(const Document& document, const std::vector<TextureBinding>& bindings) {
  std::string out;
  for (const Input& in : document.inputs) {
    const std::string_view type = glslTypeOf(in.kind);
    if (type.empty()) continue;
    out += "uniform ";
    out += type;
    out += " " + in.name + ";\n";
  }
  for (const TextureBinding& b : bindings) {
    out += "uniform sampler2D " + b.name + ";\n";
    out += "#define _" + b.name + "_imgSize vec2(textureSize(" + b.name + ", 0))\n";
    out += "#define _" + b.name + "_imgRect vec4(0.0, 0.0, 1.0, 1.0)\n";
  }
  return out;
}

ShaderSources buildFragmentSource(const Document& document, const std::vector<TextureBinding>& bindings) {
  ShaderSources out;
  const std::string declarations = uniformDeclarations(document, bindings);
  const DirectiveSplit fragment = splitDirectives(document.fragmentBody);
  std::string& f = out.fragmentSource;
  f.reserve(4096 + declarations.size() + fragment.body.size());
  f += "#version 410 core\n";
  f += fragment.extensions;
  f += "#define gl_FragColor isf_FragColor\n#define varying in\n";
  f += kTextureAliases;
  f += "out vec4 isf_FragColor;\n";
  f += kStandardUniforms;
  f += "in vec2 isf_FragNormCoord;\n";
  f += declarations;
  f += kImageFunctions;
  f += kFragmentImageFunctions;
  f += "#line " + std::to_string(document.bodyFirstLine) + " 1\n";
  endWithNewline(f, fragment.body);

  const DirectiveSplit vertex = splitDirectives(document.vertexSource);
  std::string& v = out.vertexSource;
  v.reserve(2048 + declarations.size() + vertex.body.size());
  v += "#version 410 core\n";
  v += vertex.extensions;
  v += "#define varying out\n#define attribute in\n";
  v += kTextureAliases;
  v += "layout(location = 0) in vec2 isf_Position;\n";
  v += kStandardUniforms;
  v += "out vec2 isf_FragNormCoord;\n";
  v += declarations;
  v += kImageFunctions;
  v += kVertexSetup;
  if (!document.vertexSource.empty()) {
    v += "#line 1 2\n";
    endWithNewline(v, vertex.body);
  } else {
    v += "void main(void) { isf_vertShaderInit(); }\n";
  }
  return out;
}

}  // namespace ovrak::isf
