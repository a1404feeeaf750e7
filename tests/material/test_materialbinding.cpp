// Passes and bindings: which passes a material compiles for a mask, the defines of a pass,
// shader variants by permutation key, and the uniforms the merge and displacement subroutines
// set before a draw, read through the GPU library's parameter observer.
#include <gtest/gtest.h>

#include <cmath>

#include "material/materialanimator.h"
#include "cpr/mat.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "render/shaderpermutation.h"
#include "resource/resource.h"
#include "material/srmerge.h"
#include "materialtestutil.h"
#include "cpr/output.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"

using namespace orvo;

namespace {

// Each test builds its material from a short text like these. A merge subroutine alone is enough
// to compile passes, so kMerge is the plain case, and the other two add one displacement
// subroutine to it.
const char* const kMerge = "@Sub SRMerge = SRMerge\n@End\n";
const char* const kHeight = "@Sub SRDisplacement = SRDisplacementHeight\n@End\n@Sub SRMerge = SRMerge\n@End\n";
const char* const kVector = "@Sub SRDisplacement = SRDisplacementVector\n@End\n@Sub SRMerge = SRMerge\n@End\n";

// Builds the mask by asking for each pass's program, where null means the pass is not compiled.
// The asking is not passive: fetching pass 0 can start a lighting variant, as
// ThePlainFramesLightingVariantStartsWithThePrepass shows. Bit n stands for pass n, so the pass
// count must stay within 32.
uint32_t compiledMask(const MaterialResource& p_material) {
  uint32_t mask = 0;
  for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass)
    if (p_material.passShader(pass)) mask |= 1u << pass;
  return mask;
}

// A draw's surroundings: identity stacks and a 64 x 32 output.
class Binding : public mattest::MaterialTest {
 protected:
  // The sides differ so that a swapped width and height shows up in the expected values, 1/64
  // against 1/32. setMode selects the stack that the next pushMatrix works on, so it comes first
  // for each of the three stacks, and the model stack is left selected for the test body.
  void SetUp() override {
    MaterialTest::SetUp();
    cpr::TextureDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.renderTarget = 1;
    ASSERT_TRUE(target.create(desc, nullptr, 0));
    ASSERT_TRUE(output.createFromTexture(&target, nullptr));
    cpr::Render::setOutput(&output);
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      float identity[16];
      cpr::Mat::identity(identity);
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    options.width = 64;
    options.height = 32;
  }
  // Pops the one matrix SetUp pushed on each stack, so the next test starts from the same depth.
  // The output is a member of the fixture, so it is unset here, before the fixture's members are
  // destroyed.
  void TearDown() override {
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Render::setOutput(nullptr);
    MaterialTest::TearDown();
  }

  // The parameters one bind of the pass sets.
  mattest::ParameterRecorder bind(MaterialResource& p_material, uint32_t p_pass) {
    // The recorder has to exist before getShaderVariant runs, since the uniforms are set during
    // that call. The check below is an EXPECT because ASSERT macros cannot be used in a function
    // that returns a value.
    mattest::ParameterRecorder recorder;
    EXPECT_TRUE(p_material.getShaderVariant(p_pass, context, nullptr)) << "pass " << p_pass;
    return recorder;
  }

  // The output is made from this texture, so the texture is declared first and is destroyed after
  // it.
  cpr::Texture target;
  cpr::Output output;
  SceneRenderOptions options;
  // Refers to the options above rather than keeping the values they had at construction: tests
  // change causticsQuality and projection later, and the next bind follows. It must stay declared
  // after options.
  SceneRenderContext context{options};
};

