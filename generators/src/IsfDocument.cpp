#include "ovrak/isf/Document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "IsfHeaderValues.h"

namespace ovrak::isf {
namespace {

using Json = nlohmann::ordered_json;

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool isJsonNumber(const Json* v) { return v && v->is_number(); }

const Json* headerMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string headerString(const Json& object, const char* key) {
  const Json* v = headerMember(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

float roundHalfAway(double v) { return float(std::round(v)); }

bool identifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

class HeaderReader {
 public:
  HeaderReader(std::string_view text, std::size_t start, std::size_t end) : text_(text), start_(start), end_(end) {}

  int lineOf(std::size_t offset) const {
    int line = 1;
    const std::size_t stop = std::min(offset, text_.size());
    for (std::size_t i = 0; i < stop; ++i) {
      const char c = text_[i];
      if (c == '\n') ++line;
      else if (c == '\r' && !(i + 1 < text_.size() && text_[i + 1] == '\n')) ++line;
    }
    return line;
  }

  int lineOfKey(std::string_view word) const {
    const std::size_t end = std::min(end_, text_.size());
    const std::string key = inQuotes(word);
    if (word.empty() || end < start_ || end - start_ < key.size()) return lineOf(start_);
    const std::size_t at = text_.substr(start_, end - start_).find(key);
    if (at == std::string_view::npos) return lineOf(start_);
    return lineOf(start_ + at);
  }

  std::optional<ParseError> fail(std::string_view key, std::string message) const {
    return ParseError{lineOfKey(key), std::move(message)};
  }

  std::optional<ParseError> readVersion1(const Json& root, Document& doc);
  std::optional<ParseError> readVersion2(const Json& root, Document& doc);

 private:
  void readStrings(const Json& root, Document& doc);
  std::optional<ParseError> readInputs(const Json& root, Document& doc);
  std::optional<std::string> readInput(const Json& entry, Input& input, Document& doc);
  std::optional<ParseError> readPasses(const Json& root, Document& doc);
  std::optional<ParseError> readImported(const Json& root, Document& doc);
  std::optional<ParseError> readPersistentBuffers(const Json& root, Document& doc);
  std::optional<ParseError> finish(Document& doc);

  std::string_view text_;
  std::size_t start_, end_;
};

// Reads an array of numbers into `target` from lane 0; nullopt and `found`
// false when missing; an error detail when malformed.
std::optional<std::string> readNumberArray(const Json& object, const char* key, int maxCount, int minCount,
                                           std::array<float, 4>& target, bool& found) {
  found = false;
  const Json* v = headerMember(object, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) return std::string(key) + " must be an array";
  const int least = minCount == 0 ? maxCount : minCount;
  const int size = int(v->size());
  if (size < least || size > maxCount) return std::string(key) + " must hold " + std::to_string(maxCount) + " numbers";
  for (const Json& e : *v)
    if (!e.is_number()) return std::string(key) + " must hold numbers only";
  for (int i = 0; i < size; ++i) target[std::size_t(i)] = (*v)[std::size_t(i)].get<float>();
  found = true;
  return std::nullopt;
}

void HeaderReader::readStrings(const Json& root, Document& doc) {
  doc.description = headerString(root, "DESCRIPTION");
  doc.credit = headerString(root, "CREDIT");
  doc.vsn = headerString(root, "VSN");
  if (const Json* c = headerMember(root, "CATEGORIES"); c && c->is_array())
    for (const Json& e : *c)
      if (e.is_string()) doc.categories.push_back(e.get<std::string>());
}

std::optional<std::string> HeaderReader::readInput(const Json& entry, Input& in, Document& doc) {
  const Json* def = headerMember(entry, "DEFAULT");
  const Json* ident = headerMember(entry, "IDENTITY");
  const Json* mn = headerMember(entry, "MIN");
  const Json* mx = headerMember(entry, "MAX");
  switch (in.kind) {
    case Float: {
      float lo = 0.f, hi = 1.f;
      if (isJsonNumber(mn) && isJsonNumber(mx)) {
        lo = mn->get<float>();
        hi = mx->get<float>();
        if (lo > hi) std::swap(lo, hi);
      }
      in.minValue[0] = lo;
      in.maxValue[0] = hi;
      in.hasRange = true;
      in.defaultValue[0] = isJsonNumber(def) ? std::clamp(def->get<float>(), lo, hi) : (hi - lo) * 0.5f + lo;
      if (isJsonNumber(ident)) {
        in.identity[0] = ident->get<float>();
        in.hasIdentity = true;
      }
      break;
    }
    case Bool:
      in.maxValue[0] = 1.f;
      in.hasRange = true;
      if (def && def->is_boolean()) in.defaultValue[0] = def->get<bool>() ? 1.f : 0.f;
      else if (isJsonNumber(def)) in.defaultValue[0] = def->get<double>() > 0 ? 1.f : 0.f;
      else in.defaultValue[0] = 1.f;
      if (ident && (ident->is_boolean() || ident->is_number())) {
        in.identity[0] = ident->is_boolean() ? (ident->get<bool>() ? 1.f : 0.f) : (ident->get<double>() > 0 ? 1.f : 0.f);
        in.hasIdentity = true;
      }
      break;
    case Event:
      in.maxValue[0] = 1.f;
      in.hasRange = true;
      break;
    case Long: {
      const Json* values = headerMember(entry, "VALUES");
      if (values && values->is_array() && !values->empty()) {
        for (const Json& e : *values) {
          if (!e.is_number()) return std::string("VALUES must hold numbers only");
          in.values.push_back(std::int32_t(roundHalfAway(e.get<double>())));
        }
        const Json* labels = headerMember(entry, "LABELS");
        for (std::size_t i = 0; i < in.values.size(); ++i) {
          if (labels && labels->is_array() && labels->size() > i) {
            if (!(*labels)[i].is_string()) return std::string("LABELS must hold strings only");
            in.labels.push_back((*labels)[i].get<std::string>());
          } else {
            in.labels.push_back(std::to_string(in.values[i]));
          }
        }
        if (labels && labels->is_array() && labels->size() != in.values.size())
          doc.notes.push_back("input " + inQuotes(in.name) +
                              ": LABELS and VALUES differ in length; a missing label reads as its value");
        in.minValue[0] = float(*std::min_element(in.values.begin(), in.values.end()));
        in.maxValue[0] = float(*std::max_element(in.values.begin(), in.values.end()));
        in.hasRange = true;
        in.defaultValue[0] = isJsonNumber(def) ? def->get<float>() : float(in.values.front());
      } else {
        if (isJsonNumber(mn) && isJsonNumber(mx)) {
          float lo = roundHalfAway(mn->get<double>()), hi = roundHalfAway(mx->get<double>());
          if (lo > hi) std::swap(lo, hi);
          in.minValue[0] = lo;
          in.maxValue[0] = hi;
          in.hasRange = true;
        }
        const double d = isJsonNumber(def) ? def->get<double>() : (in.hasRange ? in.minValue[0] : 0.0);
        in.defaultValue[0] = roundHalfAway(d);
      }
      if (isJsonNumber(ident)) {
        in.identity[0] = ident->get<float>();
        in.hasIdentity = true;
      }
      break;
    }
    case Point2D: {
      bool found = false, foundMin = false, foundMax = false;
      std::array<float, 4> lo{}, hi{};
      if (auto e = readNumberArray(entry, "DEFAULT", 2, 0, in.defaultValue, found)) return e;
      if (auto e = readNumberArray(entry, "MIN", 2, 0, lo, foundMin)) return e;
      if (auto e = readNumberArray(entry, "MAX", 2, 0, hi, foundMax)) return e;
      if (auto e = readNumberArray(entry, "IDENTITY", 2, 0, in.identity, in.hasIdentity)) return e;
      if (foundMin && foundMax) {
        in.hasRange = true;
        for (int c = 0; c < 2; ++c) {
          in.minValue[std::size_t(c)] = std::min(lo[std::size_t(c)], hi[std::size_t(c)]);
          in.maxValue[std::size_t(c)] = std::max(lo[std::size_t(c)], hi[std::size_t(c)]);
        }
      }
      break;
    }
    case Color: {
      in.maxValue = {1.f, 1.f, 1.f, 1.f};
      in.hasRange = true;
      std::array<float, 4> value{0.f, 0.f, 0.f, 1.f};
      bool found = false;
      if (auto e = readNumberArray(entry, "DEFAULT", 4, 3, value, found)) return e;
      if (found) in.defaultValue = value;
      value = {0.f, 0.f, 0.f, 1.f};
      if (auto e = readNumberArray(entry, "IDENTITY", 4, 3, value, found)) return e;
      if (found) {
        in.identity = value;
        in.hasIdentity = true;
      }
      break;
    }
    case Audio:
    case AudioFFT:
      if (isJsonNumber(mx)) {
        const double m = std::trunc(mx->get<double>());
        in.audioMax = m < 1 ? 0 : std::int32_t(std::min(m, 2147483647.0));
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<ParseError> HeaderReader::readInputs(const Json& root, Document& doc) {
  const Json* inputs = headerMember(root, "INPUTS");
  if (!inputs) return std::nullopt;
  if (!inputs->is_array()) return fail("INPUTS", "INPUTS must be an array");
  static constexpr std::array<std::string_view, 9> kTypes = {"float", "bool", "event", "long", "point2D",
                                                            "color", "image", "audio", "audioFFT"};
  int n = 0;
  for (const Json& entry : *inputs) {
    ++n;
    if (!entry.is_object()) {
      doc.notes.push_back("input " + std::to_string(n) + " is not an object; skipped");
      continue;
    }
    const Json* name = headerMember(entry, "NAME");
    const Json* type = headerMember(entry, "TYPE");
    if (!name || !name->is_string() || !type || !type->is_string()) {
      doc.notes.push_back("input " + std::to_string(n) + " has no NAME or TYPE; skipped");
      continue;
    }
    Input in;
    in.name = name->get<std::string>();
    in.label = headerString(entry, "LABEL");
    const std::string word = type->get<std::string>();
    auto it = std::find(kTypes.begin(), kTypes.end(), word);
    if (it == kTypes.end()) {
      doc.notes.push_back("input " + inQuotes(in.name) + " has unknown TYPE " + inQuotes(word) + "; skipped");
      continue;
    }
    in.kind = std::int32_t(it - kTypes.begin());
    if (auto detail = readInput(entry, in, doc)) return fail(in.name, "input " + inQuotes(in.name) + ": " + *detail);
    doc.inputs.push_back(std::move(in));
  }
  return std::nullopt;
}

Pass readPassObject(const Json& entry) {
  Pass pass;
  if (!entry.is_object()) return pass;
  pass.target = headerString(entry, "TARGET");
  static const Json kNull;
  auto at = [&](const char* key) -> const Json& {
    auto it = entry.find(key);
    return it == entry.end() ? kNull : *it;
  };
  pass.persistent = truthy(at("PERSISTENT"));
  pass.floatTarget = truthy(at("FLOAT"));
  pass.width = sizeText(at("WIDTH"));
  pass.height = sizeText(at("HEIGHT"));
  return pass;
}

std::optional<ParseError> HeaderReader::readPasses(const Json& root, Document& doc) {
  const Json* passes = headerMember(root, "PASSES");
  if (!passes) return std::nullopt;
  if (!passes->is_array()) return fail("PASSES", "PASSES must be an array");
  for (const Json& entry : *passes) doc.passes.push_back(readPassObject(entry));
  return std::nullopt;
}

std::optional<ParseError> HeaderReader::readImported(const Json& root, Document& doc) {
  const Json* imported = headerMember(root, "IMPORTED");
  if (!imported) return std::nullopt;
  if (!imported->is_object() && !imported->is_array())
    return fail("IMPORTED", "IMPORTED must be a dictionary or an array");
  auto readEntry = [&](const std::string& defaultName, const Json& entry) -> std::optional<ParseError> {
    if (!entry.is_object())
      return fail(defaultName.empty() ? std::string_view("IMPORTED") : std::string_view(defaultName),
                  "IMPORTED entries must be objects");
    std::string name = defaultName;
    if (const Json* n = headerMember(entry, "NAME"); n && n->is_string()) name = n->get<std::string>();
    if (name.empty()) return fail("IMPORTED", "an IMPORTED entry has no NAME");
    if (headerString(entry, "TYPE") == "cube") return fail(name, "IMPORTED " + inQuotes(name) + ": cube maps are not supported");
    const std::string path = headerString(entry, "PATH");
    if (path.empty()) return fail(name, "IMPORTED " + inQuotes(name) + " has no PATH");
    doc.imported.push_back(ImportedImage{name, path});
    return std::nullopt;
  };
  if (imported->is_object()) {
    for (auto it = imported->begin(); it != imported->end(); ++it)
      if (auto e = readEntry(it.key(), it.value())) return e;
  } else {
    for (const Json& entry : *imported)
      if (auto e = readEntry(std::string(), entry)) return e;
  }
  return std::nullopt;
}

std::optional<ParseError> HeaderReader::readPersistentBuffers(const Json& root, Document& doc) {
  const Json* list = headerMember(root, "PERSISTENT_BUFFERS");
  if (!list) return std::nullopt;
  if (list->is_array()) {
    for (const Json& e : *list)
      if (e.is_string()) {
        Pass buffer;
        buffer.target = e.get<std::string>();
        buffer.persistent = true;
        doc.buffers.push_back(std::move(buffer));
      }
  } else if (list->is_object()) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      Pass buffer = it.value().is_object() ? readPassObject(it.value()) : Pass{};
      buffer.target = it.key();
      buffer.persistent = true;
      doc.buffers.push_back(std::move(buffer));
    }
  } else {
    return fail("PERSISTENT_BUFFERS", "PERSISTENT_BUFFERS must be an array of names or a dictionary");
  }
  for (Pass& pass : doc.passes) {
    if (pass.target.empty()) continue;
    for (const Pass& buffer : doc.buffers) {
      if (buffer.target != pass.target) continue;
      pass.persistent = true;
      pass.floatTarget = pass.floatTarget || buffer.floatTarget;
      if (pass.width.empty()) pass.width = buffer.width;
      if (pass.height.empty()) pass.height = buffer.height;
    }
  }
  return std::nullopt;
}

int rewriteOldSpellings(Document& doc) {
  int count = 0;
  for (std::string* text : {&doc.fragmentBody, &doc.vertexSource}) {
    count += replaceWholeWord(*text, "vv_FragNormCoord", "isf_FragNormCoord");
    count += replaceWholeWord(*text, "vv_vertShaderInit", "isf_vertShaderInit");
  }
  return count;
}

std::optional<ParseError> HeaderReader::finish(Document& doc) {
  if (doc.passes.empty()) doc.passes.emplace_back();
  for (const Pass& pass : doc.passes) {
    if (pass.target.empty()) continue;
    auto it = std::find_if(doc.buffers.begin(), doc.buffers.end(),
                           [&](const Pass& b) { return b.target == pass.target; });
    if (it == doc.buffers.end()) {
      doc.buffers.emplace_back();
      doc.buffers.back().target = pass.target;
      it = doc.buffers.end() - 1;
    }
    it->persistent = it->persistent || pass.persistent;
    it->floatTarget = it->floatTarget || pass.floatTarget;
    if (it->width.empty()) it->width = pass.width;
    if (it->height.empty()) it->height = pass.height;
  }
  for (Pass& pass : doc.passes) {
    if (pass.target.empty()) continue;
    for (const Pass& buffer : doc.buffers)
      if (buffer.target == pass.target) {
        pass.persistent = buffer.persistent;
        pass.floatTarget = buffer.floatTarget;
      }
  }
  std::set<std::string, std::less<>> seen;
  auto check = [&](const std::string& name, const char* kind) -> std::optional<ParseError> {
    bool identifier = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name) identifier = identifier && identifierChar(c);
    if (!identifier) return fail(name, std::string(kind) + " name " + inQuotes(name) + " is not a GLSL identifier");
    if (isReservedName(name)) return fail(name, std::string(kind) + " name " + inQuotes(name) + " is reserved by ISF or GLSL");
    if (!seen.insert(name).second) return fail(name, "the name " + inQuotes(name) + " is declared twice");
    return std::nullopt;
  };
  for (const Input& in : doc.inputs)
    if (auto e = check(in.name, "input")) return e;
  for (const ImportedImage& image : doc.imported)
    if (auto e = check(image.name, "IMPORTED")) return e;
  for (const Pass& buffer : doc.buffers)
    if (auto e = check(buffer.target, "TARGET")) return e;
  auto first = [&](std::string_view name) -> const Input* {
    for (const Input& in : doc.inputs)
      if (in.name == name) return &in;
    return nullptr;
  };
  const Input* start = first("startImage");
  const Input* end = first("endImage");
  const Input* progress = first("progress");
  if (start && end && progress && start->kind == Image && end->kind == Image && progress->kind == Float)
    return fail("startImage", "ISF transitions are not supported yet");
  const Input* image = first("inputImage");
  doc.isFilter = image && image->kind == Image;
  return std::nullopt;
}

std::optional<ParseError> HeaderReader::readVersion1(const Json& root, Document& doc) {
  readStrings(root, doc);
  if (auto e = readInputs(root, doc)) return e;
  if (auto e = readPasses(root, doc)) return e;
  if (auto e = readPersistentBuffers(root, doc)) return e;
  if (auto e = readImported(root, doc)) return e;
  rewriteOldSpellings(doc);
  return finish(doc);
}

std::optional<ParseError> HeaderReader::readVersion2(const Json& root, Document& doc) {
  readStrings(root, doc);
  if (auto e = readInputs(root, doc)) return e;
  if (auto e = readPasses(root, doc)) return e;
  if (auto e = readImported(root, doc)) return e;
  if (root.contains("PERSISTENT_BUFFERS"))
    doc.notes.push_back(
        "PERSISTENT_BUFFERS is ISF v1 and is ignored in an ISFVSN 2 file; mark the pass PERSISTENT instead");
  if (rewriteOldSpellings(doc) > 0)
    doc.notes.push_back(
        "vv_FragNormCoord / vv_vertShaderInit are ISF v1 spellings, read as isf_FragNormCoord / isf_vertShaderInit");
  return finish(doc);
}

std::string reduceJsonMessage(const std::string& what) {
  if (what.size() > 6) {
    const std::size_t column = what.find("column ");
    if (column != std::string::npos) {
      const std::size_t colon = what.find(": ", column);
      if (colon != std::string::npos) return what.substr(colon + 2);
    }
  }
  const std::size_t bracket = what.find("] ");
  if (bracket != std::string::npos) return what.substr(bracket + 2);
  return what;
}

}  // namespace

bool truthy(const nlohmann::ordered_json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() > 0;
  if (!value.is_string()) return false;
  std::string s = value.get<std::string>();
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (s == "true" || s == "yes" || s == "on") return true;
  char* end = nullptr;
  const double number = std::strtod(s.c_str(), &end);
  return end != s.c_str() && number > 0;
}

std::string sizeText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e9) return std::to_string(std::int64_t(d));
    return value.dump();
  }
  return {};
}

