// The default-material subroutines: fields and defaults, groups per pass, clear-coat names,
// the uniforms each binds (read through the GPU library's parameter observer), the legacy
// names of older material texts and the reactions to textures put into a field's box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cpr/mat.h"
#include "core/preferences.h"
#include "render/scenerendercontext.h"
#include "material/srcommon.h"
#include "material/srdiffusion.h"
#include "material/srreflection.h"
#include "material/subroutineslots.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

// Seven slots filled with one field line between them, so any other value in the written text,
// such as Roughness = 0.3, comes from a field's default.
const char* const kDefault =
    "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";

// Closes a text with the merge section, so that a case spells out just the slots it is about.
std::string withMerge(const std::string& p_sections) { return p_sections + "@Sub SRMerge = SRMerge\n@End\n"; }

// The field lines go in front of @End untouched: each must bring its own newline, or @End would
// run on behind the last value.
std::string section(const char* p_slot, const char* p_class, const std::string& p_lines = "") {
  return std::string("@Sub ") + p_slot + " = " + p_class + "\n" + p_lines + "@End\n";
}

// The ASSERTs in here leave just this helper, and the calling test goes on. The size check has to
// come before the loop, which indexes p_expected by the recorded count. The tolerance is absolute.
void expectValues(const mattest::ParameterRecorder& p_recorder, const std::string& p_name,
                  const std::vector<float>& p_expected, float p_tolerance = 1e-6f) {
  ASSERT_TRUE(p_recorder.has(p_name)) << p_name;
  const std::vector<float>& values = p_recorder.values(p_name);
  ASSERT_EQ(values.size(), p_expected.size()) << p_name;
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], p_expected[i], p_tolerance) << p_name << "[" << i << "]";
}

class DefaultSubroutines : public mattest::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    // Preferences outlive a single test and feed field defaults, so they are reset here and again
    // in TearDown.
    preferences().reset();
    // Puts a known identity on each of the three matrix stacks for bindings that read them. The
    // selected mode is global too, hence the return to MODEL after the loop.
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      float identity[16];
      cpr::Mat::identity(identity);
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
  }
  void TearDown() override {
    // One pop per stack for the one push in SetUp; a test that pushes more must pop its own
    // matrices first.
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    // Without this the tangent handedness set by one test would change the Flip Y default in the
    // tests after it.
    preferences().reset();
    MaterialTest::TearDown();
  }

  // The parameters the slot's subroutine sets for the pass.
  mattest::ParameterRecorder bind(MaterialResource& p_material, int32_t p_slot, uint32_t p_pass) {
    // The recorder has to exist before bindUniforms runs, because it collects parameters while
    // they are being set.
    mattest::ParameterRecorder recorder;
    SmartReference<MaterialSubroutine> subroutine = p_material.getSubroutine(p_slot);
    EXPECT_TRUE(subroutine) << "slot " << p_slot;
    // For an empty slot the recorder comes back empty after the failed EXPECT, so the caller's
    // checks fail by name instead of going through a null reference.
    if (subroutine) subroutine->bindUniforms(p_pass, context);
    return recorder;
  }

  // Must stay declared ahead of context, which is built from it. Tests change options later and
  // expect the next bind through context to see the change.
  SceneRenderOptions options;
  SceneRenderContext context{options};
};