// Reads the masks bit by bit: 0x3c37 is passes 0, 1, 2, 4, 5 and 10 to 13. The height displacement
// adds 7 and 9 (0x3eb7), while the vector displacement adds only 9 (0x3e37).
TEST_F(Binding, PassesFollowMasksAndSubroutines) {
  auto merge = material(kMerge);
  EXPECT_EQ(compiledMask(*merge), 0x3c37u);
  EXPECT_EQ(compiledMask(*material(kHeight)), 0x3eb7u);
  EXPECT_EQ(compiledMask(*material(kVector)), 0x3e37u);
  // 64 is bit 6, so the mask grows from 0x3c37 to 0x3c77. The argument adds to the passes the
  // material compiles by itself and does not replace them, which is why 0 on the next call brings
  // back the first mask.
  merge->compileShaders(64, false);
  EXPECT_EQ(compiledMask(*merge), 0x3c77u);
  merge->compileShaders(0, false);
  EXPECT_EQ(compiledMask(*merge), 0x3c37u) << "every call rebuilds every pass";

  // Pass defines: the merge group first, then the pass define; the ray-tracing passes get the
  // tracer's defines and compile the fragment sources into their compute stage.
  ShaderDefines light = merge->gatherPassDefines(3);
  // Pass 3 is not in this material's mask, yet its defines can be gathered: gathering does not
  // depend on the pass being compiled.
  ASSERT_EQ(light.groups.size(), 1u);
  EXPECT_EQ(light.groups[0].name, "merge/lightMerge");
  ASSERT_EQ(light.defines.size(), 1u);
  EXPECT_EQ(light.defines[0].name, "MATERIAL_PASS_LIGHT");
  ShaderDefines trace = merge->gatherPassDefines(11);
  ASSERT_EQ(trace.groups.size(), 2u);
  EXPECT_EQ(trace.groups[1].name, "surface/normalAdjust");
  EXPECT_EQ(trace.defines.back().name, "ORVO_RAYTRACING");
  EXPECT_EQ(trace.defines.front().name, "MATERIAL_PASS_RT_PRIMARYHIT_RASTER");
  // Pass 11 is rasterised and has a vertex file, so its fragment groups stay out of the compute
  // stage. Pass 10 is the one that needs them there.
  EXPECT_FALSE(trace.fragmentGroupsForCompute);
  EXPECT_TRUE(merge->gatherPassDefines(10).fragmentGroupsForCompute);
  ShaderDefines deform = material(kHeight)->gatherPassDefines(9);
  ASSERT_EQ(deform.groups.size(), 1u);
  EXPECT_EQ(deform.groups[0].name, "displacement/height");
  ASSERT_EQ(deform.defines.size(), 1u) << "pass 9 gets only its define from the merge";
  std::string files[SHADER_STAGE_COUNT];
  MaterialResource::passFiles(11, trace, files);
  EXPECT_EQ(files[0], "data/shader/mat/mat.vert");
  EXPECT_EQ(files[4], "data/shader/mat/mat.comp");
  ShaderDefines paintCompute;
  // This define alone turns pass 7 into a compute program, which has no vertex stage. The array
  // still holds the names from pass 11, so the empty files[0] below also shows that passFiles
  // clears an entry it does not use.
  paintCompute.addDefine({"LAYER_COMPUTE", "", ""});
  MaterialResource::passFiles(7, paintCompute, files);
  EXPECT_EQ(files[5], "data/shader/mat/matpaint.frag");
  EXPECT_TRUE(files[0].empty());
  // The same number as the rows of the table that ggxSamples returns, checked in
  // MergeComponentViewAndTracing. The shader's count and the uploaded array have to agree.
  EXPECT_EQ(merge->gatherPassDefines(13).groups[2].defines.back().value, "34");
}

// Asks for bits 0 to 14 at once, so that passes outside the default mask are compiled too. isReady
// is read only after waiting for each program, which keeps the result independent of how long
// compiling takes.
TEST_F(Binding, EveryPassOfTheMaterialsCompiles) {
  for (const char* text : {kHeight, kVector}) {
    auto m = material(text);
    m->compileShaders(0x7fff, false);
    for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass) {
      ShaderResource* shader = m->passShader(pass);
      ASSERT_TRUE(shader);
      EXPECT_TRUE(shader->waitForShader()) << "pass " << pass;
    }
    EXPECT_TRUE(m->isReady());
    EXPECT_NE(m->firstPassShader(), nullptr);
  }
}

