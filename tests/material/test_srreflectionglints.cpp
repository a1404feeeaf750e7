// The glint reflection: shared dictionary textures, groups per pass, the uniforms it binds
// (output size, seeds per pass, extent of the draw's box, roughness scale and bias), trace
// flags that make the merge subroutine bind ray differentials, and the texture reactions.
#include <gtest/gtest.h>

#include <cmath>

#include "cpr/mat.h"
#include "render/scenerendercontext.h"
#include "material/srreflectionglints.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

// The text names just two subroutines. The merge subroutine is there because the differentials
// test below draws through the whole material, not through the glint subroutine alone.
const char* const kGlints =
    "@Sub SRReflection = SRReflectionGlints\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";

class GlintReflection : public mattest::MaterialTest {
 protected:
  // One identity goes onto each of the three matrix stacks, since binding the glint uniforms reads
  // the model matrix (the extent check below depends on it). MODEL is left selected, so a bare
  // pushMatrix in a test lands on the model stack.
  void SetUp() override {
    MaterialTest::SetUp();
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      float identity[16];
      cpr::Mat::identity(identity);
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
  }
  // Mirrors SetUp: each stack is selected before its pop, so exactly the matrices pushed there
  // come off, and this happens before the base class tears down.
  void TearDown() override {
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    MaterialTest::TearDown();
  }

  // Slot 5 holds the reflection subroutine. The cast is unchecked, so the material's text must
  // name SRReflectionGlints; an empty slot gives null, which the first test asserts against before
  // using the result.
  SRReflectionGlints* glints(MaterialResource& p_material) {
    return static_cast<SRReflectionGlints*>(p_material.getSubroutine(5).get());
  }

  // The options must stay declared before the context, because members are initialised in
  // declaration order and the context is built from them. Tests change the options afterwards and
  // expect the next bind to see the new values.
  SceneRenderOptions options;
  SceneRenderContext context{options};
};

TEST_F(GlintReflection, DictionariesAreSharedThroughTheCache) {
  auto first = material(kGlints);
  auto second = material(kGlints);
  ASSERT_TRUE(glints(*first) && glints(*second));
  Resource* pdf = findResource("glintsPDF");
  Resource* cdf = findResource("glintsCDF");
  ASSERT_TRUE(pdf && cdf);
  // Pointer equality is the point here: two materials built separately must hold the very same
  // texture objects that the cache returns by name, not equal copies.
  EXPECT_EQ(glints(*first)->pdfTexture(), pdf);
  EXPECT_EQ(glints(*second)->pdfTexture(), pdf);
  EXPECT_EQ(glints(*second)->cdfTexture(), cdf);
  const cpr::TextureDesc& desc = glints(*first)->pdfTexture()->desc();
  EXPECT_EQ(desc.width, 64);
  EXPECT_EQ(desc.height, 1);
  EXPECT_EQ(desc.depth, 1024);
  EXPECT_EQ(desc.type, cpr::TEXTURE_ARRAY);
  EXPECT_EQ(desc.format, cpr::RGBA_FLOAT16);
  EXPECT_EQ(desc.sampler.wrap[0], cpr::WRAP_CLAMP);
  EXPECT_EQ(glints(*first)->cdfTexture()->desc().format, cpr::BGRA8);
  EXPECT_EQ(glints(*first)->cdfTexture()->desc().sampler.wrap[0], cpr::WRAP_REPEAT);
  // The textures outlive the subroutines in the cache.
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(findResource("glintsPDF"), pdf);
}

TEST_F(GlintReflection, GroupsAndDefinesPerPass) {
  auto m = material(kGlints);
  // Flattens the collected sources into one string, defines first with a plus sign, then groups
  // each after a space. Comparing whole strings therefore catches a missing, an extra or a
  // reordered entry.
  auto groupsOf = [&](uint32_t p_pass) {
    ShaderDefines set;
    glints(*m)->addShaderSources(p_pass, set);
    std::string names;
    for (const ShaderDefine& define : set.defines) names += "+" + define.name;
    for (const ShaderDefineGroup& group : set.groups) names += " " + group.name;
    return names;
  };
  EXPECT_EQ(groupsOf(3), "+REFLECTION reflection/lightGlints reflection/glintMap");
  EXPECT_EQ(groupsOf(7), "+REFLECTION reflection/glintMap");
  for (uint32_t pass : {10u, 11u, 12u})
    EXPECT_EQ(groupsOf(pass), "+REFLECTION+RT_TRANSMISSION_GLINTS reflection/sampleGlints reflection/glintMap");
  for (uint32_t pass : {0u, 5u, 6u, 13u}) EXPECT_EQ(groupsOf(pass), "+REFLECTION") << pass;
  EXPECT_EQ(m->getTraceFlags(), 2);
}