TEST_F(DefaultSubroutines, DefaultMaterialReadsWritesAndCompiles) {
  bool read = false;
  auto m = material(kDefault, &read);
  ASSERT_TRUE(read);
  // The slot numbers used throughout: 1 surface, 2 albedo, 3 diffusion, 5 reflection, 6
  // microsurface, 7 reflectivity, 15 merge. The clear-coat versions of reflection, microsurface
  // and reflectivity are 8, 9 and 10.
  for (int32_t slot : {1, 2, 3, 5, 6, 7, 15}) EXPECT_TRUE(m->getSubroutine(slot)) << slot;
  const std::string text = m->toString();
  EXPECT_NE(text.find("Roughness = 0.3"), std::string::npos) << text;
  // The newline in the search string pins the value to exactly 0; without it 0.04 would match as
  // well.
  EXPECT_NE(text.find("Metalness = 0\n"), std::string::npos) << text;
  // Reading the written text and writing it again must give the same text, so saving a loaded
  // material does not alter it.
  EXPECT_EQ(material(text)->toString(), text);
  m->compileShaders(0, false);
  for (uint32_t pass : {0u, 3u, 5u, 10u, 11u, 12u, 13u}) {
    ShaderResource* shader = m->passShader(pass);
    ASSERT_TRUE(shader) << pass;
    EXPECT_TRUE(shader->waitForShader()) << "pass " << pass;
  }
}

TEST_F(DefaultSubroutines, EveryClassCompilesInEverySlotOfferingIt) {
  for (int32_t slot : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
    // A slot may offer fewer classes than the table has room for, or name one that is not built;
    // both are passed over. New classes are covered as soon as the slot table lists them.
    for (uint32_t choice = 0; choice < SUBROUTINE_CHOICES_PER_SLOT; ++choice) {
      const char* className = slotChoiceClass(slot, choice);
      if (!className || !isSubroutineClassBuilt(className)) continue;
      auto m = material(withMerge(section(slotIdentifier(slot), className)));
      // An ASSERT inside these loops ends the whole test, so after the first missing subroutine or
      // shader the remaining classes are not tried.
      ASSERT_TRUE(m->getSubroutine(slot)) << className;
      m->compileShaders(0x7fff, false);
      for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass) {
        ShaderResource* shader = m->passShader(pass);
        ASSERT_TRUE(shader) << className << " pass " << pass;
        EXPECT_TRUE(shader->waitForShader()) << className << " in slot " << slot << " pass " << pass;
      }
    }
  }
}

// The clear coat uses the same classes as the base layer. Both layers can end up in one program,
// so functions and uniforms of the coat carry the suffix Secondary to keep them from clashing.
TEST_F(DefaultSubroutines, ClearcoatCopiesRenameGroupsAndUniforms) {
  auto coat = material(withMerge(section("SRClearcoatReflection", "SRReflectionGGX") +
                                 section("SRClearcoatMicrosurface", "SRMicrosurfaceGlossMap") +
                                 section("SRClearcoatReflectivity", "SRReflectivityIOR")));
  ShaderDefines light = coat->gatherPassDefines(3);
  bool secondarySet = false, ggxRenamed = false;
  for (const ShaderDefine& define : light.defines) secondarySet |= define.name == "REFLECTION_SECONDARY";
  // The renaming is done by the preprocessor: a group carries a define whose name is the plain
  // function and whose value is the suffixed one, so the same source can be compiled twice.
  for (const ShaderDefineGroup& group : light.groups)
    for (const ShaderDefine& define : group.defines)
      ggxRenamed |= define.name == "ReflectionGGXEnv" && define.value == "ReflectionGGXEnvSecondary";
  EXPECT_TRUE(secondarySet);
  EXPECT_TRUE(ggxRenamed);

  mattest::ParameterRecorder ggx = bind(*coat, 8, 3);
  // Not everything is renamed: the cube map keeps its plain name in the clear-coat slot, and so
  // does tFresnelGGX in pass 10.
  EXPECT_TRUE(ggx.has("tReflectionCubeMap"));
  for (const char* name : {"uReflectionBrightnessSecondary", "uGGXDitherSecondary", "uGGXRandsSecondary"})
    EXPECT_TRUE(ggx.has(name)) << name;
  // The plain name must be absent, or the coat's bind would overwrite the base layer's sample
  // table.
  EXPECT_FALSE(ggx.has("uGGXRands"));
  EXPECT_TRUE(bind(*coat, 8, 10).has("tFresnelGGX"));
  mattest::ParameterRecorder gloss = bind(*coat, 9, 3);
  // The gloss default 0.7 becomes scale 0.7 and bias 0, so a texel of 1 gives 0.7.
  expectValues(gloss, "uGlossScaleBiasSecondary", {0.7f, 0.0f});
  mattest::ParameterRecorder ior = bind(*coat, 10, 3);
  EXPECT_EQ(coat->getSubroutine(10)->fieldCount(), 3u);
  EXPECT_TRUE(ior.has("uReflectivityIORSecondary"));
  EXPECT_FALSE(ior.has("tMetalnessMap"));
}