ParseResult parseDocument(std::string_view text, std::string_view vertexText) {
  const std::size_t open = text.size() < 2 ? std::string_view::npos : text.find("/*");
  if (open == std::string_view::npos)
    return {ParseError{1, "no ISF header: the file must begin with a /* \xE2\x80\xA6 */ comment holding a JSON object"}};
  const std::size_t start = open + 2;
  const std::size_t close = text.find("*/", start);
  HeaderReader reader(text, start, close == std::string_view::npos ? text.size() : close);
  if (close == std::string_view::npos)
    return {ParseError{reader.lineOf(open), "the ISF header comment is never closed (no */)"}};
  Json root;
  try {
    root = Json::parse(text.substr(start, close - start), nullptr, true, false);
  } catch (const nlohmann::json::parse_error& e) {
    std::size_t at = e.byte;
    if (at != 0) at -= 1;
    at = std::min(at + start, close);
    return {ParseError{reader.lineOf(at), "header JSON: " + reduceJsonMessage(e.what())}};
  } catch (const nlohmann::json::exception& e) {
    return {ParseError{reader.lineOf(start), "header JSON: " + reduceJsonMessage(e.what())}};
  }
  if (!root.is_object()) return {ParseError{reader.lineOf(start), "the ISF header must be a JSON object"}};

  Document doc;
  std::size_t body = close + 2;
  while (body < text.size() && text[body] != '\n' && text[body] != '\r') ++body;
  if (body < text.size()) {
    body += (text[body] == '\r' && body + 1 < text.size() && text[body + 1] == '\n') ? 2 : 1;
    doc.bodyFirstLine = reader.lineOf(body);
    doc.fragmentBody = std::string(text.substr(body));
  } else {
    doc.bodyFirstLine = reader.lineOf(close) + 1;
  }
  doc.vertexSource = std::string(vertexText);

  doc.isfVersion = 2;
  auto version = root.find("ISFVSN");
  if (version == root.end() || version->is_null()) {
    doc.isfVersion = 1;
  } else if (version->is_number()) {
    const double v = std::floor(version->get<double>());
    doc.isfVersion = v > 2147483647.0 ? 2147483647 : v < -2147483648.0 ? -2147483647 - 1 : std::int32_t(v);
  } else if (version->is_string()) {
    const std::string s = version->get<std::string>();
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str())
      return {*reader.fail("ISFVSN", "ISFVSN " + inQuotes(s) + " is not a version number")};
    doc.isfVersion = std::int32_t(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
  } else {
    return {*reader.fail("ISFVSN", "ISFVSN must be a string or a number")};
  }
  std::optional<ParseError> error;
  if (doc.isfVersion == 1) error = reader.readVersion1(root, doc);
  else if (doc.isfVersion == 2) error = reader.readVersion2(root, doc);
  else error = reader.fail("ISFVSN", "unsupported ISF version " + std::to_string(doc.isfVersion));
  if (error) return {std::move(*error)};
  return {std::move(doc)};
}

