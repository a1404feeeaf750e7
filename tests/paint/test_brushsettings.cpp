// The brush model: per-dab values, clamps, delta application, the change hash, frame counts
// from tip names and the jitter generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paint/brushrandom.h"
#include "paint/brushsettings.h"

using namespace orvo;

namespace {

// One row of the table: the parameter type, the fields set over its defaults, the pen sample and
// random number passed to effectiveValue, and the result expected.
struct EffectiveCase {
  const char* what;
  int32_t type;
  float value, jitter, customMin;
  uint8_t source;
  // Braces fill it as pressure, tilt, fade: the tilt row puts 0.3 in the second place, the fade
  // row 0.25 in the third.
  BrushPenSample pen;
  float random, expected;
};

}  // namespace

// Spacing 0.2 at full pressure is inverted to 0 and lifted to 0.01, yet 0.005 with neither jitter
// nor source stays below that floor. Angle adds its jitter, 350 + 180 * 1 = 530, and isn't wrapped
// here. Opacity 1 with jitter 1 and random -1 would fall to 0, but customMin holds it at 0.5.
TEST(BrushParam, EffectiveValueFollowsPressureJitterAndClamps) {
  const EffectiveCase cases[] = {
      {"no jitter, no source: unclamped", BRUSH_SPACING, 0.005f, 0.0f, 0.0f, PRESSURE_OFF, {1, 0, 0}, 0.5f, 0.005f},
      {"spacing inverted at full pressure", BRUSH_SPACING, 0.2f, 0.0f, 0.0f, PRESSURE_PRESSURE, {1, 0, 0}, 0, 0.01f},
      {"spacing inverted at zero pressure", BRUSH_SPACING, 0.2f, 0.0f, 0.0f, PRESSURE_PRESSURE, {0, 0, 0}, 0, 0.2f},
      {"scatter additive, clamped", BRUSH_SCATTER, 0.0f, 1.0f, 0.0f, PRESSURE_OFF, {1, 0, 0}, -1.0f, -1.0f},
      {"angle additive", BRUSH_ANGLE, 350.0f, 180.0f, 0.0f, PRESSURE_OFF, {1, 0, 0}, 1.0f, 530.0f},
      {"multiplicative floor at customMin", BRUSH_OPACITY, 1.0f, 1.0f, 0.5f, PRESSURE_OFF, {1, 0, 0}, -1.0f, 0.5f},
      {"size by half pressure", BRUSH_SIZE, 20.0f, 0.0f, 0.0f, PRESSURE_PRESSURE, {0.5f, 0, 0}, 0, 10.0f},
      {"fade source uses 1 - fade", BRUSH_FLOW, 1.0f, 0.0f, 0.0f, PRESSURE_FADE, {1, 0, 0.25f}, 0, 0.75f},
      {"tilt source", BRUSH_HARDNESS, 1.0f, 0.0f, 0.0f, PRESSURE_TILT, {1, 0.3f, 0}, 0, 0.3f},
  };
  for (const EffectiveCase& c : cases) {
    BrushParam p = BrushParam::defaults(c.type);
    p.value = c.value;
    p.jitter = c.jitter;
    p.customMin = c.customMin;
    p.pressureSource = c.source;
    // Floats near 530 lie about 6e-5 apart, so with this tolerance the angle row passes only on
    // exactly 530.
    EXPECT_NEAR(p.effectiveValue(c.pen, c.random), c.expected, 1e-5f) << c.what;
  }
}