// A permutation with a fixed key that counts how often its defines are asked for, which tells a
// newly built variant from a reused one. Since a known key skips addDefines, permutations with
// different defines need different keys.
class CountingPermutation : public ShaderPermutation {
 public:
  void addDefines(ShaderDefines& r_defines) const override {
    ++added;
    r_defines.addDefine({"TEST_PERMUTATION", "1", ""});
  }
  uint64_t getKey() const override { return 42; }
  // Mutable because addDefines is const in the base class and still has to count.
  mutable int added = 0;
};

// The first request builds the variant for key 42 and the second finds it, so the defines are
// gathered once. Variants are counted per pass, and compileShaders drops them even when the mask
// it is given asks for nothing extra.
TEST_F(Binding, VariantsAreKeptByKeyUntilTheNextCompile) {
  auto m = material(kMerge);
  CountingPermutation permutation;
  EXPECT_TRUE(m->getShaderVariant(4, context, &permutation));
  EXPECT_TRUE(m->getShaderVariant(4, context, &permutation));
  EXPECT_EQ(permutation.added, 1);
  EXPECT_EQ(m->variantCount(4), 1u);
  // A variant is used even for a pass the material does not compile.
  EXPECT_TRUE(m->getShaderVariant(3, context, &permutation));
  // Without a permutation the pass's own program is needed, and pass 3 is not in the mask of a
  // material with only a merge, so the same pass that just worked with a variant now fails.
  EXPECT_FALSE(m->getShaderVariant(3, context, nullptr));
  m->compileShaders(0, false);
  EXPECT_EQ(m->variantCount(4), 0u);
}

// Lit meshes draw through the lighting pass's permutations, so the compile started ahead of a
// plain frame (no occlusion, no shadow-mask lights) is that frame's variant, and the pass's own
// program, which no lit draw uses, is not compiled.
TEST_F(Binding, ThePlainFramesLightingVariantStartsWithThePrepass) {
  std::string files[SHADER_STAGE_COUNT];
  // Mask 0x9 asks for passes 0 and 3. The variant has to start on both routes: through
  // startCompiling, or through the first fetch of the prepass program.
  for (bool early : {false, true}) {
    auto m = material(kHeight);
    m->compileShaders(0x9, false);
    if (early)
      m->startCompiling();
    else
      ASSERT_TRUE(m->passShader(0));
    EXPECT_EQ(m->variantCount(3), 1u) << early;
    // Built from a context with no shadow-mask lights, so its key has to equal that of the variant
    // already started. If the two keys differed, the request below would leave two variants
    // instead of one.
    const SPLighting plainFrame(false, context);
    EXPECT_TRUE(m->getShaderVariant(3, context, &plainFrame));
    EXPECT_EQ(m->variantCount(3), 1u) << "the variant drawn is the one started, " << early;
    const ShaderDefines own = m->gatherPassDefines(3);
    MaterialResource::passFiles(3, own, files);
    // The key is made from the files and defines that pass 3 would use without a permutation, so
    // finding nothing under it means that program was never requested.
    EXPECT_EQ(findResource(shaderResourceKey(files, own).c_str()), nullptr) << early;
  }
  // A lit draw of a frame with shadow-mask lights starts the prepass beside its own variant, and
  // the prepass then adds no plain-frame variant.
  auto m = material(kHeight);
  m->compileShaders(0x9, false);
  // Set before the permutation is constructed, which takes the context as its argument. The order
  // of the two requests below matters as well: fetching pass 0 on a fresh material starts the
  // plain-frame variant, as the loop above shows, so the lit draw has to come first.
  context.shadowMaskLightCount = 1;
  const SPLighting masked(false, context);
  EXPECT_TRUE(m->getShaderVariant(3, context, &masked));
  EXPECT_TRUE(m->passShader(0));
  EXPECT_EQ(m->variantCount(3), 1u);
  context.shadowMaskLightCount = 0;
}