// The blocks share one subroutine and one context, and settings carry over from block to block, so
// their order matters.
TEST_F(GlintReflection, SettingSeedsExtentAndRoughness) {
  auto m = material(kGlints);
  SRReflectionGlints* sub = glints(*m);
  context.dither = 7;
  context.randomSeed = 1234;
  options.width = 1920;
  options.height = 1080;
  {
    // The recorder is not handed the subroutine, so it sees whatever is bound while it lives. A
    // scope of its own for each bind keeps the values of one pass out of the checks of the next.
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(3, context);
    const std::vector<float>& setting = recorder.values("uGlintSetting");
    ASSERT_EQ(setting.size(), 4u);
    EXPECT_FLOAT_EQ(setting[0], 1.0f);
    EXPECT_FLOAT_EQ(setting[1], 25.0f);
    // The third component is the exponential of the second, so the two must change together.
    EXPECT_FLOAT_EQ(setting[2], std::exp(25.0f));
    EXPECT_FLOAT_EQ(setting[3], 1.0f);
    // Pass 3 takes its seed from the context's dither, 7, while pass 10 below takes randomSeed,
    // 1234. Giving the two different values shows which one was bound.
    EXPECT_EQ(recorder.values("uGlintsSeed"), std::vector<float>{7});
    EXPECT_EQ(recorder.values("uDictionaryInfo"), (std::vector<float>{64, 16}));
    EXPECT_EQ(recorder.values("uGlintRoughnessScaleBias"), (std::vector<float>{0.5f, 0}));
    EXPECT_TRUE(recorder.has("tReflectionCubeMap"));
  }
  options.width = 960;
  options.height = 540;
  sub->glintScale = 0.5f;
  sub->invertRoughness = true;
  sub->glintRoughness = 2.0f;  // from text, beyond the slider: clamped
  sub->glintIntensity = -1.0f;
  // The box's maximum corner through a model matrix scaling x by 4: length 8, extent 1/4.
  context.bounds[3] = 2.0f;
  // The translation of 5 must not count. The corner (2, 0, 0) taken as a direction becomes (8, 0,
  // 0), and 2 / 8 gives the extent 0.25; taken as a point it would become (13, 5, 5).
  const float scale[16] = {4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1};
  cpr::Mat::pushMatrix(scale);
  {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(10, context);
    // Halving the output from 1920x1080 gives a factor of 2, and dividing by the scale 0.5 gives
    // 4.
    EXPECT_FLOAT_EQ(recorder.values("uGlintSetting")[3], 4.0f);
  }
  // A scale from text of 0 or below counts as the field's minimum 0.1: the footprint stays finite.
  for (float stored : {0.0f, -3.0f, 0.01f}) {
    sub->glintScale = stored;
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(3, context);
    // The same factor of 2 over the minimum scale 0.1 gives 20 for all three stored values.
    EXPECT_FLOAT_EQ(recorder.values("uGlintSetting")[3], 20.0f) << stored;
  }
  sub->glintScale = 0.5f;
  {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(10, context);
    EXPECT_EQ(recorder.values("uGlintsSeed"), std::vector<float>{1234});
    // The stored roughness 2 acts as 1, and inverting turns it into scale -1 and bias 1, so a map
    // value of 0.3 becomes 0.7.
    EXPECT_EQ(recorder.values("uGlintRoughnessScaleBias"), (std::vector<float>{-1, 1}));
    EXPECT_EQ(recorder.values("uGlintsMapBias"), (std::vector<float>{0, 0}));
    EXPECT_FLOAT_EQ(recorder.values("uGlintExtent")[0], 0.25f);
    EXPECT_TRUE(recorder.has("tFresnelGGX"));
    EXPECT_FALSE(recorder.has("tReflectionCubeMap"));
  }
  // Takes the scale off again, since TearDown pops one matrix per stack. The checks between push
  // and pop are EXPECTs, which do not return; a failing ASSERT there would skip this pop.
  cpr::Mat::pop();
  for (uint32_t pass : {0u, 5u, 13u}) {
    mattest::ParameterRecorder recorder;
    sub->bindUniforms(pass, context);
    // Comparing the whole order list proves that the seed is the sole uniform bound in these
    // passes.
    EXPECT_EQ(recorder.order, std::vector<std::string>{"uGlintsSeed"}) << pass;
    EXPECT_EQ(recorder.values("uGlintsSeed"), std::vector<float>{7});
  }
}

TEST_F(GlintReflection, MergeBindsRayDifferentialsForGlints) {
  auto m = material(kGlints);
  // The mask has one bit per pass, and 0x400 is bit 10, the pass requested below.
  m->compileShaders(0x400, false);
  options.width = options.height = 64;
  mattest::ParameterRecorder recorder;
  // Asking for the variant binds the material's uniforms as well, so the recorder has to exist
  // before this call.
  ASSERT_TRUE(m->getShaderVariant(10, context, nullptr));
  EXPECT_TRUE(recorder.has("uRayDifferentialViewUp"));
  EXPECT_TRUE(recorder.has("uRayDifferentialViewRight"));
}

TEST_F(GlintReflection, AssignedTexturesResetIntensityAndRoughness) {
  auto m = material(kGlints);
  SRReflectionGlints* sub = glints(*m);
  // Both start away from 1, so a reset is visible. The roughness is checked after each assignment:
  // the glint map must leave it at 0.3, and the roughness map alone moves it to 1.
  sub->glintIntensity = 0.2f;
  sub->glintRoughness = 0.3f;
  auto white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  static_cast<MatFieldTexture*>(sub->findField("Glint Map").get())->setTexture(white, true);
  EXPECT_FLOAT_EQ(sub->glintIntensity, 1.0f);
  EXPECT_FLOAT_EQ(sub->glintRoughness, 0.3f);
  static_cast<MatFieldTexture*>(sub->findField("Roughness Map").get())->setTexture(white, true);
  EXPECT_FLOAT_EQ(sub->glintRoughness, 1.0f);
  const char* const names[] = {"Glint Map",     "Channel",           "Glint Intensity", "Glint Density",
                               "Glint Scale",   "Roughness Map",     "Channel;roughness", "Glint Roughness",
                               "Invert;roughness", "Use Microsurface"};
  // A fatal check, because the loop below indexes ten fields. The suffix after the semicolon tells
  // apart fields that would otherwise share a label, such as the two channels.
  ASSERT_EQ(sub->fieldCount(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(sub->fieldAt(i)->getName(), names[i]);
}

}  // namespace