// Size 12.7 drops to 12, but 0.3 is kept, since rounding it down would leave no size. Angles wrap
// by whole turns, 725 - 720 = 5 and -30 + 360 = 330, while 360 itself stays and doesn't become 0.
TEST(BrushSettings, ValidateClampsWrapsAndRounds) {
  struct Case {
    int32_t type;
    float value, expected;
  };
  const Case cases[] = {{BRUSH_SIZE, 12.7f, 12.0f}, {BRUSH_SIZE, 0.3f, 0.3f},   {BRUSH_ANGLE, -30.0f, 330.0f},
                        {BRUSH_ANGLE, 725.0f, 5.0f}, {BRUSH_ANGLE, 360.0f, 360.0f}, {BRUSH_SQUISH, 0.0f, 0.02f}};
  for (const Case& c : cases) {
    BrushSettings brush;
    brush.tip.params[c.type].value = c.value;
    brush.validate();
    EXPECT_FLOAT_EQ(brush.tip.params[c.type].value, c.expected) << brushParamName(c.type) << " " << c.value;
  }
  BrushSettings brush;
  brush.projection.mode = 7;
  brush.projection.sizeSpace = 3;
  // Ordered comparisons with NaN are false, so a clamp built on them can let it pass; the expected
  // result is 1.
  brush.projection.falloff = std::numeric_limits<float>::quiet_NaN();
  brush.symmetry.count = 40;
  // Two whole turns come off: 1000 - 720 = 280.
  brush.symmetry.mirrorPlane.rotation[1] = 1000.0f;
  brush.stencil.scaleU = 0.0f;
  brush.tip.texFrames = 0;
  brush.validate();
  EXPECT_EQ(brush.projection.mode, PROJECTION_TANGENT);
  EXPECT_EQ(brush.projection.sizeSpace, SIZE_OBJECT);
  EXPECT_EQ(brush.projection.falloff, 1.0f);
  EXPECT_EQ(brush.symmetry.count, 16);
  EXPECT_FLOAT_EQ(brush.symmetry.mirrorPlane.rotation[1], 280.0f);
  EXPECT_FLOAT_EQ(brush.stencil.scaleU, 0.001f);
  EXPECT_EQ(brush.tip.texFrames, 1);
}

TEST(BrushSettings, ApplyDeltaCarriesDifferencesAndChangedSources) {
  BrushSettings brush, from, to;
  brush.tip.params[BRUSH_SIZE].value = 40.0f;
  // Set relative to from, so the difference is 5.5 whatever the default size is; the brush's own
  // 40 then becomes 45.5.
  to.tip.params[BRUSH_SIZE].value = from.tip.params[BRUSH_SIZE].value + 5.5f;
  to.tip.params[BRUSH_OPACITY].pressureSource = PRESSURE_PRESSURE;
  to.projection.maxAngle = 100.0f;  // +10
  to.projection.mode = PROJECTION_SCREEN;
  to.tip.shape = 2;  // not carried
  brush.applyDelta(from, to);
  EXPECT_FLOAT_EQ(brush.tip.params[BRUSH_SIZE].value, 45.5f);  // no Size rounding here
  EXPECT_EQ(brush.tip.params[BRUSH_OPACITY].pressureSource, PRESSURE_PRESSURE);
  EXPECT_FLOAT_EQ(brush.projection.maxAngle, 100.0f);
  EXPECT_EQ(brush.projection.mode, PROJECTION_SCREEN);
  EXPECT_EQ(brush.tip.shape, 0);

  // from = to changes nothing but the clamps.
  BrushSettings same;
  // Above the upper limit of 1: a zero difference must still bring it down, so the clamps also run
  // on parameters the delta leaves alone.
  same.tip.params[BRUSH_HARDNESS].value = 3.0f;
  same.tip.params[BRUSH_HARDNESS].pressureSource = PRESSURE_TILT;
  // The tilt source differs from the one in from, but a source is carried only where from and to
  // disagree, so it survives.
  same.applyDelta(from, from);
  EXPECT_EQ(same.tip.params[BRUSH_HARDNESS].value, 1.0f);
  EXPECT_EQ(same.tip.params[BRUSH_HARDNESS].pressureSource, PRESSURE_TILT);
}

