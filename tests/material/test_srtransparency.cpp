// The transparency subroutines: groups per pass, the alpha source and its neutral form, the
// cutout's test value, dither offsets, the shadow catcher's fade and blend states pushed and
// popped in pairs, draw orders, flags and alpha modes, and the coverage render read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "render/scenerendercontext.h"
#include "material/srtransparencyalphatest.h"
#include "material/srtransparencydither.h"
#include "material/srtransparencyshadowcatcher.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

// Builds the smallest material text for a transparency class, so one test can run the same checks
// over several classes by name.
std::string materialOf(const char* p_class) {
  return std::string("@Sub SRTransparency = ") + p_class + "\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";
}

class Transparency : public mattest::MaterialTest {
 protected:
  // Slot 13 holds the transparency subroutine. The cast is unchecked, and so are the further casts
  // to the shadow catcher in the tests, so the text must name the matching class.
  SRTransparency* transparency(MaterialResource& p_material) {
    return static_cast<SRTransparency*>(p_material.getSubroutine(13).get());
  }
  // "group, group / define, define" of one pass.
  std::string sources(SRTransparency& p_sub, uint32_t p_pass) {
    ShaderDefines set;
    p_sub.addShaderSources(p_pass, set);
    // Groups come first, separated by single spaces, then each define with a space and a plus
    // sign. A pass that adds neither yields the empty string, as pass 9 does.
    std::string text;
    for (const ShaderDefineGroup& group : set.groups) text += (text.empty() ? "" : " ") + group.name;
    for (const ShaderDefine& define : set.defines) text += " +" + define.name;
    return text;
  }

  SceneRenderOptions options;
  SceneRenderContext context{options};
};

TEST_F(Transparency, GroupsPerPassOfEachClass) {
  auto cutout = material(materialOf("SRTransparencyAlphaTest"));
  auto dither = material(materialOf("SRTransparencyDither"));
  auto catcher = material(materialOf("SRTransparencyShadowCatcher"));
  const std::string base = "transparency/alphabase";
  struct Case {
    uint32_t pass;
    std::string cutout, dither, catcher;
  };
  // The dither class uses the rngdither group in passes 1, 11 and 12 and the plain one in 0, 3 and
  // 14. The catcher follows the same split, but adds its own group and define in passes 1, 3 and
  // 11, and its group must precede the dither group.
  const Case cases[] = {
      {0, "transparency/alphatest " + base, "transparency/dither " + base, "transparency/dither " + base},
      {1, "transparency/alphatest " + base, "transparency/rngdither " + base,
       "transparency/shadowCatcher transparency/rngdither " + base + " +TransparencyDitherNoAlphaBase"},
      {3, "transparency/alphatest " + base, "transparency/dither " + base,
       "transparency/shadowCatcher transparency/dither " + base + " +TransparencyDitherNoAlphaBase"},
      {4, base, base, base},
      {9, "", "", ""},
      {11, "transparency/alphatest " + base + " transparency/primitiveID",
       "transparency/rngdither " + base + " transparency/primitiveID",
       "transparency/shadowCatcher transparency/rngdither " + base +
           " transparency/primitiveID +TransparencyDitherNoAlphaBase"},
      {12, "transparency/alphatest " + base, "transparency/rngdither " + base, "transparency/rngdither " + base},
      {14, "transparency/alphatest " + base, "transparency/dither " + base, "transparency/dither " + base},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sources(*transparency(*cutout), c.pass), c.cutout) << "pass " << c.pass;
    EXPECT_EQ(sources(*transparency(*dither), c.pass), c.dither) << "pass " << c.pass;
    EXPECT_EQ(sources(*transparency(*catcher), c.pass), c.catcher) << "pass " << c.pass;
  }
}

