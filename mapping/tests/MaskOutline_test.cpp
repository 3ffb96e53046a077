#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ovrak/mapping/MaskOutline.h"
#include "ovrak/mapping/MaskRaster.h"

namespace ovrak::mapping {
namespace {

TEST(MaskOutlineTest, PointsJsonRoundTripAndReaderCases) {
  EXPECT_EQ(pointsJson(defaultOutline()), "{\"points\":[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]}");
  MaskOutline curved = defaultOutline();
  curved[1] = {0.75f, 0.25f, true, -0.1f, 0.f, 0.1f, 0.05f};
  MaskOutline back;
  ASSERT_TRUE(parseOutline(pointsJson(curved), back));
  EXPECT_EQ(back, curved);

  struct Case {
    std::string text;
    bool ok;
    std::size_t points;
  };
  std::string many = "{\"points\":[";
  for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + "[0,0]";
  const Case cases[] = {
      {"", true, 0},
      {"{}", true, 0},
      {"[]", false, 9},
      {"{\"points\":[[1,2,3]]}", false, 9},
      {"{\"points\":{}}", false, 9},
      {"{\"points\":[[1,\"2\"]]}", false, 9},
      {"{\"points\":[[1e999,2]]}", false, 9},
      {"not json", false, 9},
      {many + "]}", true, 256},
  };
  for (const Case& c : cases) {
    MaskOutline o(9);
    EXPECT_EQ(parseOutline(c.text, o), c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(o.size(), c.points) << c.text.substr(0, 40);
  }
}

TEST(MaskOutlineTest, PolysTexts) {
  EXPECT_EQ(polysJson({{Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}}, {}}), "{\"polys\":[[0,0,1,0,1,1],[]]}");
  const std::pair<const char*, int> cases[] = {
      {" {\"polys\":[[0,0,1,0,1,1]]}", -1}, {"{\"polys\":[[0,0,1]]}", -1}, {"{\"polys\":[[]]}", 1},
      {"{\"polys\":[[0,0,1,0,1,1],[2,2,3,3]]}", 2}, {"{\"polys\":{}}", -1}, {"{\"polys\"", -1},
  };
  for (const auto& [text, count] : cases) {
    OutlinePolys polys(5);
    EXPECT_EQ(parsePolys(text, polys), count >= 0) << text;
    EXPECT_EQ(int(polys.size()), count >= 0 ? count : 5) << text;
  }
}

TEST(MaskOutlineTest, EditingOperations) {
  MaskOutline line{OutlinePoint{0, 0}, OutlinePoint{1, 0}, OutlinePoint{1, 1}};
  EXPECT_EQ(insertOutlinePoint(line, 0, 0.5f), 1);
  EXPECT_EQ(line[1], (OutlinePoint{0.5f, 0.f}));
  EXPECT_EQ(insertOutlinePoint(line, 7, 0.5f), -1);
  MaskOutline full(256);
  EXPECT_EQ(insertOutlinePoint(full, 0, 0.5f), -1);

  // A split curve keeps its shape: the new point lies on the old curve.
  MaskOutline curve{OutlinePoint{0, 0, true, 0, 0, 0.3f, 0.4f}, OutlinePoint{1, 0, true, -0.2f, 0.5f, 0, 0},
                    OutlinePoint{0.5f, -1}};
  const OutlineSegment before = outlineSegment(curve, 0);
  ASSERT_EQ(insertOutlinePoint(curve, 0, 0.3f), 1);
  const Vec2f on = bezierPoint(before, 0.3f);
  EXPECT_NEAR(curve[1].x, on.x, 1e-6);
  EXPECT_NEAR(curve[1].y, on.y, 1e-6);
  const Vec2f mid = bezierPoint(outlineSegment(curve, 0), 0.5f), want = bezierPoint(before, 0.15f);
  EXPECT_NEAR(mid.x, want.x, 1e-5);
  EXPECT_NEAR(mid.y, want.y, 1e-5);

  MaskOutline row{OutlinePoint{0, 0}, OutlinePoint{1, 0}, OutlinePoint{2, 0}};
  setPointCurve(row, 1, true);
  EXPECT_TRUE(row[1].curve);
  EXPECT_NEAR(row[1].inX, -1.f / 3, 1e-6);
  EXPECT_NEAR(row[1].outX, 1.f / 3, 1e-6);
  setPointCurve(row, 1, false);
  EXPECT_EQ(row[1], (OutlinePoint{1, 0}));
  EXPECT_TRUE(outlineSegment({}, 3).line);
}

TEST(MaskOutlineTest, SvgWriterForm) {
  EXPECT_EQ(writeSvgOutline(defaultOutline(), 200, 100),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">\n"
            "  <!-- A Ovrak slice mask: white shows, the rest hides. -->\n"
            "  <path d=\"M 50 75 L 150 75 L 150 25 L 50 25 Z\" fill=\"#ffffff\" fill-rule=\"nonzero\"/>\n"
            "</svg>\n");
  MaskOutline curved = defaultOutline();
  curved[2] = {0.75f, 0.75f, true, 0.f, -0.125f, -0.125f, 0.125f};
  MaskOutline back;
  ASSERT_TRUE(readSvgOutline(writeSvgOutline(curved, 400, 200), back));
  ASSERT_EQ(back.size(), curved.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].curve, curved[i].curve) << i;
    EXPECT_NEAR(back[i].x, curved[i].x, 1e-5) << i;
    EXPECT_NEAR(back[i].y, curved[i].y, 1e-5) << i;
    EXPECT_NEAR(back[i].outY, curved[i].outY, 1e-5) << i;
  }
}