TEST_F(Binding, MergeTexCoordsAndSampler) {
  auto m = material(kMerge);
  auto fresh = bind(*m, 0);
  EXPECT_EQ(fresh.values("uTexCoordScaleBias"), (std::vector<float>{1, 1, 0, 0}));
  // The settings' sampler is the normal map's; a material of no maps reads them plainly.
  auto* sampler = static_cast<const cpr::Sampler*>(fresh.entries.at("sMaterialNormalSampler").object);
  ASSERT_TRUE(sampler);
  EXPECT_EQ(sampler->getDesc().anisotropy, 4);
  EXPECT_EQ(sampler->getDesc().wrap[1], cpr::WRAP_REPEAT);
  EXPECT_EQ(sampler->getDesc().magnifyFilter, cpr::FILTER_LINEAR);
  auto* plain = static_cast<const cpr::Sampler*>(fresh.entries.at("sMaterialSampler").object);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->getDesc().anisotropy, 1);
  EXPECT_EQ(plain->getDesc().wrap[1], cpr::WRAP_REPEAT);
  EXPECT_EQ(plain->getDesc().mipFilter, cpr::FILTER_LINEAR);
  EXPECT_EQ(fresh.values("uScreenTexCoordScaleBias"), (std::vector<float>{1.0f / 64, 1.0f / 32, 0, 0}));
  // sMaterialSampler is the last parameter the merge sets in this pass, and the order is part of
  // what is checked.
  EXPECT_EQ(fresh.order.back(), "sMaterialSampler");

  auto merge = m->getSubroutine(15);
  // Tiling multiplies the per-axis tile but not the offset: U is 4 * 2 = 8, V is 4 * 1 = 4 with
  // Tile V left at its default, and the V offset stays 0.5.
  merge->setFloatField("Texture Tiling", 4);
  merge->setFloatField("Tile U", 2);
  merge->setFloatField("Offset V", 0.5f);
  merge->setBoolField("Filter", false);
  m->compileShaders(1u << 7, false);  // the paint pass, which also uploads the scale as its own
  auto tiled = bind(*m, 7);
  EXPECT_EQ(tiled.values("uTexCoordScaleBias"), (std::vector<float>{8, 4, 0, 0.5f}));
  EXPECT_EQ(tiled.values("uMaterialScaleBias"), (std::vector<float>{8, 4, 0, 0.5f}));
  sampler = static_cast<const cpr::Sampler*>(tiled.entries.at("sMaterialSampler").object);
  // Turning Filter off switches both filters to point and also drops the anisotropy to 1, whatever
  // Aniso says.
  EXPECT_EQ(sampler->getDesc().magnifyFilter, cpr::FILTER_POINT);
  EXPECT_EQ(sampler->getDesc().mipFilter, cpr::FILTER_POINT);
  EXPECT_EQ(sampler->getDesc().anisotropy, 1);
  merge->setBoolField("Filter", true);
  merge->setEnumField("Aniso", 4);
  merge->setEnumField("Wrap", 7);  // any other value repeats
  // Called only for its effect, since binding is what brings the sampler up to date with the
  // fields. The result is then read through sampler(), because sMaterialSampler of a material
  // without maps would report an anisotropy of 1. Enum value 4 gives 16.
  bind(*m, 0);
  EXPECT_EQ(static_cast<SRMerge&>(*merge).sampler().getDesc().anisotropy, 16);
  EXPECT_EQ(static_cast<SRMerge&>(*merge).sampler().getDesc().wrap[2], cpr::WRAP_REPEAT);
}