TEST_F(DefaultSubroutines, SurfaceScaleBiasParamsAndHandedness) {
  auto m = material(withMerge(section("SRSurface", "SRSurfaceNormalMap", "Flip Y = 1\n")));
  mattest::ParameterRecorder r = bind(*m, 1, 3);
  // A texel t decodes as scale * t + bias. With Flip Y the green channel runs backwards: t = 0
  // gives 1, t = 0.5 gives 0, t = 1 gives -1.
  expectValues(r, "uNormalMapScale", {2, -2, 2});
  expectValues(r, "uNormalMapBias", {-1, 1, -1});
  expectValues(r, "uNormalMapObjectSpace", {0});
  EXPECT_EQ(context.normalAdjust, 1.0f) << "no map loaded: the normals are not adjusted";
  struct Case {
    int32_t method, flag;
    std::vector<float> params;
  };
  // Method 1 depends on the flag: 0 sets the third parameter and 3 clears it. Method -1 gives the
  // same as method 1 with flag 0, and method 2 the same as method 0.
  for (const Case& c : {Case{0, 0, {1, 1, 0}}, Case{1, 0, {0, 0, 1}}, Case{1, 3, {0, 0, 0}}, Case{3, 0, {1, 0, 0}},
                        Case{-1, 0, {0, 0, 1}}, Case{2, 0, {1, 1, 0}}}) {
    // One material is bound again after each change, so the parameters must be worked out from the
    // context at bind time and not kept from an earlier bind.
    context.tangentMethod = c.method;
    context.tangentFlag = c.flag;
    expectValues(bind(*m, 1, 3), "uNormalMapParams", c.params);
  }
  // Pass 9 gets the detail group but no normal-map group.
  auto detail = material(withMerge(section("SRSurface", "SRSurfaceDetailNormalMap")));
  ShaderDefines deform = detail->gatherPassDefines(9);
  ASSERT_FALSE(deform.groups.empty());
  bool normalMap = false, detailMap = false;
  for (const ShaderDefineGroup& group : deform.groups) {
    normalMap |= group.name == "surface/normalMap";
    detailMap |= group.name == "surface/detailNormalMap";
  }
  EXPECT_TRUE(detailMap);
  EXPECT_FALSE(normalMap);
  // A parallax map without a height map reads the alpha of the (flat) normal map.
  auto parallax = material(withMerge(section("SRSurface", "SRSurfaceParallaxMap")));
  expectValues(bind(*parallax, 1, 3), "uParallaxDepthOffset", {0.03f, 0.5f});

  // Set before the material is read, because the handedness supplies the default of the Flip Y
  // fields; the text below has no such line.
  preferences().defaultTangentHandedness = 1;
  auto left = material(withMerge(section("SRSurface", "SRSurfaceDetailNormalMap")));
  bool flipY = false, detailFlipY = false;
  ASSERT_TRUE(left->getSubroutine(1)->getBoolField("Flip Y", flipY));
  // Two fields share the name Flip Y; the part after the semicolon tells the detail map's field
  // from the first one.
  ASSERT_TRUE(left->getSubroutine(1)->getBoolField("Flip Y;detail", detailFlipY));
  EXPECT_TRUE(flipY);
  EXPECT_TRUE(detailFlipY);
  EXPECT_NE(left->toString().find("Flip Y = 1"), std::string::npos);
}