TEST_F(Transparency, OrdersFlagsAndAlphaModes) {
  auto cutout = material(materialOf("SRTransparencyAlphaTest"));
  auto dither = material(materialOf("SRTransparencyDither"));
  auto catcher = material(materialOf("SRTransparencyShadowCatcher"));
  // Modes and flags go together here: mode 2 comes with draw flag 1, while modes 0 and 1 leave the
  // flags at 0.
  EXPECT_EQ(transparency(*cutout)->getAlphaMode(), 1);
  EXPECT_EQ(cutout->getDrawFlags(), 0);
  EXPECT_EQ(transparency(*dither)->getAlphaMode(), 2);
  EXPECT_EQ(dither->getDrawFlags(), 1);
  auto* sc = static_cast<SRTransparencyShadowCatcher*>(transparency(*catcher));
  EXPECT_EQ(catcher->getDrawOrder(), 2);
  EXPECT_EQ(sc->getAlphaMode(), 2);  // "Fadeout" is on by default
  EXPECT_EQ(sc->getDrawFlags(), 1);
  // The fields are written directly, with no call to announce the change, so mode and flags have
  // to be worked out from the current values when asked. With the fade off and a full alpha the
  // catcher is opaque; an alpha of 0.9 alone is enough to bring mode 2 back.
  sc->fadeout = false;
  EXPECT_EQ(sc->getAlphaMode(), 0);
  EXPECT_EQ(sc->getDrawFlags(), 0);
  sc->alpha = 0.9f;
  EXPECT_EQ(sc->getAlphaMode(), 2);
  EXPECT_EQ(sc->getDrawFlags(), 1);
  // Only the shadow catcher's own text turns it opaque.
  auto opaque = material("@Sub SRTransparency = SRTransparencyShadowCatcher\nFadeout = 0\n@End\n");
  EXPECT_EQ(opaque->getDrawFlags(), 0);
}

TEST_F(Transparency, AlphaSourceCutoutValueAndNeutralView) {
  auto cutout = material(materialOf("SRTransparencyAlphaTest"));
  SRTransparency* sub = transparency(*cutout);
  {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(6, context);
    // The pair holds a switch and a constant: {1, 0} takes alpha from the albedo, while {0, 0.3}
    // further down ignores it and uses the stored alpha.
    EXPECT_EQ(recorder.values("uUseAlbedoAlpha"), (std::vector<float>{1, 0}));
    EXPECT_EQ(recorder.values("uAlphaSwizzle"), (std::vector<float>{0, 0, 0, 1}));
    // The test value depends on the pass: 0 in pass 6, 0.5 in pass 3, and not bound at all in pass
    // 10.
    EXPECT_EQ(recorder.values("uAlphaTestValue"), std::vector<float>{0});
    // No alpha map is assigned, so the white texture must stand in. Addresses are compared to make
    // sure it is that very object.
    EXPECT_EQ(recorder.entries.at("tAlphaMap").object, &sub->whiteTexture()->texture());
  }
  {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(3, context);
    EXPECT_EQ(recorder.values("uAlphaTestValue"), std::vector<float>{0.5f});
  }
  {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(10, context);
    EXPECT_FALSE(recorder.has("uAlphaTestValue"));
  }
  sub->useAlbedoAlpha = false;
  sub->alpha = 0.3f;
  {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(3, context);
    EXPECT_EQ(recorder.values("uUseAlbedoAlpha"), (std::vector<float>{0, 0.3f}));
  }
  // In this view mode all three classes must bind the neutral form: no albedo alpha, a constant of
  // 1 and the first channel. The alpha of 0.2 set in the loop would show up in the second
  // component if a class still used it.
  options.viewMode = 3;
  for (const char* name : {"SRTransparencyAlphaTest", "SRTransparencyDither", "SRTransparencyShadowCatcher"}) {
    auto m = material(materialOf(name));
    transparency(*m)->alpha = 0.2f;
    mattest::ParameterRecorder recorder;
    transparency(*m)->bindUniforms(0, context);
    EXPECT_EQ(recorder.values("uUseAlbedoAlpha"), (std::vector<float>{0, 1})) << name;
    EXPECT_EQ(recorder.values("uAlphaSwizzle"), (std::vector<float>{1, 0, 0, 0})) << name;
  }
}

