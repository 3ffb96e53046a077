// The SVG drawing of a mapping slot's LED layout.
#include "ovrak/led/SvgLayout.h"

#include <cstdio>
#include <algorithm>
#include <cmath>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/PatchSheet.h"
#include "ovrak/mapping/SvgPath.h"

namespace zorp::led {

namespace {

std::string slNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

bool slNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-';
}
bool slSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string slAttribute(const XmlTag& tag, std::string_view name) {
  const auto it = tag.attributes.find(name);
  return it == tag.attributes.end() ? std::string() : it->second;
}

// The number at the start of an attribute, 0 when there is none.
double slLeadingNumber(std::string_view text) {
  ovrak::mapping::SvgNumbers in(text);
  double v = 0;
  return in.number(v) ? v : 0;
}

void slAddModel(std::vector<Model>& out, int& counter, std::vector<CubicSegment> path, const std::string& name,
                const SvgImportOptions& options, Messages& messages) {
  bool finite = true;
  for (CubicSegment& c : path)
    for (auto* p : {&c.p0, &c.c0, &c.c1, &c.p1}) {
      (*p)[0] *= options.scale;
      (*p)[1] *= options.scale;
      finite = finite && std::isfinite((*p)[0]) && std::isfinite((*p)[1]);
    }
  ++counter;
  if (!finite) {  // numbers so large the arithmetic overflowed
    messages.push_back("svg: a path too large to place, left out");
    return;
  }
  Model m;
  m.name = name.empty() ? "path " + std::to_string(counter) : name;
  m.kind = 0;
  m.path = std::move(path);
  m.count = options.count;
  m.spacing = options.count <= 0 ? options.spacing : 0;
  m.pixelType = options.pixelType;
  out.push_back(std::move(m));
}

CubicSegment slLine(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y0}, {x1, y1}, {x1, y1}}; }

}  // namespace

std::vector<XmlTag> scanXmlTags(std::string_view text) {
  std::vector<XmlTag> tags;
  std::size_t i = 0;
  while (true) {
    i = text.find('<', i);
    if (i == std::string_view::npos) break;
    if (text.compare(i, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    if (text.compare(i, 9, "<![CDATA[") == 0) {
      const std::size_t end = text.find("]]>", i + 9);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    ++i;
    if (i < text.size() && (text[i] == '/' || text[i] == '?' || text[i] == '!')) continue;
    XmlTag tag;
    while (i < text.size() && slNameChar(text[i])) tag.name += text[i++];
    while (i < text.size() && text[i] != '>') {
      while (i < text.size() && slSpace(text[i])) ++i;
      if (i >= text.size() || text[i] == '>') break;
      const std::size_t nameFrom = i;
      while (i < text.size() && text[i] != '=' && text[i] != '>' && text[i] != '/' && !slSpace(text[i])) ++i;
      const std::string name(text.substr(nameFrom, i - nameFrom));
      if (name.empty() && i < text.size() && text[i] == '/') {
        ++i;
        continue;
      }
      while (i < text.size() && slSpace(text[i])) ++i;
      if (i >= text.size() || text[i] != '=') continue;  // a name without "=" is dropped
      ++i;
      while (i < text.size() && slSpace(text[i])) ++i;
      if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;  // unquoted: read as further names
      const char quote = text[i];
      const std::size_t close = text.find(quote, i + 1);
      if (close == std::string_view::npos) {
        ++i;  // an unclosed value ends the tag; the scan goes on after the quote
        break;
      }
      tag.attributes[name] = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
    }
    if (!tag.name.empty()) tags.push_back(std::move(tag));
  }
  return tags;
}

std::vector<std::vector<CubicSegment>> parseSvgPath(std::string_view d, Messages& messages) {
  const ovrak::mapping::SvgPathRead read = ovrak::mapping::parseSvgPath(d, {}, &messages);
  std::vector<std::vector<CubicSegment>> out;
  out.reserve(read.subpaths.size());
  for (const ovrak::mapping::SvgSubpath& sub : read.subpaths) {
    std::vector<CubicSegment>& path = out.emplace_back();
    path.reserve(sub.size());
    for (const ovrak::mapping::SvgCubic& c : sub)
      path.push_back({{c.p0.x, c.p0.y}, {c.c0.x, c.c0.y}, {c.c1.x, c.c1.y}, {c.p1.x, c.p1.y}});
  }
  return out;
}

std::vector<Model> readSvgLayout(std::string_view text, const SvgImportOptions& options, Messages& messages) {
  std::vector<Model> out;
  int counter = 0;
  for (const XmlTag& tag : scanXmlTags(text)) {
    if (tag.name != "path" && tag.name != "polyline" && tag.name != "line") continue;
    if (!slAttribute(tag, "transform").empty())
      messages.push_back("svg: a transform on <" + tag.name + "> is not applied");
    const std::string id = slAttribute(tag, "id");
    if (tag.name == "path") {
      auto subpaths = parseSvgPath(slAttribute(tag, "d"), messages);
      for (std::size_t k = 0; k < subpaths.size(); ++k) {
        const std::string name = subpaths.size() > 1 && !id.empty() ? id + "." + std::to_string(k + 1) : id;
        slAddModel(out, counter, std::move(subpaths[k]), name, options, messages);
      }
    } else if (tag.name == "polyline") {
      const std::string points = slAttribute(tag, "points");
      ovrak::mapping::SvgNumbers in(points);
      std::vector<double> v;
      for (double x = 0; in.number(x);) v.push_back(x);
      if (v.size() < 4) continue;
      std::vector<CubicSegment> path;
      for (std::size_t k = 2; k + 1 < v.size(); k += 2) path.push_back(slLine(v[k - 2], v[k - 1], v[k], v[k + 1]));
      slAddModel(out, counter, std::move(path), id, options, messages);
    } else {
      const auto trimmed = [&](const char* key) {
        std::string t = slAttribute(tag, key);
        return slLeadingNumber(t);
      };
      slAddModel(out, counter, {slLine(trimmed("x1"), trimmed("y1"), trimmed("x2"), trimmed("y2"))}, id, options,
                 messages);
    }
  }
  return out;
}

std::string writeSvgLayout(const Rig& rig, const Library& library, const SvgLayout& layout) {
  const double ppm = layout.pxPerMetre > 0 ? layout.pxPerMetre : 100;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    slNumber(layout.width) + "\" height=\"" + slNumber(layout.height) + "\" viewBox=\"0 0 " +
                    slNumber(layout.width) + " " + slNumber(layout.height) + "\">\n";
  for (const SvgPlacement& p : layout.placed) {
    const Fixture* f = rig.findFixture(p.fixture);
    const Model* m = f ? rig.modelOf(library, *f) : nullptr;
    if (!m) continue;
    const ModelPixels pixels = modelPixels(*m);
    const double radius = std::max(halfSpan(pixels.pitch) * ppm * std::max(std::abs(p.transform.sx), 1e-6), 1.0);
    out += "  <g id=\"fixture-" + std::to_string(f->id) + "\"><title>" + led_ent::htmlEscape(f->name) + "</title>\n";
    for (const ModelPoint& q : placePixels(pixels, p.transform))
      out += "    <circle cx=\"" + slNumber(q.x * ppm) + "\" cy=\"" + slNumber(q.y * ppm) + "\" r=\"" + slNumber(radius) +
             "\"/>\n";
    out += "  </g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace zorp::led