// sMaterialSampler drops its anisotropy only while every map read through it is a built-in
// texture of 0 and 1 texels (white, black), which every filter reads exactly; a texture of the
// user's in any of those maps, or a subroutine whose maps are not known to be flat, keeps it.
// The normal map always reads through sMaterialNormalSampler with the settings' anisotropy.
TEST_F(Binding, BuiltInFlatMapsReadWithoutAnisotropy) {
  const std::string kDefault =
      "@Sub SRSurface = SRSurfaceNormalMap\n@End\n@Sub SRAlbedo = SRAlbedoMap\n@End\n"
      "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n@Sub SRReflection = SRReflectionGGX\n@End\n"
      "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n"
      "@Sub SRReflectivity = SRReflectivityMetalnessMap\n@End\n@Sub SRMerge = SRMerge\n@End\n";
  const std::string kRoughness = "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n@Sub SRMerge = SRMerge\n@End\n";
  const std::string kDetail = "@Sub SRSurface = SRSurfaceDetailNormalMap\n@End\n@Sub SRMerge = SRMerge\n@End\n";
  const std::string kAdvanced =
      "@Sub SRReflectivity = SRReflectivityMetalnessAdvanced\n@End\n@Sub SRMerge = SRMerge\n@End\n";
  const std::string kOcclusion = "@Sub SROcclusion = SROcclusionMap\n@End\n@Sub SRMerge = SRMerge\n@End\n";
  // One row per situation: a material text, optionally one map to fill with the gray texture, and
  // the anisotropy that sMaterialSampler must then have.
  struct Case {
    const std::string* text;
    const char* className;  // the subroutine given a texture, or null
    const char* field;
    int anisotropy;  // of sMaterialSampler
  };
  // The normal map row expects 1 although a texture is set, because that map is read through the
  // other sampler. The last three rows expect 4 with nothing set: the detail normal, advanced
  // metalness and occlusion subroutines are not known to be flat.
  const Case cases[] = {
      {&kDefault, nullptr, nullptr, 1},
      {&kDefault, "SRAlbedoMap", "Albedo Map", 4},
      {&kDefault, "SRMicrosurfaceGlossMap", "Gloss Map", 4},
      {&kDefault, "SRReflectivityMetalnessMap", "Metalness Map", 4},
      {&kDefault, "SRSurfaceNormalMap", "Normal Map", 1},
      {&kRoughness, nullptr, nullptr, 1},
      {&kRoughness, "SRMicrosurfaceRoughnessMap", "Roughness Map", 4},
      {&kDetail, nullptr, nullptr, 4},
      {&kAdvanced, nullptr, nullptr, 4},
      {&kOcclusion, nullptr, nullptr, 4},
  };
  // A texture of one value everywhere, but not a built-in default: still read anisotropically.
  SmartReference<TextureResource> gray = getTextureResource("data/texture/gray.tga", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(gray);
  for (const Case& c : cases) {
    bool read = false;
    auto m = material(*c.text, &read);
    ASSERT_TRUE(read);
    if (c.className) {
      // Stays false when no slot holds the class or the field name is refused. Without the check
      // below, a misspelt field in the normal map row would pass unnoticed, since that row expects
      // the same 1 as a material with no map set.
      bool set = false;
      for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot)
        if (auto sub = m->getSubroutine(slot); sub && sub->getClassName() == c.className)
          set = sub->setTextureField(c.field, gray);
      ASSERT_TRUE(set) << c.className;
    }
    for (uint32_t pass : {0u, 3u}) {  // the prepass and the lit pass
      // Not every text compiles the lit pass, and bind would report a failure for a pass the
      // material lacks.
      if (!m->hasPass(pass)) continue;
      auto bound = bind(*m, pass);
      // Checked first so that a missing sampler fails with a clear message instead of in the
      // entries.at calls below.
      ASSERT_TRUE(bound.has("sMaterialSampler") && bound.has("sMaterialNormalSampler"));
      auto* sampler = static_cast<const cpr::Sampler*>(bound.entries.at("sMaterialSampler").object);
      auto* normal = static_cast<const cpr::Sampler*>(bound.entries.at("sMaterialNormalSampler").object);
      EXPECT_EQ(sampler->getDesc().anisotropy, c.anisotropy)
          << c.text->substr(0, 40) << " with a map in " << (c.className ? c.className : "none") << ", pass " << pass;
      EXPECT_EQ(normal->getDesc().anisotropy, 4);
    }
  }
}