TEST(BrushSettings, HashIgnoresNameAndLazinessAndSeesEveryHashedPart) {
  const BrushSettings base;
  BrushSettings b = base;
  b.tip.name = "Round";
  b.lazy.laziness = 30;
  EXPECT_EQ(b.hash(), base.hash());
  // Applies one edit to a fresh copy of base, so each check stands alone. The edit must move the
  // field off its default, or the hashes agree and the check fails.
  const auto changed = [&](auto p_edit) {
    BrushSettings edited = base;
    p_edit(edited);
    return edited.hash() != base.hash();
  };
  EXPECT_TRUE(changed([](BrushSettings& r) { r.tip.params[BRUSH_WARP].customMin = 0.5f; }));
  EXPECT_TRUE(changed([](BrushSettings& r) { r.tip.endFlag = 0; }));
  EXPECT_TRUE(changed([](BrushSettings& r) { r.projection.occlusion = 1; }));
  EXPECT_TRUE(changed([](BrushSettings& r) { r.symmetry.radialPlane.pivot[2] = 1.0f; }));
  EXPECT_TRUE(changed([](BrushSettings& r) { r.symmetry.objectId = 7; }));
  EXPECT_TRUE(changed([](BrushSettings& r) { r.stencil.contrast = 2.0f; }));
  EXPECT_TRUE(changed([](BrushSettings& r) { r.tip.texSequential = 1; }));
}

// The count stands between the underscore and a closing x of either case, once the last extension
// is gone. "a_16x.b.png" leaves "a_16x.b", which doesn't end in x, so it gives -1. The dot in the
// folder "v1.2" isn't taken for an extension, and a number too big for int32_t gives -1 too.
TEST(BrushTip, FramesFromTextureName) {
  const struct {
    const char* path;
    int32_t frames;
  } cases[] = {{"C:/tips/dots_8x.png", 8}, {"dots_8X.tga", 8},   {"dots.png", -1},
               {"dots_x.png", -1},        {"tips/v1.2/dots_8x", 8}, {"a_16x.b.png", -1},
               {"dots_99999999999x.png", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(framesFromTextureName(c.path), c.frames) << c.path;
}

// There are nine parameters, 0 to 8, so 9 is the first index past the end. Both tables answer a
// bad index with a string, not null.
TEST(BrushParam, NameTables) {
  EXPECT_STREQ(brushParamName(BRUSH_SQUISH), "Squish");
  EXPECT_STREQ(brushParamName(9), "Invalid Brush Param");
  EXPECT_STREQ(brushParamControlId(BRUSH_WARP), "brusheditor_Warp");
  EXPECT_STREQ(brushParamControlId(-1), "");
}

TEST(BrushRandom, MatchesTheGeneratorAndBoundsItsMeans) {
  uint32_t state = 1;
  const float first = nextRandom(state);
  // The step wraps modulo 2^32. From 1 it gives 2745024, whose upper 16 bits are 41, so the float
  // is 41 / 65536, about 0.0006.
  EXPECT_EQ(state, 1u * 214013u + 2531011u);
  EXPECT_FLOAT_EQ(first, float(state >> 16) / 65536.0f);
  uint32_t a = 99, b = 99;
  EXPECT_EQ(nextRandomInt(a), int32_t((99u * 214013u + 2531011u) >> 16));
  // n below 1 is taken as 1: one step, never none or endless.
  a = 5;
  b = 5;
  EXPECT_FLOAT_EQ(nextRandomMean(a, 0), nextRandom(b));
  // Equal states show that the mean took as many steps as the single draw.
  EXPECT_EQ(a, b);
  for (int i = 0; i < 1000; ++i) {
    // A draw is at most 65535 / 65536, so the mean of four stays below the upper bound, which is
    // why that check is strict.
    const float v = nextRandomMeanRange(a, -1.0f, 1.0f, 4);
    ASSERT_GE(v, -1.0f);
    ASSERT_LT(v, 1.0f);
  }
}
