// The length-unit table, the light mesh, the light gizmos' lines and the watermark stamp's
// size, place and colours. (Their pictures: check_guides.py.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/light.h"
#include "viewport/vpguidemisc.h"
#include "viewport/vpguidewatermark.h"

namespace {

using orvo::VPGuideMisc;
using orvo::VPGuideWatermark;

TEST(LengthUnits, ParseIsExactAndFactorsAreRatiosOfMetres) {
  const struct {
    const char* text;
    // Codes 0 to 7 index the known units and 8 is the answer for no match, null included. Case and
    // spaces count, so "M" and " m" both give 8.
    int32_t unit;
  } parses[] = {{"mm", 0}, {"cm", 1}, {"m", 2}, {"km", 3}, {"in", 4}, {"ft", 5}, {"yd", 6}, {"mi", 7},
                {"M", 8},  {"mmm", 8}, {"", 8}, {" m", 8}, {nullptr, 8}};
  for (const auto& p : parses) EXPECT_EQ(orvo::parseLengthUnit(p.text), p.unit) << (p.text ? p.text : "null");
  // The factor is the first unit's metres over the second's: cm to m is 0.01 / 1, and the next
  // line's mile to inch is 1609.344 / 0.0254 = 63360.
  EXPECT_FLOAT_EQ(orvo::lengthUnitFactor(1, 2), 0.01f);
  EXPECT_FLOAT_EQ(orvo::lengthUnitFactor(7, 4), float(1609.344 / 0.0254));
  EXPECT_FLOAT_EQ(orvo::lengthUnitFactor(9, 0), 1000.0f) << "unknown counts as metres";
  EXPECT_STREQ(orvo::lengthUnitName(5), "Feet (ft)");
  // The code parsing returns for no match names as an empty string, not null, so a parse result
  // can be passed on unchecked.
  EXPECT_STREQ(orvo::lengthUnitName(8), "");
  EXPECT_STREQ(orvo::lengthUnitAbbreviation(-1), "");
}

TEST(LightMesh, UnitSphereWithCornerSignsZeroAtThePoles) {
  const auto mesh = VPGuideMisc::buildLightMesh();
  ASSERT_EQ(mesh.size(), VPGuideMisc::kLightMeshVertices);
  for (const auto& v : mesh) {
    EXPECT_NEAR(std::hypot(v.point[0], v.point[1], v.point[2]), 1.0f, 1e-5f);
    const bool pole = std::fabs(std::fabs(v.point[2]) - 1.0f) < 1e-6f;
    if (pole) {
      EXPECT_EQ(v.corner[0], 0.0f);
      EXPECT_EQ(v.corner[1], 0.0f);
    } else {
      // Off the poles a coordinate of exactly 0 counts as negative, so a corner there is 1 or -1
      // and never 0.
      EXPECT_EQ(v.corner[0], v.point[0] > 0.0f ? 1.0f : -1.0f);
      EXPECT_EQ(v.corner[1], v.point[1] > 0.0f ? 1.0f : -1.0f);
    }
  }
}

TEST(LightGizmo, RangeCirclesConeRingsAndPulsingRays) {
  orvo::Light light;
  light.brightness = 10.0f;  // range sqrt(10 / 0.1) = 10 m
  light.color[0] = 1.0f, light.color[1] = 0.5f, light.color[2] = 0.0f;
  float width = 0.0f;

  light.type = orvo::LIGHT_OMNI;
  // The second argument is the metres in one scene unit: 10 m / 0.01 gives the radius of 1000
  // checked below.
  auto lines = VPGuideMisc::gizmoLines(light, 0.01, 1.0f, 0.0, width);
  ASSERT_EQ(lines.size(), 3u * 48u);
  EXPECT_EQ(width, 1.0f);
  EXPECT_NEAR(std::hypot(lines[0].from[0], lines[0].from[1], lines[0].from[2]), 1000.0f, 1e-2f) << "in centimetres";
  EXPECT_FLOAT_EQ(lines[0].fromColor[1], 0.25f);

  light.type = orvo::LIGHT_SPOT;
  light.spotAngle = 60.0f;
  lines = VPGuideMisc::gizmoLines(light, 1.0, 1.0f, 0.0, width);
  ASSERT_EQ(lines.size(), 8u + 4u * 32u);
  // Half the 60 degree cone is 30 degrees (0.5235988 radians), so a side line ends at x = 5 and z
  // = -8.66, the cone opening along -z.
  EXPECT_NEAR(lines[0].to[0], 5.0f, 1e-4f);  // sin 30 x 10
  EXPECT_NEAR(lines[0].to[2], -10.0f * std::cos(0.5235988f), 1e-4f);
  EXPECT_FLOAT_EQ(lines[0].toColor[3], 0.05f);
  // Rings: the outermost (v = 1) is the faintest, the one nearest the apex the brightest.
  EXPECT_NEAR(lines[8].fromColor[3], 0.05f, 1e-6f);
  // Index 8 + 3 x 32 = 104 is the first line of the fourth ring. Both ring checks fit (1 - 0.9v) /
  // 2: v = 1 gives 0.05, v = 1/64 gives about 0.493.
  EXPECT_NEAR(lines[8 + 3 * 32].fromColor[3], (1.0f - 0.9f / 64.0f) / 2.0f, 1e-6f);

  light.type = orvo::LIGHT_DIRECTIONAL;
  lines = VPGuideMisc::gizmoLines(light, 1.0, 10.0f, 0.0, width);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(width, 2.0f);
  // The first ray's pulse from the sequence's first two fractions.
  uint32_t x = 214013u * 0u + 2531011u;
  const float r1 = float(x >> 16) / 65536.0f;
  // The product must wrap at 32 bits, which unsigned arithmetic guarantees. The top halves are 38
  // and then 7719, so r1 is about 0.0006 and r2 about 0.118.
  x = x * 214013u + 2531011u;
  const float r2 = float(x >> 16) / 65536.0f;
  // The factor stays between 0.5 and 1.5. Here it is about 1.496, so the ray starts at an alpha of
  // about 0.224.
  const float u = float(1.0 + 0.5 * std::sin((r2 * 2.0 * M_PI) * (r1 * 0.2 + 2.3)));
  EXPECT_NEAR(lines[0].fromColor[3], 0.15f * u, 1e-5f);
  EXPECT_EQ(lines[0].toColor[3], 0.0f);
  EXPECT_NEAR(lines[0].to[2], -3.0f * std::cos(0.5235988f), 1e-4f);

  light.type = 7;
  // A type that is none of the three yields no lines.
  EXPECT_TRUE(VPGuideMisc::gizmoLines(light, 1.0, 1.0f, 0.0, width).empty());
}

TEST(WatermarkStamp, SizeAndPlace) {
  VPGuideWatermark::Stamp s;
  // 0.1 of 1080 is 108 high; a 256 x 64 image gives 432 wide.
  ASSERT_TRUE(VPGuideWatermark::computeStamp(1920, 1080, 1, 1, 256, 64, 0.1f, 0, 0, s));
  EXPECT_EQ(s.height, 108);
  EXPECT_EQ(s.width, 432);
  // Centres run from -1 to 1 across the output: -1488 / 1920 = -0.775, and less the half width of
  // 0.225 the left edge lies exactly on -1. Place 1 mirrors this to the right edge.
  EXPECT_FLOAT_EQ(s.centerX, std::floor(432.0f - 1920.0f) / 1920.0f);
  ASSERT_TRUE(VPGuideWatermark::computeStamp(1920, 1080, 1, 1, 256, 64, 0.1f, 1, 1, s));
  EXPECT_FLOAT_EQ(s.centerX, (1920.0f - 432.0f) / 1920.0f);
  EXPECT_FLOAT_EQ(s.centerY, (1080.0f - 108.0f) / 1080.0f);
  // A square output takes its side from the height (scaled by its frame share).
  ASSERT_TRUE(VPGuideWatermark::computeStamp(500, 500, 1, 0.5f, 100, 100, 0.5f, 0, 0, s));
  // 500 x 0.5 frame share x 0.5 size = 125.
  EXPECT_EQ(s.height, 125);
  // A one-texel image keeps its size; a huge size is clamped to the shorter side.
  ASSERT_TRUE(VPGuideWatermark::computeStamp(300, 200, 1, 1, 1, 1, 0.5f, 0, 0, s));
  EXPECT_EQ(s.width, 1);
  ASSERT_TRUE(VPGuideWatermark::computeStamp(300, 200, 1, 1, 100, 100, 1e30f, 0, 0, s));
  // 1e30 is finite, so it is clamped rather than refused. NaN and infinity, below, are refused as
  // size and as either place.
  EXPECT_EQ(s.height, 200);
  for (const float bad : {NAN, INFINITY}) {
    EXPECT_FALSE(VPGuideWatermark::computeStamp(300, 200, 1, 1, 100, 100, bad, 0, 0, s));
    EXPECT_FALSE(VPGuideWatermark::computeStamp(300, 200, 1, 1, 100, 100, 0.1f, bad, 0, s));
    EXPECT_FALSE(VPGuideWatermark::computeStamp(300, 200, 1, 1, 100, 100, 0.1f, 0, bad, s));
  }
  EXPECT_FALSE(VPGuideWatermark::computeStamp(0, 200, 1, 1, 100, 100, 0.1f, 0, 0, s));
}

TEST(WatermarkStamp, ColourTable) {
  float a[4], b[4];
  VPGuideWatermark::stampColors(false, true, a, b);
  EXPECT_FLOAT_EQ(a[3], 0.7f);
  EXPECT_FLOAT_EQ(b[2], 0.0625f);
  VPGuideWatermark::stampColors(true, false, a, b);
  EXPECT_FLOAT_EQ(a[3], 0.95f);
  EXPECT_FLOAT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(b[3], 0.95f);
  // Both flags together have their own colours: b[2] is a quarter of the 0.0625 that the second
  // flag gives alone.
  VPGuideWatermark::stampColors(true, true, a, b);
  EXPECT_FLOAT_EQ(b[0], 0.25f);
  EXPECT_FLOAT_EQ(b[2], 0.015625f);
}

}  // namespace