TEST_F(DefaultSubroutines, MicrosurfaceScaleAndBias) {
  struct Case {
    std::string cls, lines, name;
    std::vector<float> expected;
  };
  // Each pair is scale and bias. Roughness 0.3 gives 1 - 0.3t, so a white texel yields gloss 0.7.
  // Gloss 1.5 is clamped to 1 before the inversion. A maximum below the minimum collapses the
  // range to the minimum: 0.2 and 0.5 give scale 0, bias 0.5. Mode 1 runs from maximum to minimum,
  // so 0.1 to 0.9 becomes 0.9 - 0.8t. A channel number turns into a mask with a single 1.
  const Case cases[] = {
      {"SRMicrosurfaceRoughnessMap", "", "uGlossScaleBias", {-0.3f, 1.0f}},
      {"SRMicrosurfaceRoughnessMap", "Invert;roughness = 1\n", "uGlossScaleBias", {0.3f, 0.0f}},
      {"SRMicrosurfaceGlossMap", "Gloss = 1.5\nInvert = 1\n", "uGlossScaleBias", {-1.0f, 1.0f}},
      {"SRMicrosurfaceAdvancedMap", "Maximum = 0.2\nMinimum = 0.5\n", "uMicrosurfaceScaleBias", {0.0f, 0.5f}},
      {"SRMicrosurfaceAdvancedMap", "Mode = 1\nMaximum = 0.2\nMinimum = 0.5\n", "uMicrosurfaceScaleBias", {0.0f, 0.5f}},
      {"SRMicrosurfaceAdvancedMap", "Mode = 1\nMaximum = 0.9\nMinimum = 0.1\n", "uMicrosurfaceScaleBias",
       {-0.8f, 0.9f}},
      {"SRMicrosurfaceAdvancedMap", "Channel = 2\n", "uMicrosurfaceSwizzle", {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    auto m = material(withMerge(section("SRMicrosurface", c.cls.c_str(), c.lines)));
    SCOPED_TRACE(c.cls + " " + c.lines);
    expectValues(bind(*m, 6, 3), c.name, c.expected);
  }
  auto advanced = material(withMerge(section("SRMicrosurface", "SRMicrosurfaceAdvancedMap", "Horizon Smoothing = 0.4\n")));
  expectValues(bind(*advanced, 6, 3), "uMicrosurfaceHorizonSmooth", {0.4f});
  // Pass 6 gets an explicit 0 in spite of the field's 0.4; the uniform is still set, not left out.
  expectValues(bind(*advanced, 6, 6), "uMicrosurfaceHorizonSmooth", {0.0f});
}

TEST_F(DefaultSubroutines, AlbedoAndDiffusion) {
  auto vertex = material(withMerge(section("SRAlbedo", "SRAlbedoVertex")));
  mattest::ParameterRecorder r = bind(*vertex, 2, 3);
  expectValues(r, "uAlbedoVertexColor", {1, 0, 1});
  expectValues(r, "uAlbedoMapGrayscale", {0});
  // Pass 9 needs the vertex colours but no albedo texture, so the map must not be bound there.
  mattest::ParameterRecorder deform = bind(*vertex, 2, 9);
  EXPECT_FALSE(deform.has("tAlbedoMap"));
  EXPECT_TRUE(deform.has("uAlbedoVertexMeshColors"));

  auto fiber = material(withMerge(section("SRDiffusion", "SRDiffusionMicrofiber", "Sheen Color = 0.5 0.25 1\n")));
  // 0x1c88 has bits 3, 7, 10, 11 and 12 set.
  EXPECT_EQ(fiber->getSubroutine(3)->enabledPasses(), 0x1c88);
  ShaderDefines light = fiber->gatherPassDefines(3);
  bool samples = false;
  // Define values are text, hence the comparison with "32". The same count is the divisor in the
  // sample table below.
  for (const ShaderDefine& define : light.defines) samples |= define.name == "SHEEN_IMPORTANCE_SAMPLES" && define.value == "32";
  EXPECT_TRUE(samples);
  expectValues(bind(*fiber, 3, 3), "uSheenColor", {0.5f, 0.25f, 1.0f, 0.5f});
  // Options stay changed for the rest of the test. Switching albedo off for the view mode in use
  // blackens the sheen colour but leaves the fourth component at 0.5.
  options.viewMode = 20;
  options.componentView.flagsOf(20)->albedo = false;
  expectValues(bind(*fiber, 3, 3), "uSheenColor", {0, 0, 0, 0.5f});
  // The cast holds because the text above puts exactly this class into slot 3. The table belongs
  // to the subroutine, so the reference is good while the material is alive.
  const auto& table = static_cast<SRDiffusionMicrofiber&>(*fiber->getSubroutine(3)).samples;
  // Angles come from the sample index with its 16 bits reversed: index 1 becomes 32768, and 32768
  // / 65535 is about half a turn, so the cosine is close to -1.
  const float phi = 6.2831855f * 32768.0f / 65535.0f;
  EXPECT_FLOAT_EQ(table[1][0], std::sqrt(1.0f / 32.0f));
  EXPECT_FLOAT_EQ(table[1][2], std::cos(phi));
  EXPECT_FLOAT_EQ(table[0][1], 1.0f);

  auto catcher = material(withMerge(section("SRDiffusion", "SRDiffusionShadowCatcher", "Sky Shadow = 0\n")));
  EXPECT_TRUE(catcher->gatherPassDefines(12).groups.size() < catcher->gatherPassDefines(11).groups.size());
  // A value that differs from the expected 0, so the check passes just when the bind writes to the
  // context. Binding can change the context besides setting uniforms.
  context.shadowCatcherSkyShadow = 5.0f;
  bind(*catcher, 3, 10);
  EXPECT_EQ(context.shadowCatcherSkyShadow, 0.0f);
}

TEST_F(DefaultSubroutines, ReflectionTablesRotationAspectAndDither) {
  auto ggx = material(withMerge(section("SRReflection", "SRReflectionGGX")));
  mattest::ParameterRecorder r = bind(*ggx, 5, 3);
  ASSERT_TRUE(r.has("uGGXRands"));
  const std::vector<float>& rands = r.values("uGGXRands");
  // 24 samples of three floats. Sample i starts at index 3 * i with sqrt(i / 24) and the cosine of
  // its angle; sample 0 therefore begins with 0 and 1.
  ASSERT_EQ(rands.size(), 72u);
  EXPECT_EQ(rands[0], 0.0f);
  EXPECT_EQ(rands[1], 1.0f);
  // Index 3 has its two lowest bits set; reversed they are the two highest, 0xC000 or 49152, about
  // three quarters of a turn.
  const float phi3 = 6.2831855f * float(0xC000) / 65535.0f;  // reverse16(3)
  EXPECT_NEAR(rands[9], std::sqrt(3.0f / 24.0f), 1e-6f);
  EXPECT_NEAR(rands[10], std::cos(phi3), 1e-6f);

  struct Case {
    std::string lines;
    std::vector<float> rotation, aspect;
  };
  // The aspect is sqrt(1 - 0.95 * anisotropy) and its reciprocal. The default 0.5 gives about
  // 0.725; full anisotropy gives about 0.224, and the factor 0.95 keeps the root above zero so
  // that the reciprocal stays finite.
  const float a05 = std::sqrt(1.0f - 0.475f);
  const float a1 = std::sqrt(0.05f);
  // The rotation is cos, sin, -sin, cos: 90 degrees gives 0, 1, -1, 0. Swapping X and Y exchanges
  // the two pairs, which makes it -1, 0, 0, 1.
  const Case cases[] = {
      {"", {1, 0, 0, 1}, {a05, 1 / a05}},
      {"Anisotropy Direction = 90\nAnisotropy = 1\n", {0, 1, -1, 0}, {a1, 1 / a1}},
      {"Anisotropy Direction = 90\nSwap X/Y Direction = 1\nAnisotropy = 0\n", {-1, 0, 0, 1}, {1, 1}},
      // Out of range from text: clamped, never NaN.
      {"Anisotropy = 7\n", {1, 0, 0, 1}, {a1, 1 / a1}},
      {"Anisotropy = -3\n", {1, 0, 0, 1}, {1, 1}},
  };
  context.dither = 0x12345678u;
  // Repeats the expected random step: 16 bits of the product land in the top of a float's mantissa
  // under the exponent of 1.0. The float lies in [1, 2), so (f - 1) / 32 lies in [0, 1/32). The
  // unsigned arithmetic wraps on purpose.
  const uint32_t bits = ((((0x12345678u * 214013u + 2531011u) >> 16) | 0x7f0000u) << 7);
  float f;
  // Copying the bytes is the defined way to read an integer's bits as a float; a pointer cast
  // would break the aliasing rules.
  std::memcpy(&f, &bits, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    auto m = material(withMerge(section("SRReflection", "SRReflectionAnisotropic", c.lines)));
    mattest::ParameterRecorder a = bind(*m, 5, 3);
    expectValues(a, "uAnisoRotation", c.rotation, 1e-5f);
    expectValues(a, "uAnisoAspect", c.aspect, 1e-5f);
    expectValues(a, "uAnisoDither", {float(0x78), (f - 1.0f) / 32.0f});
  }
  auto aniso = material(withMerge(section("SRReflection", "SRReflectionAnisotropic")));
  const auto& table = static_cast<SRReflectionAnisotropic&>(*aniso->getSubroutine(5)).samples;
  EXPECT_FLOAT_EQ(table[16][0], 0.5f);
  // Index 16 is bit 4, which reverses to bit 11, or 2048: about 1/32 of a turn.
  EXPECT_FLOAT_EQ(table[16][1], std::cos(6.2831855f * 2048.0f / 65535.0f));
  bool transmissionAniso = false;
  for (const ShaderDefine& define : aniso->gatherPassDefines(10).defines)
    transmissionAniso |= define.name == "RT_TRANSMISSION_ANISO";
  EXPECT_TRUE(transmissionAniso);

  auto rings = material(withMerge(section("SRClearcoatReflection", "SRReflectionNewtonsRings")));
  // This uniform has no Secondary suffix although the class sits in a clear-coat slot.
  expectValues(bind(*rings, 8, 3), "uNewtonsRingsThickness", {389.0f / 390.0f, 1.0f / 390.0f});
}

TEST_F(DefaultSubroutines, ReflectivityUniformsAndClamps) {
  struct Case {
    std::string cls, lines, name;
    std::vector<float> expected;
  };
  // The advanced class has two fields shown as Invert, filled in the order of the lines: the first
  // belongs to metalness, the second to specular. Inverted metalness has bias 1 (0.25 gives 1 -
  // 0.25t), while inverted specular runs from its own value down to 0 (0.1 - 0.1t). Metalness
  // above 1 is clamped to 1 and an index below 1 is raised to 1.
  const Case cases[] = {
      {"SRReflectivitySpecularMap", "", "uSpecularColor", {0.04f, 0.04f, 0.04f}},
      {"SRReflectivitySpecularMap", "", "uSpecularFresnel", {1, 1, 1}},
      {"SRReflectivitySpecularMap", "", "uSpecularConserve", {1}},
      {"SRReflectivityMetalnessMap", "Metalness = 0.3\nInvert = 1\n", "uMetalnessScaleBias", {-0.3f, 1.0f}},
      {"SRReflectivityMetalnessMap", "Metalness = 1.7\n", "uMetalnessScaleBias", {1.0f, 0.0f}},
      {"SRReflectivityMetalnessAdvanced", "Specular = 0.1\nInvert = 0\nInvert = 1\n", "uSpecScaleBias", {-0.1f, 0.1f}},
      {"SRReflectivityMetalnessAdvanced", "Metalness = 0.25\nInvert = 1\nInvert = 0\n", "uMetalnessScaleBias",
       {-0.25f, 1.0f}},
      {"SRReflectivityIOR", "Refractive Index = 0.5\n", "uReflectivityIOR", {1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls + " " + c.lines);
    auto m = material(withMerge(section("SRReflectivity", c.cls.c_str(), c.lines)));
    expectValues(bind(*m, 7, 3), c.name, c.expected);
  }
  auto specular = material(withMerge(section("SRReflectivity", "SRReflectivitySpecularMap")));
  // Pass 7 also gets the metal centre and range, here from their defaults as the section has no
  // lines.
  mattest::ParameterRecorder paint = bind(*specular, 7, 7);
  expectValues(paint, "uMetalCenter", {0.9f});
  expectValues(paint, "uMetalRange", {0.1f});
  // Both "Invert" lines of the advanced class come back in order.
  auto advanced = material(withMerge(section("SRReflectivity", "SRReflectivityMetalnessAdvanced",
                                             "Invert = 1\nInvert = 0\n")));
  const std::string text = advanced->toString();
  const size_t first = text.find("Invert = 1");
  ASSERT_NE(first, std::string::npos) << text;
  // The search starts at the first match, so an Invert = 0 written ahead of Invert = 1 does not
  // count.
  EXPECT_NE(text.find("Invert = 0", first), std::string::npos) << text;
}

TEST_F(DefaultSubroutines, LegacyFieldsClassesAndSlots) {
  auto fiber = material(withMerge(section("SRDiffusion", "SRDiffusionMicrofiber", "Fuzz = 0.25\nFuzz Color = 1 0 0\n")));
  float sheen = 0.0f, color[3] = {};
  ASSERT_TRUE(fiber->getSubroutine(3)->getFloatField("Sheen", sheen));
  ASSERT_TRUE(fiber->getSubroutine(3)->getColorField("Sheen Color", color));
  // Exact comparison is fine here, since 0.25 and 2.5 have exact float representations.
  EXPECT_EQ(sheen, 0.25f);
  EXPECT_EQ(color[1], 0.0f);
  auto ior = material(withMerge(section("SRReflectivity", "SRReflectivityIOR", "Index = 2.5\n")));
  float index = 0.0f;
  ASSERT_TRUE(ior->getSubroutine(7)->getFloatField("Refractive Index", index));
  EXPECT_EQ(index, 2.5f);
  // The old mask line, even with nil, turns intensity and colour to 1; a section without it binds
  // a specular colour of 0.04.
  auto mask = material(withMerge(section("SRReflectivity", "SRReflectivitySpecularMap", "Specular Mask = nil\n")));
  float intensity = 0.0f, specularColor[3] = {};
  ASSERT_TRUE(mask->getSubroutine(7));
  ASSERT_TRUE(mask->getSubroutine(7)->getFloatField("Intensity", intensity));
  ASSERT_TRUE(mask->getSubroutine(7)->getColorField("Color", specularColor));
  EXPECT_EQ(intensity, 1.0f);
  EXPECT_EQ(specularColor[2], 1.0f);
  // Old slot names and converted classes.
  auto old = material("@Sub Diffuse = SRAlbedoDota\n@End\n@Sub Diffuse Light = SRDiffusionLambertian\n@End\n"
                      "@Sub Specular Light = SRReflectionBlinnPhong\n@End\n@Sub SRReflection2 = SRReflectionMirror\n@End\n"
                      "@Sub SRMerge = SRMerge\n@End\n");
  // Slot and class names are translated separately: the diffusion entry has an old slot name with
  // a current class, the last reflection entry an old class that becomes GGX in clear-coat slot 8.
  EXPECT_EQ(old->getSubroutine(2)->getClassName(), "SRAlbedoMap");
  EXPECT_EQ(old->getSubroutine(3)->getClassName(), "SRDiffusionLambertian");
  EXPECT_EQ(old->getSubroutine(5)->getClassName(), "SRReflectionGGX");
  EXPECT_EQ(old->getSubroutine(8)->getClassName(), "SRReflectionGGX");
}

}  // namespace
