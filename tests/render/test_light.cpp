// Light parameters: colour temperature, the size thresholds and area, copies, the half packing
// and the shadow matrices' degenerate cases, and the CPU records the packers bind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "render/light.h"
#include "render/lightpacking.h"

using namespace orvo;

namespace {

TEST(Light, KelvinToRgbEndsAndBadInput) {
  const float warm[3] = {1.0f, 0.02749f, 0.0f}, cold[3] = {0.609681f, 0.695588f, 1.0f};
  const struct {
    float kelvin;
    const float* want;
  } cases[] = {{500, warm}, {1000, warm}, {10000, cold}, {20000, cold},
               {std::numeric_limits<float>::quiet_NaN(), warm}, {-std::numeric_limits<float>::infinity(), warm}};
  for (const auto& c : cases) {
    float rgb[3];
    kelvinToRgb(c.kelvin, rgb);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.want[i], 1e-6f) << c.kelvin << " channel " << i;
  }
  // Between rows every channel stays within 0..1 with one of them at 1.
  for (float k = 1000; k <= 10000; k += 137) {
    float rgb[3];
    kelvinToRgb(k, rgb);
    EXPECT_FLOAT_EQ(std::max({rgb[0], rgb[1], rgb[2]}), 1.0f) << k;
    EXPECT_GE(std::min({rgb[0], rgb[1], rgb[2]}), 0.0f) << k;
  }
}

