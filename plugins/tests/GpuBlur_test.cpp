// The blur library's CPU side: kernels, factors and the stage planner.
#include <gtest/gtest.h>

#include "zorp/gpu/GpuBlur.h"

namespace ovrak::test {
namespace {

namespace gb = zorp::gpublur;

TEST(GpuBlurKernel, MergesNeighbouringTexelsIntoAtMostSevenTaps) {
  const gb::BlurKernel identity = gb::BlurKernel::make(0.f);
  EXPECT_EQ(identity.n, 1);
  EXPECT_FLOAT_EQ(identity.weights[0], 1.f);

  const gb::BlurKernel half = gb::BlurKernel::make(0.5f);
  ASSERT_EQ(half.n, 3);
  EXPECT_NEAR(half.offsets[0], -1.00247f, 1e-4f);
  EXPECT_NEAR(half.offsets[2], 1.00247f, 1e-4f);
  EXPECT_NEAR(half.weights[0], 0.10671f, 1e-4f);
  EXPECT_NEAR(half.weights[1], 0.78657f, 1e-4f);

  const gb::BlurKernel one = gb::BlurKernel::make(1.f);
  ASSERT_EQ(one.n, 5);
  EXPECT_NEAR(one.offsets[0], -3.f, 1e-4f);
  EXPECT_NEAR(one.offsets[1], -1.18243f, 1e-4f);
  EXPECT_NEAR(one.weights[0], 0.00443f, 1e-4f);
  EXPECT_NEAR(one.weights[1], 0.29604f, 1e-4f);
  EXPECT_NEAR(one.weights[2], 0.39905f, 1e-4f);

  for (float sigma : {2.f, 5.f, 1000.f}) {
    const gb::BlurKernel k = gb::BlurKernel::make(sigma);
    EXPECT_EQ(k.n, 7) << sigma;
    float sum = 0.f;
    for (float w : k.weights) sum += w;
    EXPECT_NEAR(sum, 1.f, 1e-5f) << sigma;
  }
}

TEST(GpuBlurPlan, FactorsAndStagesFollowTheRadius) {
  EXPECT_EQ(gb::factorFor(8.f, false), 1);
  EXPECT_EQ(gb::factorFor(16.f, false), 2);
  EXPECT_EQ(gb::factorFor(32.f, false), 4);
  EXPECT_EQ(gb::factorFor(100.f, false), 8);
  EXPECT_EQ(gb::factorFor(100.f, true), 4);

  const auto two = gb::planStage(2.f, false);
  EXPECT_NEAR(two.first, 2.01f, 0.02f);
  EXPECT_NEAR(two.second, 2.f, 1e-3f);

  const auto eight = gb::planStage(8.f, false);
  EXPECT_NEAR(eight.first, 16.f, 1e-3f);
  EXPECT_NEAR(eight.second, 7.18f, 0.01f);
}

}  // namespace
}  // namespace ovrak::test