std::string formatError(std::string_view path, const ParseError& error) {
  std::string out(path);
  if (error.line > 0) out += ":" + std::to_string(error.line);
  out += ": ";
  out += error.message;
  return out;
}

bool isReservedName(std::string_view name) {
  static const std::set<std::string_view> kNames = {
      "PASSINDEX", "RENDERSIZE", "TIME", "TIMEDELTA", "DATE", "FRAMEINDEX", "IMG_PIXEL", "IMG_NORM_PIXEL",
      "IMG_THIS_PIXEL", "IMG_THIS_NORM_PIXEL", "IMG_NORM_THIS_PIXEL", "IMG_SIZE", "main",
      "attribute", "const", "uniform", "varying", "layout", "centroid", "flat", "smooth", "noperspective", "patch",
      "sample", "break", "continue", "do", "for", "while", "switch", "case", "default", "if", "else", "subroutine",
      "in", "out", "inout", "float", "double", "int", "void", "bool", "true", "false", "invariant", "discard",
      "return", "uint", "lowp", "mediump", "highp", "precision", "struct", "mat2", "mat3", "mat4", "dmat2", "dmat3",
      "dmat4", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "dvec2", "dvec3",
      "dvec4", "uvec2", "uvec3", "uvec4", "sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler2DRect",
      "common", "partition", "active", "asm", "class", "union", "enum", "typedef", "template", "this", "packed",
      "resource", "goto", "inline", "noinline", "volatile", "public", "static", "extern", "external", "interface",
      "long", "short", "half", "fixed", "unsigned", "superp", "input", "output", "hvec2", "hvec3", "hvec4", "fvec2",
      "fvec3", "fvec4", "filter", "sizeof", "cast", "namespace", "using", "row_major"};
  if (kNames.count(name)) return true;
  if (name.size() >= 3 && name.substr(0, 3) == "gl_") return true;
  if (name.size() >= 4 && name.substr(0, 4) == "isf_") return true;
  if (name.size() >= 3 && name.substr(0, 3) == "vv_") return true;
  return name.find("__") != std::string_view::npos;
}

int replaceWholeWord(std::string& text, std::string_view word, std::string_view replacement) {
  if (word.empty()) return 0;
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size() && text.size() - pos >= word.size()) {
    const std::size_t at = text.find(word, pos);
    if (at == std::string::npos) break;
    const bool before = at > 0 && identifierChar(text[at - 1]);
    const std::size_t after = at + word.size();
    const bool behind = after < text.size() && identifierChar(text[after]);
    if (before || behind) {
      pos = at + word.size();
      continue;
    }
    text.replace(at, word.size(), replacement);
    pos = at + replacement.size();
    ++count;
  }
  return count;
}

}  // namespace ovrak::isf