TEST(Light, SizesAreaAndUnits) {
  struct Case {
    int32_t shape;
    float size, lengthX, lengthY;
    float diameter, x, y, area;
  };
  const Case cases[] = {
      {LIGHT_SHAPE_SPHERE, 2.0f, 5, 5, 2.0f, 0, 0, 3.1415927f},
      {LIGHT_SHAPE_SPHERE, 0.00005f, 0, 0, 0, 0, 0, 0},
      {LIGHT_SHAPE_SPHERE, -3.0f, 0, 0, 0, 0, 0, 0},
      {LIGHT_SHAPE_RECTANGLE, 9.0f, 2, 0.5f, 0, 2, 0.5f, 1.0f},
      {LIGHT_SHAPE_RECTANGLE, 0, 0.00005f, 4, 0, 0, 4, 0},
      {7, 2.0f, 2, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Light light;
    light.shape = c.shape;
    light.size = c.size;
    light.lengthX = c.lengthX;
    light.lengthY = c.lengthY;
    EXPECT_EQ(light.getDiameter(), c.diameter) << c.shape << " " << c.size;
    EXPECT_EQ(light.getLengthX(), c.x);
    EXPECT_EQ(light.getLengthY(), c.y);
    EXPECT_FLOAT_EQ(light.getArea(), c.area);
  }
  EXPECT_FLOAT_EQ(lengthUnitScale(0), 1000.0f);
  EXPECT_FLOAT_EQ(lengthUnitScale(1), 100.0f);
  EXPECT_FLOAT_EQ(lengthUnitScale(7), float(1.0 / 1609.344));
  for (int32_t k : {2, 8, 99, -1}) EXPECT_EQ(lengthUnitScale(k), 1.0f) << k;
}

TEST(Light, CopyTakesAGelReference) {
  SmartReference<TextureResource> gel = new TextureResource;
  Light light;
  light.gelTexture = gel;
  light.brightness = 9.0f;
  {
    Light copy(light);
    EXPECT_EQ(copy.gelTexture.get(), gel.get());
    EXPECT_EQ(copy.brightness, 9.0f);
    EXPECT_EQ(copy.refCount(), 0);
    EXPECT_EQ(gel->refCount(), 3);
  }
  EXPECT_EQ(gel->refCount(), 2);
}

TEST(Light, HalfPacking) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    uint16_t half;
  } cases[] = {{0.0f, 0x0000},     {1.0f, 0x3C00},       {-2.0f, 0xC000},     {0.5f, 0x3800},
               {1.0009766f, 0x3C01}, {1.00048828f, 0x3C00},  // the lower bit is cut, not rounded
               {65504.0f, 0x7BFF}, {65535.0f, 0x7BFF},   {66000.0f, 0x7BFF},  {-1e9f, 0xFBFF},
               {inf, 0x7BFF},      {-inf, 0xFBFF},       {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(packLightHalf(c.value), c.half) << c.value;
}

bool allFinite(const matrix& p_m) {
  for (float v : p_m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

TEST(Light, ShadowMatricesStayFinite) {
  const Bounds emptyScene = {{0, 0, 0}, {0, 0, 0}};
  const Bounds flat = {{-1, -1, 0}, {1, 1, 0}};
  const Bounds scene = {{-1, -2, -3}, {4, 5, 6}};
  struct Case {
    const char* what;
    int32_t type;
    float brightness, spotAngle;
    Bounds box;
  };
  const Case cases[] = {{"spot of brightness 0", LIGHT_SPOT, 0.0f, 45, scene},
                        {"spot, empty box at the light", LIGHT_SPOT, 2.0f, 45, emptyScene},
                        {"spot of negative brightness", LIGHT_SPOT, -5.0f, 45, scene},
                        {"spot with a closed cone", LIGHT_SPOT, 2.0f, 0, scene},
                        {"directional, empty box", LIGHT_DIRECTIONAL, 2.0f, 45, emptyScene},
                        {"directional, flat box", LIGHT_DIRECTIONAL, 2.0f, 45, flat},
                        {"omni", LIGHT_OMNI, 2.0f, 45, scene}};
  for (const Case& c : cases) {
    Light light;
    light.type = c.type;
    light.brightness = c.brightness;
    light.spotAngle = c.spotAngle;
    EXPECT_TRUE(allFinite(light.computeShadowMatrix(c.box, 2))) << c.what;
  }
  // A light without an inverse still gives finite numbers.
  Light collapsed;
  collapsed.transform = matrix{};
  EXPECT_TRUE(allFinite(collapsed.computeShadowMatrix(scene, 2)));
}

TEST(LightPacking, RasterUniforms) {
  // 70 lights: the first 64 bind, the shadow count stops at 32.
  std::vector<SmartReference<Light>> owned;
  std::vector<const Light*> lights;
  for (int i = 0; i < 70; ++i) {
    owned.push_back(new Light);
    lights.push_back(owned.back().get());
  }
  Light& sun = *owned[0];
  sun.type = LIGHT_DIRECTIONAL;
  sun.transform.m[8] = 0.0f;
  sun.transform.m[9] = 1.0f;
  sun.transform.m[10] = 0.0f;
  sun.transform.m[12] = 7.0f;
  Light& spot = *owned[1];
  spot.type = LIGHT_SPOT;
  spot.spotAngle = 60.0f;
  LightUniforms u;
  computeLightUniforms(lights.data(), 70, 40, matrix::identity(), 1, u);
  EXPECT_EQ(u.lightCount, 64);
  EXPECT_EQ(u.shadowCount, 32);
  // A directional light hands over its Z axis with w 0, not its position.
  EXPECT_EQ(std::vector<float>(u.position[0], u.position[0] + 4), (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(u.axisX[0][3], -1.0f);
  // Centimetres: a spot light's colour scaled by 100^2; its cone cosine in x.w and size.w.
  EXPECT_FLOAT_EQ(u.color[1][0], 2.0f * 10000.0f);
  EXPECT_FLOAT_EQ(u.axisX[1][3], std::cos(30.0f * 0.017453292f));
  EXPECT_EQ(u.size[1][3], u.axisX[1][3]);
}

// The raster cone (the cosine of the half angle) and the traced one (its sine) are one cone for
// every typed angle: a negative angle is its size, one past 180 degrees is 180.
TEST(LightPacking, SpotConesAgree) {
  const struct {
    float typed, cone;
  } cases[] = {{60.0f, 60.0f}, {-40.0f, 40.0f}, {180.0f, 180.0f}, {300.0f, 180.0f}, {1e30f, 180.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Light spot;
    spot.type = LIGHT_SPOT;
    spot.spotAngle = c.typed;
    const Light* lights[1] = {&spot};
    LightUniforms u;
    computeLightUniforms(lights, 1, 0, matrix::identity(), 2, u);
    const float half = 0.5f * c.cone * 0.017453292f;
    EXPECT_NEAR(u.axisX[0][3], std::cos(half), 1e-6f);
    TraceLightRecords records;
    packTraceLightRecords(lights, 1, matrix::identity(), Bounds{{-1, -1, -1}, {1, 1, 1}}, 2, records);
    uint32_t word;
    std::memcpy(&word, records.data + 40, 4);
    EXPECT_EQ(word & 0xFFFF, packLightHalf(std::fmax(0.0001f, std::sin(half))));
    // Its shadows are projected over the cone it lights.
    Light sized = spot;
    sized.spotAngle = std::fmin(c.cone, 179.999f);
    const Bounds scene = {{-1, -2, -3}, {4, 5, 6}};
    const matrix cast = spot.computeShadowMatrix(scene, 2), expected = sized.computeShadowMatrix(scene, 2);
    EXPECT_EQ(std::vector<float>(cast.m, cast.m + 16), std::vector<float>(expected.m, expected.m + 16));
  }
}

TEST(LightPacking, TraceRecordsAndUniforms) {
  Light sun;
  sun.type = LIGHT_DIRECTIONAL;
  sun.size = 2.0f;
  Light nanColour;
  nanColour.color[0] = std::numeric_limits<float>::quiet_NaN();
  nanColour.color[1] = -3.0f;
  nanColour.color[2] = 0.5f;
  nanColour.castShadows = false;
  const Light* lights[2] = {&sun, &nanColour};
  TraceLightRecords records;
  packTraceLightRecords(lights, 2, matrix::identity(), Bounds{{-1, -1, -1}, {1, 1, 1}}, 2, records);
  ASSERT_EQ(records.count, 2u);
  // The directional size is softened on a copy: radius 0.5 x (0.5 x 1 / (1 + 2)).
  uint32_t word;
  std::memcpy(&word, records.data + 12, 4);
  EXPECT_EQ(word & 0xFFFF, packLightHalf(0.5f * (0.5f * 1.0f / 3.0f)));
  EXPECT_EQ(sun.size, 2.0f);
  // NaN and negative channels pack as 0; 0.5 as 127.
  std::memcpy(&word, records.data + 48 + 32, 4);
  EXPECT_EQ(word, 127u);

  TraceLightUniforms t;
  computeTraceLightUniforms(lights, 0, 0.4f, t);
  EXPECT_EQ(t.countTotal, 0);
  EXPECT_FLOAT_EQ(t.choosePDF[0], 0.4f);
  EXPECT_FLOAT_EQ(t.choosePDF[1], 0.6f);
  // Area bits follow the raw sizes: the sun's diameter 2 counts, the point light's 0 does not.
  computeTraceLightUniforms(lights, 2, 0.5f, t);
  EXPECT_EQ(t.countPoint, 1);
  EXPECT_EQ(t.areaMask[0], 1);
  EXPECT_FLOAT_EQ(t.choosePDF[1], (1.0f - 0.5f / 3.0f) / 2.0f);
}

}  // namespace
