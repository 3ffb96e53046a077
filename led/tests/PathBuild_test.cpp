#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/LedLogic.h"

namespace {

using zorp::led::Point2;

void pbtNear(Point2 a, Point2 b, const char* what) {
  EXPECT_NEAR(a[0], b[0], 1e-9) << what;
  EXPECT_NEAR(a[1], b[1], 1e-9) << what;
}

TEST(LedPaths, ArcPieces) {
  struct Case {
    double start, end, radius;
    std::size_t pieces;
  };
  const Case cases[] = {{0, 90, 1, 1},  {0, 90.00000005, 1, 1}, {0, 90.0000001, 1, 2}, {0, 91, 1, 2},
                        {0, -180, 1, 2}, {30, 30, 1, 0},        {0, 90, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(zorp::led::arcSegments({0, 0}, c.radius, c.start, c.end).size(), c.pieces) << c.start << ".." << c.end;
  // A quarter of the unit circle: its middle lies on the circle within the cubic's error.
  const auto q = zorp::led::arcSegments({0, 0}, 1, 0, 90);
  const Point2 mid = zorp::led::segmentPoint(q[0], 0.5);
  EXPECT_NEAR(std::hypot(mid[0], mid[1]), 1.0, 3e-4);
  pbtNear(zorp::led::segmentPoint(q[0], 1), {0, 1}, "ends at 90 degrees");
  const auto down = zorp::led::arcSegments({0, 0}, 1, 0, -180);
  pbtNear(down[0].p1, {0, -1}, "a negative sweep runs clockwise");
  const auto circle = zorp::led::circleSegments({2, 3}, 0.5, 45);
  ASSERT_EQ(circle.size(), 4u);
  pbtNear(circle.back().p1, circle.front().p0, "a circle closes");
}

TEST(LedPaths, Spirals) {
  EXPECT_TRUE(zorp::led::spiralSegments({0, 0}, 1, 2, 0, 0).empty());
  const auto one = zorp::led::spiralSegments({0, 0}, 1, 2, 1, 0);
  ASSERT_EQ(one.size(), 8u);
  pbtNear(one.front().p0, {1, 0}, "starts at the start radius");
  pbtNear(one.back().p1, {2, 0}, "ends at the end radius");
  for (const auto& s : zorp::led::spiralSegments({0, 0}, 1, 1, 1, 0))
    EXPECT_NEAR(std::hypot(s.p1[0], s.p1[1]), 1.0, 1e-12) << "equal radii draw a circle";
}

TEST(LedPaths, SimplifyAndSmooth) {
  const std::vector<Point2> two{{0, 0}, {1, 1}};
  EXPECT_EQ(zorp::led::simplifyPolyline(two, 0.1), two);
  std::vector<Point2> line;
  for (int i = 0; i < 100; ++i) line.push_back({i * 0.01, i * 0.02});
  EXPECT_EQ(zorp::led::simplifyPolyline(line, 1e-9), (std::vector<Point2>{line.front(), line.back()}));
  const std::vector<Point2> corner{{0, 0}, {0.5, 0.01}, {1, 0}, {1, 1}};
  EXPECT_EQ(zorp::led::simplifyPolyline(corner, 0.05), (std::vector<Point2>{{0, 0}, {1, 0}, {1, 1}}));

  const auto smooth = zorp::led::smoothStroke(line, 0.001);
  ASSERT_EQ(smooth.size(), 1u);
  pbtNear(smooth[0].c0, {line.back()[0] / 6, line.back()[1] / 6}, "one sixth");
  pbtNear(smooth[0].c1, {line.back()[0] * 5 / 6, line.back()[1] * 5 / 6}, "five sixths");
  EXPECT_TRUE(zorp::led::smoothStroke({{0, 0}}, 0.1).empty());
  EXPECT_EQ(zorp::led::polylineSegments({{0, 0}, {1, 0}, {1, 1}}).size(), 2u);
  EXPECT_TRUE(zorp::led::polylineSegments({{0, 0}}).empty());
}

TEST(LedControllerKinds, GuessFromNames) {
  struct Case {
    const char* shortName;
    const char* longName;
    const char* profile;
  };
  const Case cases[] = {
      {"WLED-Kitchen", "Falcon bridge", "wled"},  {"FPP", "", "falcon-fpp"},
      {"", "Raspberry Pi Player", "falcon-fpp"},  {"pi", "player", "falcon-fpp"},
      {"PixLite16", "", "pixlite"},               {"", "Advatek Lighting", "pixlite"},
      {"Doctor", "", "enttec-octo"},            {"OVRAK", "loop", "ovrak-loopback"},
      {"", "", "generic-artnet"},                 {"Art-Net node", "Art-Net node", "generic-artnet"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(led_ent::guessControllerKind(c.shortName, c.longName), c.profile) << c.shortName << " / " << c.longName;
}

}  // namespace