TEST_F(Binding, MergeComponentViewAndTracing) {
  auto m = material(kMerge);
  const auto& table = static_cast<SRMerge&>(*m->getSubroutine(15)).ggxSamples();
  // 34 samples of three floats each. Sample i starts with sqrt(i / 34), so the first is 0 and the
  // second sqrt(1/34). The next float is the cosine of the sample's angle: 1 at angle 0, then
  // about -1, as 32768 / 65535 is just over half a turn.
  ASSERT_EQ(table.size(), 3u * 34u);
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_EQ(table[1], 1.0f);
  EXPECT_FLOAT_EQ(table[3], std::sqrt(1.0f / 34.0f));
  EXPECT_FLOAT_EQ(table[4], float(std::cos(2.0 * M_PI * 32768.0 / 65535.0)));
  auto component = bind(*m, 13);
  EXPECT_EQ(component.values("uGGXRands").size(), 3u * 34u);
  EXPECT_TRUE(component.has("uComponentMat"));

  // Quality 0, 1 and 2 pick thresholds 0.1, 0.05 and 0. At 3 the uniform is not set at all, which
  // differs from setting it to 0, so the table has three entries and is indexed only below 3.
  for (int32_t regularize : {0, 1, 2, 3}) {
    options.causticsQuality = uint32_t(regularize);
    auto traced = bind(*m, 10);
    static const float kThresholds[] = {0.1f, 0.05f, 0.0f};
    if (regularize < 3)
      EXPECT_EQ(traced.values("uGGXRegularizeThresholdLow")[0], kThresholds[regularize]);
    else
      EXPECT_FALSE(traced.has("uGGXRegularizeThresholdLow"));
    EXPECT_EQ(traced.values("uRTBufferStride")[0], 64.0f * 32.0f);
    EXPECT_EQ(traced.values("uScreenTexCoordScale"), (std::vector<float>{1.0f / 64, 1.0f / 32}));
    // Pass 10 gets the screen scale without a bias and no model matrix, while the rasterised pass
    // 11, bound after the loop, does get the matrix.
    EXPECT_FALSE(traced.has("uScreenTexCoordScaleBias"));
    EXPECT_FALSE(traced.has("uModelViewProjectionMatrix"));
  }
  auto raster = bind(*m, 11);
  EXPECT_TRUE(raster.has("uModelViewProjectionMatrix"));
  EXPECT_TRUE(raster.has("uNormalAdjust"));
}

// With only a merge, the reflection and diffusion slots are empty and both flags are 0. The view
// is identity, so the camera sits at the origin as a point with w = 1. With projection set to 1
// the uniform becomes a direction instead, (0, 0, 1) with w = 0.
TEST_F(Binding, PrepassFlagsFollowTheSlots) {
  auto m = material(kMerge);
  auto prepass = bind(*m, 0);
  EXPECT_EQ(prepass.values("uPrepassHasReflection")[0], 0.0f);
  EXPECT_EQ(prepass.values("uPrepassHasDiffusion")[0], 0.0f);
  EXPECT_EQ(prepass.values("uLightSpaceCameraPosition"), (std::vector<float>{0, 0, 0, 1}));
  options.projection = 1;
  EXPECT_EQ(bind(*m, 0).values("uLightSpaceCameraPosition"), (std::vector<float>{0, 0, 1, 0}));
}