TEST_F(Transparency, DitherSeedAndOffsets) {
  // The offset is the seed times 214013 plus 2531011, shifted right by 16 and divided by 65536.
  // Seed 0 gives 2531011 >> 16 = 38, and seed 1 gives 2745024 >> 16 = 41. These quotients are
  // exact in a float, so plain equality is fine.
  EXPECT_EQ(SRTransparencyDither::ditherOffset(0), 38.0f / 65536.0f);
  EXPECT_EQ(SRTransparencyDither::ditherOffset(1), 41.0f / 65536.0f);
  // The largest seed checks that the product wraps in 32 unsigned bits: it acts as -1, leaving
  // 2531011 - 214013 = 2316998, which shifts down to 35.
  EXPECT_EQ(SRTransparencyDither::ditherOffset(0xffffffffu), float(((0xffffffffu * 214013u + 2531011u) >> 16)) / 65536.0f);
  auto dither = material(materialOf("SRTransparencyDither"));
  context.dither = 1;
  struct Case {
    uint32_t pass;
    bool seed, offset;
  };
  // Seed and offset never appear together in these cases: pass 1 gets the seed, passes 0, 3 and 14
  // the offset, and passes 4 and 11 neither.
  for (const Case& c : {Case{1, true, false}, Case{0, false, true}, Case{3, false, true}, Case{4, false, false},
                        Case{11, false, false}, Case{14, false, true}}) {
    mattest::ParameterRecorder recorder;
    transparency(*dither)->bindUniforms(c.pass, context);
    EXPECT_EQ(recorder.has("uDitherSeed"), c.seed) << c.pass;
    EXPECT_EQ(recorder.has("uAlphaDitherOffset"), c.offset) << c.pass;
    if (c.seed) {
      EXPECT_EQ(recorder.values("uDitherSeed"), std::vector<float>{1});
    }
    if (c.offset) {
      EXPECT_EQ(recorder.values("uAlphaDitherOffset"), std::vector<float>{41.0f / 65536.0f});
    }
  }
}