TEST(MaskOutlineTest, SvgReaderCases) {
  const auto svg = [](const std::string& body, const std::string& frame = "viewBox=\"0 0 10 10\"") {
    return "<svg " + frame + ">" + body + "</svg>";
  };
  struct Case {
    std::string text;
    std::vector<Vec2f> points;  // empty: the read fails
  };
  const std::vector<Vec2f> tri{{0, 1}, {1, 1}, {1, 0}};
  const Case cases[] = {
      {svg("<path d=\"M0 0 L10 0 L10 10 Z\"/>"), tri},
      {svg("<path d=\"M0,0 10,0 10,10z\"/>"), tri},
      {svg("<path d=\"m0 0 h10 v10 z\"/>"), tri},
      {svg("<path d=\"M0 0 L10 0 L10 10 Z\"/>", "width=\"10px\" height=\"10\""), tri},
      {svg("<path d=\"M0 0 L10 0 L10 10 M20 20 L30 30\"/>"), {{0, 1}, {1, 1}, {1, 0}}},
      {svg("<path d=\"M0 0 a5 5 0 1 0 10 0 L10 10 Z\"/>"), tri},
      {svg("<path d=\"M0 0 a5 5 0 10 10 0 L10 10 Z\"/>"), tri},
      {svg("<!-- <path d=\"M0 0 L1 0 L1 1 Z\"/> --><path d=\"M0 0 L10 0 L10 10 Z\"/>"), tri},
      {svg("<polygon points=\"0,0 10,0 10,10\"/>"), tri},
      {svg("<polyline points=\"0 0 10 0 10 10\"/>"), tri},
      {svg("<!-- <path d=\"M0 0 L10 0 L10 10 Z\"/>"), {}},
      {svg("<path d=\"5 5 L1 1\"/>"), {}},
      {svg("<path d=\"M0 0 X10 0\"/>"), {}},
      {svg("<path d=\"M0 0 L1e999 0\"/>"), {}},
      {svg("<path d=\"M0 0\"/>"), {}},
      {svg("<polygon points=\"0,0\"/>"), {}},
      {svg("<rect/>"), {}},
      {"<path d=\"M0 0 L0 0 Z\"/>", {{0, 1}}},
  };
  for (const Case& c : cases) {
    MaskOutline o{OutlinePoint{9, 9}};
    EXPECT_EQ(readSvgOutline(c.text, o), !c.points.empty()) << c.text;
    if (c.points.empty()) {
      EXPECT_EQ(o.size(), 1u) << c.text;
      continue;
    }
    ASSERT_EQ(o.size(), c.points.size()) << c.text;
    for (std::size_t i = 0; i < o.size(); ++i) {
      EXPECT_NEAR(o[i].x, c.points[i].x, 1e-6) << c.text << " " << i;
      EXPECT_NEAR(o[i].y, c.points[i].y, 1e-6) << c.text << " " << i;
      EXPECT_FALSE(o[i].curve) << c.text;
    }
  }
}