TEST_F(Binding, DisplacementScaleAndBias) {
  // A 2 x 10 x 4 box: relative scale multiplies by 10; no map means no bias.
  context.bounds[3] = 2;
  context.bounds[4] = 10;
  context.bounds[5] = 4;
  auto height = material(kHeight);
  auto deform = bind(*height, 9);
  // The default scale of 0.05 times the longest side of the box, 10, gives 0.5.
  EXPECT_FLOAT_EQ(deform.values("uDisplacementScaleBias")[0], 0.05f * 10);
  EXPECT_EQ(deform.values("uDisplacementScaleBias")[1], 0.0f);
  // Comparing with 0.0f also accepts -0.0f, so the sign is checked separately. A bias computed as
  // minus scale times centre could otherwise come out as negative zero.
  EXPECT_FALSE(std::signbit(deform.values("uDisplacementScaleBias")[1]));
  EXPECT_EQ(deform.values("uDisplacementSwizzle"), (std::vector<float>{1, 0, 0, 0}));
  EXPECT_TRUE(bind(*height, 7).has("uDisplacementScaleBias"));
  // The displacement uniforms go only to passes that displace. The height map does so in passes 7
  // and 9, and the prepass gets nothing.
  EXPECT_FALSE(bind(*height, 0).has("uDisplacementScaleBias"));

  // With a map the centre biases: gray map, channel A, scale 0.5, centre 0.25, absolute scale.
  auto sub = height->getSubroutine(0);
  sub->setTextureField("Displacement Map", getTextureResource("data/texture/gray.tga", cpr::TextureDesc(), 0, true));
  sub->setBoolField("Relative Scale", false);
  sub->setFloatField("Scale", 0.5f);
  sub->setFloatField("Scale Center", 0.25f);
  sub->setEnumField("Channel", 3);
  auto mapped = bind(*height, 9);
  // The bias is minus scale times centre, -0.5 * 0.25 = -0.125, so a texel equal to the centre
  // leaves the surface in place. Being absolute, the scale ignores the box. Channel 3 selects the
  // fourth component of the swizzle.
  EXPECT_EQ(mapped.values("uDisplacementScaleBias"), (std::vector<float>{0.5f, -0.125f}));
  EXPECT_EQ(mapped.values("uDisplacementSwizzle"), (std::vector<float>{0, 0, 0, 1}));

  auto vector = material(kVector);
  auto v = vector->getSubroutine(0);
  v->setBoolField("Flip Y", true);
  v->setBoolField("Tangent Space", true);
  v->setBoolField("Relative Scale", true);
  auto flipped = bind(*vector, 9);
  // The box still measures 10 on its longest side, so each axis scales by 10, and Flip Y negates
  // only the middle one.
  EXPECT_EQ(flipped.values("uDisplacementScale"), (std::vector<float>{10, -10, 10}));
  EXPECT_EQ(flipped.values("uDisplacementBias"), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(flipped.values("uDisplacementTangentSpace")[0], 1.0f);
  // Pass 7 is not in the vector material's own mask (0x3e37), so it has to be asked for before it
  // can be bound.
  vector->compileShaders(1u << 7, false);
  EXPECT_FALSE(bind(*vector, 7).has("uDisplacementScale")) << "the vector map binds in pass 9 only";
}

TEST_F(Binding, MaterialQueriesOfAnEmptyMaterial) {
  auto empty = makeReference<MaterialResource>();
  ASSERT_TRUE(empty->getAnimator());
  EXPECT_EQ(empty->getAnimator()->getMaterial(), empty.get());
  // A new animator starts at -1, which no playback time from 0 upwards can equal.
  EXPECT_EQ(empty->getAnimator()->lastTime, -1.0f);
  uint32_t width = 1, height = 1;
  EXPECT_FALSE(empty->getMaxTextureSize(width, height));
  // Slots run from 0 to 15. An index just outside either end gives null rather than reading past
  // the slots.
  EXPECT_FALSE(empty->getSubroutine(-1));
  EXPECT_FALSE(empty->getSubroutine(16));
  // Starts as true so that the check proves setSubroutine writes false itself: putting None into a
  // slot that is already empty changes nothing.
  bool changed = true;
  empty->setSubroutine("None", 3, changed, true);
  EXPECT_FALSE(changed);
  empty->setSubroutine("Merge", 15, changed, true);
  EXPECT_TRUE(changed);
  // No compileShaders call is needed here, as the passes are already up to date after
  // setSubroutine. Taking the merge out again leaves no pass at all.
  EXPECT_EQ(compiledMask(*empty), 0x3c37u);
  empty->setSubroutine("None", 15, changed, true);
  EXPECT_TRUE(changed);
  EXPECT_EQ(compiledMask(*empty), 0u);
  // The flag is still true from the call before, so an out-of-range slot has to reset it as well
  // as being ignored.
  empty->setSubroutine("Merge", 99, changed, true);
  EXPECT_FALSE(changed);
}

}  // namespace