TEST_F(Transparency, ShadowCatcherFadeAndPairedBlendStates) {
  auto catcher = material(materialOf("SRTransparencyShadowCatcher"));
  auto* sc = static_cast<SRTransparencyShadowCatcher*>(transparency(*catcher));
  // The first fade parameter is the reciprocal of the radius: 0 gives infinity and 0.25 gives 4.
  // With the fade switched off it is -1, a value that no radius of 0 or more can produce.
  sc->fadeoutRadius = 0.0f;
  {
    mattest::ParameterRecorder recorder;
    sc->bindUniforms(2, context);
    const std::vector<float>& fade = recorder.values("uShadowCatcherFadeParams");
    EXPECT_EQ(fade[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(fade[1], 1.0f);
  }
  sc->fadeoutRadius = 0.25f;
  {
    mattest::ParameterRecorder recorder;
    sc->bindUniforms(14, context);
    EXPECT_EQ(recorder.values("uShadowCatcherFadeParams"), (std::vector<float>{4, 1}));
  }
  sc->fadeout = false;
  {
    mattest::ParameterRecorder recorder;
    sc->bindUniforms(13, context);
    EXPECT_EQ(recorder.values("uShadowCatcherFadeParams")[0], -1.0f);
    // Binding pass 13 pushes a blend state, so afterDraw must follow to pop it. Without this call
    // the mask state would still be current when the state is saved below, and the later
    // comparisons would start from the wrong one.
    sc->afterDraw(13);
  }
  {
    mattest::ParameterRecorder recorder;
    sc->bindUniforms(0, context);
    EXPECT_FALSE(recorder.has("uShadowCatcherFadeParams"));
  }
  // Checked first because the next lines read the descriptions of these states and the table below
  // compares against their addresses.
  ASSERT_TRUE(sc->multiplyState().valid());
  EXPECT_EQ(sc->multiplyState().getDesc().dstColor, cpr::BLEND_SRC_COLOR);
  EXPECT_EQ(sc->maskOffState().getDesc().writeMask, 0);
  const cpr::BlendState* before = cpr::Render::getBlendState();
  // Pushing null makes the default state current, which is the way to learn its address; the pop
  // puts the earlier state back before the cases run.
  cpr::Render::pushBlendState(nullptr);
  const cpr::BlendState* defaultState = cpr::Render::getBlendState();
  cpr::Render::popBlendState();
  struct Case {
    uint32_t pass;
    int32_t viewMode;
    const cpr::BlendState* pushed;
  };
  // Passes 3, 5 and 13 push a state, while 0 and 14 leave the current one alone. In view mode 5,
  // pass 13 pushes the default state in place of the one that masks all writes. After each
  // afterDraw the stack must be back where it began, whether or not anything was pushed.
  for (const Case& c : {Case{3, 0, &sc->multiplyState()}, Case{5, 0, &sc->maskOffState()},
                        Case{13, 0, &sc->maskOffState()}, Case{13, 5, defaultState}, Case{0, 0, before},
                        Case{14, 0, before}}) {
    options.viewMode = c.viewMode;
    sc->bindUniforms(c.pass, context);
    EXPECT_EQ(cpr::Render::getBlendState(), c.pushed) << "pass " << c.pass;
    sc->afterDraw(c.pass);
    EXPECT_EQ(cpr::Render::getBlendState(), before) << "pass " << c.pass;
  }
}

// The coverage of a fresh cutout without an albedo map (white, alpha 1) is 1 everywhere; an
// "Alpha" of 0.25 through the dither gives 0.25.
TEST_F(Transparency, CoverageRenderReadBack) {
  struct Case {
    const char* text;
    float expected;
  };
  // The texts cover both results of the cutout and the direct values of the other two: the dither
  // and the catcher return alpha itself, whereas the cutout returns 0 or 1, so its alpha of 0.4
  // ends as 0 and not as 0.4.
  const Case cases[] = {
      {"@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n", 1.0f},
      {"@Sub SRTransparency = SRTransparencyDither\nUse Albedo Alpha = 0\nAlpha = 0.25\n@End\n", 0.25f},
      {"@Sub SRTransparency = SRTransparencyShadowCatcher\nAlpha = 0.5\n@End\n", 0.5f},
      {"@Sub SRTransparency = SRTransparencyAlphaTest\nAlpha = 0.4\n@End\n", 0.0f},
  };
  for (const Case& c : cases) {
    auto m = material(c.text);
    cpr::TextureDesc desc;
    desc.width = desc.height = 8;
    // Float texels are needed for the tolerance of 1e-6: with 8 bits per channel 0.25 would be
    // stored as 64 / 255, about 0.251.
    desc.format = cpr::RGBA_FLOAT32;
    desc.renderTarget = 1;
    cpr::Texture target;
    cpr::Output output;
    ASSERT_TRUE(target.create(desc, nullptr, 0) && output.createFromTexture(&target, nullptr));
    cpr::Render::setOutput(&output);
    // Red is cleared to -1, which no case expects, so a texel that the draw misses fails the
    // comparison instead of passing as a coverage of 0.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, -1, 0, 0, 0, 1, 0);
    transparency(*m)->drawOwnPass(&output);
    std::vector<float> texels(8 * 8 * 4);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, 8, 8}, 0));
    // The output and its texture are locals of this iteration, so they are unbound before they are
    // destroyed. The copy above has to come first, as it reads the output that is bound.
    cpr::Render::setOutput(nullptr);
    // Coverage is read from the first of the four channels, hence the step of 4.
    for (size_t i = 0; i < 64; ++i) ASSERT_NEAR(texels[i * 4], c.expected, 1e-6f) << c.text << " texel " << i;
  }
}

}  // namespace

namespace {

TEST_F(Transparency, EveryClassCompilesInEveryPass) {
  for (const char* name : {"SRTransparencyAlphaTest", "SRTransparencyDither", "SRTransparencyShadowCatcher"}) {
    auto m = material("@Sub SRAlbedo = SRAlbedoMap\n@End\n\n" + materialOf(name));
    // The mask sets bits 0 to 14, one per pass, while the loop runs to MATERIAL_PASS_COUNT. If
    // passes are added, the mask has to grow with the count, or the loop will ask for shaders that
    // were not requested.
    m->compileShaders(0x7fff, false);
    for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass) {
      ShaderResource* shader = m->passShader(pass);
      // Fatal, because the next line dereferences the pointer.
      ASSERT_TRUE(shader) << name << " pass " << pass;
      EXPECT_TRUE(shader->waitForShader()) << name << " pass " << pass;
    }
  }
}

}  // namespace