// The written SVG as a real renderer draws it matches our own coverage off the edges.
TEST(MaskOutlineTest, WrittenSvgRendersLikeTheRasterizer) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  ovrak::test::TempFolder dir;
  MaskOutline shape = defaultOutline();
  shape[0] = {0.1f, 0.15f};
  shape[2] = {0.8f, 0.85f, true, 0.1f, -0.15f, -0.2f, 0.05f};
  const int w = 64, h = 48;
  const std::string svgPath = (dir.path() / "mask.svg").string(), pgmPath = (dir.path() / "mask.pgm").string();
  std::ofstream(svgPath) << writeSvgOutline(shape, w, h);
  const std::string pngPath = (dir.path() / "mask.png").string();
  const std::string cmd = "rsvg-convert -w 64 -h 48 -b black -o '" + pngPath + "' '" + svgPath +
                          "' && ffmpeg -v error -y -i '" + pngPath + "' -pix_fmt gray '" + pgmPath + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "could not render with rsvg-convert and ffmpeg";
  std::ifstream in(pgmPath, std::ios::binary);
  std::string magic;
  int pw = 0, ph = 0, maxv = 0;
  in >> magic >> pw >> ph >> maxv;
  in.get();
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  std::vector<unsigned char> rendered(std::size_t(w * h));
  in.read(reinterpret_cast<char*>(rendered.data()), std::streamsize(rendered.size()));
  std::vector<std::uint8_t> ours;
  ASSERT_TRUE(rasterizeOutline(pointsJson(shape), w, h, false, ours));
  int compared = 0;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      // Our row 0 is the bottom; the picture's row 0 is the top. Edge pixels differ by antialiasing rules.
      const auto at = [&](int xx, int yy) { return int(ours[std::size_t((h - 1 - yy) * w + xx)]); };
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) edge = edge || (at(x + dx, y + dy) != 0 && at(x + dx, y + dy) != 255);
      if (edge) continue;
      ++compared;
      EXPECT_NEAR(int(rendered[std::size_t(y * w + x)]), at(x, y), 2) << x << "," << y;
    }
  EXPECT_GT(compared, w * h / 2);
}

}  // namespace
}  // namespace ovrak::mapping

namespace ovrak::mapping {
namespace {

// The points form is read straight from the text; every spelling must read
// as the JSON reader reads it.
TEST(MaskOutlineReading, EverySpellingOfThePointsFormReadsAlike) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t size;
    OutlinePoint first;
  };
  const OutlinePoint p12{1.f, 2.f};
  const Case cases[] = {
      {R"({"points":[[1,2],[3,4],[5,6]]})", true, 3, p12},
      {" {\n \"points\" : [ [ 1 , 2 ] ,[3,4,0.5,-0.5,1e-1,2E+0] ] }\t", true, 2, p12},
      {R"({"points":[[1,2,0.5,-0.5,0.1,2]]})", true, 1, OutlinePoint{1.f, 2.f, true, 0.5f, -0.5f, 0.1f, 2.f}},
      {R"({"points":[[-0,0.30000001192092896]]})", true, 1, OutlinePoint{0.f, 0.3f}},
      {R"({"points":[]})", true, 0, {}},
      {R"({"other":1})", true, 0, {}},
      {R"({"points":[[1,2]],"x":1})", true, 1, p12},
      {R"({"points":[[1,2,3]]})", false, 0, {}},
      {R"({"points":[[1,2,3,4,5,6,7]]})", false, 0, {}},
      {R"({"points":[[01,2]]})", false, 0, {}},
      {R"({"points":[[1e400,2]]})", false, 0, {}},
      {R"({"points":[["1",2]]})", false, 0, {}},
      {R"({"points":[[1,2]]}x)", false, 0, {}},
      {R"({"points":[[1,2],]})", false, 0, {}},
      {R"({"points":[[1.,2]]})", false, 0, {}},
  };
  for (const Case& c : cases) {
    MaskOutline o{OutlinePoint{9.f, 9.f}};
    EXPECT_EQ(parseOutline(c.text, o), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(o.size(), 1u) << c.text;  // untouched
      continue;
    }
    ASSERT_EQ(o.size(), c.size) << c.text;
    if (c.size > 0) {
      EXPECT_EQ(o[0], c.first) << c.text;
    }
  }
}

}  // namespace
}  // namespace ovrak::mapping
