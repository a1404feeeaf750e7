// The ray-traced lighting permutation on the shared validated device (materials and skies are
// GPU resources): the frame's flags, the lights that count, the materials' differentials and
// transmission media, and the fixed order of the defines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpufixture.h"
#include "material/creatematerial.h"
#include "material/materialresource.h"
#include "mesh/meshmeasure.h"
#include "render/framebacking.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "renderer/splightingrt.h"
#include "resource/resource.h"
#include "resource/shaderdefines.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace {

using namespace orvo;

// Closes the subroutine text of a test material; addMesh appends it, so a case spells out just the
// blocks it is about, and an empty case still yields a material text.
constexpr const char* kMerge = "@Sub SRMerge = SRMerge\n@End\n";

// "NAME" or "NAME=VALUE" per define, blank-separated.
std::string defineList(const ShaderPermutation& p_permutation) {
  // The defines are listed in the order addDefines put them in, with no sorting. Comparing the
  // string therefore checks order as well as content, and a define with an empty value shows as
  // its bare name.
  ShaderDefines defines;
  p_permutation.addDefines(defines);
  std::string list;
  for (const ShaderDefine& define : defines.defines)
    list += (list.empty() ? "" : " ") + define.name + (define.value.empty() ? "" : "=" + define.value);
  return list;
}

// Builds an expected key from bit positions: bits({0, 13}) is 1 + 0x2000 = 0x2001, and an empty
// list gives 0. The 1 is widened to 64 bits before the shift, so positions must stay below 64.
uint64_t bits(std::initializer_list<uint32_t> p_bits) {
  uint64_t key = 0;
  for (uint32_t bit : p_bits) key |= uint64_t(1) << bit;
  return key;
}

class LightingRT : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // The scene goes first so that its references are dropped before the resources are released;
    // the base class tears down last.
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }

  // Reads the scene and context anew on each call, so a test changes them first and then asks for
  // a permutation. One taken earlier is a separate object to compare against.
  SPLightingRT permutation() { return SPLightingRT(*scene, context); }

  // Returns a reference into the light object, which the scene or the given parent keeps alive
  // once the local reference ends. It must not be used after the scene is replaced.
  Light& addLight(int32_t p_type, SceneObject* p_parent = nullptr) {
    SmartReference<LightSceneObject> object(new LightSceneObject(scene.get()));
    object->uid = scene->newUid();
    if (p_parent)
      p_parent->addChild(object, false);
    else
      scene->addObject(object);
    object->getLight()->type = p_type;
    // The Light reference gives no way back to its scene object, so tests that hide a light reach
    // it through this pointer. It follows the latest addLight call.
    lastLight = object.get();
    return *object->getLight();
  }

  // A mesh object with one sub-mesh of the material (text of its subroutines before the merge).
  MeshSceneObject* addMesh(const std::string& p_subroutines) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    object->uid = scene->newUid();
    scene->addObject(object);
    // EXPECT is used because ASSERT needs a void function. The mesh has to be set before the
    // sub-mesh setup below, which reads its wireframe index count.
    EXPECT_TRUE(object->setMesh(createPlaneMesh(2.0f), 0));
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    sub->uid = scene->newUid();
    object->addChild(sub, false);
    SmartReference<MaterialResource> material = createMaterial((p_subroutines + kMerge).c_str());
    EXPECT_TRUE(material);
    sub->setup(material, 0, 6, 0, object->mesh->numWireframeIndices());
    return object.get();
  }

  SmartReference<Scene> scene{new Scene(false)};
  LightSceneObject* lastLight = nullptr;
  SceneRenderOptions options;
  FrameBacking frame;
  // Built from options, so options must stay declared above it. Tests change options afterwards
  // and expect the permutation to follow.
  SceneRenderContext context{options};
};

TEST_F(LightingRT, QuietFrameHasKeyZeroAndNoDefines) {
  context.frameBacking = &frame;
  const SPLightingRT quiet = permutation();
  EXPECT_EQ(quiet.getKey(), 0u);
  EXPECT_EQ(defineList(quiet), "");
  // The count is 1 without advanced sampling, and then no MaxLightSamplingCandidates define is
  // written for it.
  EXPECT_EQ(quiet.maxLightSamplingCandidates, 1u);
  EXPECT_FALSE(quiet.hasTransmissiveMaterials || quiet.hasScatteringMedium || quiet.hasDiffusionTransmission);
}

// Each row changes the defaults and expects the exact key, so a stray extra bit fails too. Index
// widths of 8 and 16 have a bit each, while 32 needs neither bit nor define.
TEST_F(LightingRT, FrameFlags) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to this plain function pointer, which also
    // fixes their auto parameters.
    void (*set)(SceneRenderOptions&, SceneRenderContext&, FrameBacking&);
    uint64_t key;
    const char* defines;
  } cases[] = {
      {"component view", [](auto& o, auto&, auto&) { o.viewMode = 20; }, bits({12}), "ComponentShading"},
      {"advanced sampling", [](auto& o, auto&, auto&) { o.advancedLightSampling = true; }, bits({14}),
       "AdvancedLightSampling MaxLightSamplingCandidates=8"},
      {"features", [](auto&, auto& c, auto&) { c.featureOutput = true; }, bits({19}), "OutputFeatures"},
      {"8-bit indices", [](auto&, auto&, auto& f) { f.desc.objectIndexBits = 8; }, bits({20}), "TypedObjectIndexLoad8"},
      {"16-bit indices", [](auto&, auto&, auto& f) { f.desc.objectIndexBits = 16; }, bits({21}), "TypedObjectIndexLoad16"},
      {"32-bit indices", [](auto&, auto&, auto& f) { f.desc.objectIndexBits = 32; }, 0, ""},
      {"backdrop, main buffer cleared", [](auto&, auto& c, auto&) { c.sceneHasBackdrops = true; }, 0, ""},
      {"backdrop, camera traced",
       [](auto&, auto& c, auto&) {
         // Both conditions are needed for bit 11: a backdrop in the scene and a main buffer that
         // is not cleared. The rows before and after this one set one of them alone and expect key
         // 0.
         c.sceneHasBackdrops = true;
         c.clearsMainBuffer = false;
       },
       bits({11}), "SceneHasBackdrop"},
      {"no backdrop, camera traced", [](auto&, auto& c, auto&) { c.clearsMainBuffer = false; }, 0, ""},
  };
  for (const Case& c : cases) {
    // Fresh options, frame and context keep one row's change from leaking into the next. The
    // setter runs after the context is built and before the permutation reads it.
    SceneRenderOptions caseOptions;
    FrameBacking caseFrame;
    SceneRenderContext caseContext(caseOptions);
    caseContext.frameBacking = &caseFrame;
    c.set(caseOptions, caseContext, caseFrame);
    const SPLightingRT p(*scene, caseContext);
    EXPECT_EQ(p.getKey(), c.key) << c.what;
    EXPECT_EQ(defineList(p), c.defines) << c.what;
    EXPECT_EQ(p.maxLightSamplingCandidates, caseOptions.advancedLightSampling ? 8u : 1u) << c.what;
  }
}

TEST_F(LightingRT, SkyLightsAboveItsThresholdAndSamplesByImportance) {
  SmartReference<SkyBoxResource> sky = scene->currentSkyResource;
  ASSERT_TRUE(sky);
  context.sky = sky.get();
  // Two independent bits: 0 for a sky that lights, 13 for importance sampling. The brightness
  // threshold lies between the rows: 1e-8 leaves bit 0 clear and 2e-8 sets it. Bit 13 follows its
  // own switch even when the sky is too dark to light.
  const struct {
    float brightness;
    uint8_t importance;
    uint64_t key;
  } cases[] = {{1.0f, 1, bits({0, 13})}, {1e-8f, 1, bits({13})}, {2e-8f, 0, bits({0})}, {0.0f, 0, 0}};
  for (const auto& c : cases) {
    sky->brightness = c.brightness;
    sky->useImportance = c.importance;
    EXPECT_EQ(permutation().getKey(), c.key) << c.brightness << " " << int(c.importance);
  }
}

TEST_F(LightingRT, OnlyVisibleShiningLightsCount) {
  // Black, dark and hidden lights set nothing, however large or shadowless they are.
  Light& black = addLight(LIGHT_SPOT);
  for (float& channel : black.color) channel = 0.0f;
  addLight(LIGHT_OMNI).brightness = 0.0f;
  Light& hidden = addLight(LIGHT_DIRECTIONAL);
  // Were this light visible, its kind, area, shape and missing shadows would set bits 1, 6, 8 and
  // 10, so a key of 0 shows that hiding drops the light as a whole.
  hidden.castShadows = false;
  hidden.shape = LIGHT_SHAPE_RECTANGLE;
  hidden.lengthX = hidden.lengthY = 1.0f;
  // Must come before the next addLight, which would point lastLight elsewhere.
  lastLight->setHidden(true, true);
  SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
  ASSERT_TRUE(group);
  group->uid = scene->newUid();
  scene->addObject(group);
  // This light is not hidden directly; hiding its parent group has to be enough to exclude it.
  addLight(LIGHT_OMNI, group.get()).castShadows = false;
  group->setHidden(true, true);
  EXPECT_EQ(permutation().getKey(), 0u);
  // One lit channel is enough.
  Light& green = addLight(LIGHT_SPOT);
  green.color[0] = green.color[2] = 0.0f;
  const SPLightingRT p = permutation();
  // Bit 3, the spherical shape, is in the key although the light has no area. The defines leave it
  // out because bit 1 is clear.
  EXPECT_EQ(p.getKey(), bits({2, 3})) << std::hex << p.getKey();
  EXPECT_EQ(defineList(p), "SceneHasPointLights");
}

// The key records kind and shape even for a light without area, but the shape defines need bit 1.
// The needle rectangle shows this: 0.5 by 0.00005 is too small to count as an area, so bit 4 is
// set while SceneHasPointLights stands alone.
TEST_F(LightingRT, LightKindsShapesAndAreas) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t shape;
    float size, lengthX, lengthY;
    bool castShadows, gel, temperature;
    uint64_t key;
    const char* defines;
  } cases[] = {
      {"point omni", LIGHT_OMNI, LIGHT_SHAPE_SPHERE, 0, 0, 0, true, false, false, bits({2, 3}), "SceneHasPointLights"},
      {"sphere omni", LIGHT_OMNI, LIGHT_SHAPE_SPHERE, 0.5f, 0, 0, true, false, false, bits({1, 2, 3}),
       "SceneHasAreaLights SceneHasPointLights SceneHasPointLights_Spherical"},
      {"needle rectangle", LIGHT_OMNI, LIGHT_SHAPE_RECTANGLE, 0, 0.5f, 0.00005f, true, false, false, bits({2, 4}),
       "SceneHasPointLights"},
      {"rectangle spot with gel, no shadows", LIGHT_SPOT, LIGHT_SHAPE_RECTANGLE, 0, 0.5f, 0.25f, false, true, false,
       bits({1, 2, 4, 5, 10}),
       "SceneHasAreaLights SceneHasPointLights SceneHasPointLights_Rectangular SceneHasPointLights_WithGels "
       "SceneHasLightsNotCastingShadows"},
      {"disk sun, warm", LIGHT_DIRECTIONAL, LIGHT_SHAPE_SPHERE, 0.1f, 0, 0, true, false, true, bits({1, 6, 7}),
       "SceneHasAreaLights SceneHasDistantLights SceneHasDistantLights_Disk"},
      {"rectangle sun with gel", LIGHT_DIRECTIONAL, LIGHT_SHAPE_RECTANGLE, 0, 1, 1, true, true, false,
       bits({1, 6, 8, 9}),
       "SceneHasAreaLights SceneHasDistantLights SceneHasDistantLights_Rectangular SceneHasDistantLights_WithGels"},
  };
  SmartReference<TextureResource> gel = makeReference<TextureResource>();
  for (const Case& c : cases) {
    // A new scene per case, since flags gather over all lights and an earlier one would add its
    // bits. permutation() picks up the replaced scene.
    scene = SmartReference<Scene>(new Scene(false));
    Light& light = addLight(c.type);
    light.shape = c.shape;
    light.size = c.size;
    light.lengthX = c.lengthX;
    light.lengthY = c.lengthY;
    light.castShadows = c.castShadows;
    light.useTemperature = c.temperature;
    // Set in all cases, but useTemperature is on just for the warm sun, whose key shows that
    // temperature adds no bit of its own.
    light.temperature = 1500.0f;
    if (c.gel) light.gelTexture = gel;
    const SPLightingRT p = permutation();
    EXPECT_EQ(p.getKey(), c.key) << c.what << std::hex << " " << p.getKey();
    EXPECT_EQ(defineList(p), c.defines) << c.what;
  }
}

// The three booleans carry facts the key may not: shallow refraction is transmissive with key 0. A
// depth adds bit 18 and scattering adds bit 17, while subsurface diffusion sets both without a
// depth in its text. Baking turns all of that off.
TEST_F(LightingRT, MaterialsDifferentialsAndMedia) {
  struct Case {
    const char* what;
    const char* subroutines;
    bool lightBake;
    uint64_t key;
    bool transmissive, scattering, diffusion;
  } cases[] = {
      {"plain", "", false, 0, false, false, false},
      {"glints", "@Sub SRReflection = SRReflectionGlints\n@End\n", false, bits({16}), false, false, false},
      {"shallow refraction", "@Sub SRTransmission = SRTransmissionRefraction\n@End\n", false, 0, true, false, false},
      {"deep refraction", "@Sub SRTransmission = SRTransmissionRefraction\nDepth (cm) = 2\n@End\n", false, bits({18}),
       true, false, false},
      {"scattering refraction",
       "@Sub SRTransmission = SRTransmissionRefraction\nDepth (cm) = 2\nScatter;v2 = 0.5\n@End\n", false,
       bits({17, 18}), true, true, false},
      {"subsurface diffusion", "@Sub SRTransmission = SRTransmissionSubsurfaceDiffusion\n@End\n", false,
       bits({17, 18}), true, true, true},
      {"subsurface diffusion, baking", "@Sub SRTransmission = SRTransmissionSubsurfaceDiffusion\n@End\n", true, 0,
       false, false, false},
  };
  for (const Case& c : cases) {
    scene = SmartReference<Scene>(new Scene(false));
    addMesh(c.subroutines);
    // Assigned in every case because options belongs to the fixture and would otherwise keep the
    // previous value.
    options.lightBake = c.lightBake;
    const SPLightingRT p = permutation();
    EXPECT_EQ(p.getKey(), c.key) << c.what << std::hex << " " << p.getKey();
    EXPECT_EQ(p.hasTransmissiveMaterials, c.transmissive) << c.what;
    EXPECT_EQ(p.hasScatteringMedium, c.scattering) << c.what;
    EXPECT_EQ(p.hasDiffusionTransmission, c.diffusion) << c.what;
  }
}

TEST_F(LightingRT, HiddenRefractiveMeshKeepsTheKey) {
  addLight(LIGHT_OMNI);
  addMesh("");
  const uint64_t before = permutation().getKey();
  // If visible, this material would add bits 17 and 18, as in the scattering refraction case
  // above.
  addMesh("@Sub SRTransmission = SRTransmissionRefraction\nDepth (cm) = 2\nScatter;v2 = 0.5\n@End\n")
      ->setHidden(true, true);
  const SPLightingRT after = permutation();
  EXPECT_EQ(after.getKey(), before);
  // Checked apart from the key, since a transmissive material can leave the key unchanged.
  EXPECT_FALSE(after.hasTransmissiveMaterials);
}

TEST_F(LightingRT, DefinesFollowOneOrderAndCopiesDropFlags) {
  // Set before the permutation is built, so that it carries 8 candidates into the define list and
  // the copy.
  options.advancedLightSampling = true;
  SPLightingRT all = permutation();
  for (uint32_t bit = 0; bit < LRT_FLAG_COUNT; ++bit) all.setFlag(bit, true);
  // 22 flags, bits 0 to 21, all set: 2^22 - 1.
  EXPECT_EQ(all.getKey(), 0x3fffffu);
  EXPECT_EQ(defineList(all),
            "SceneHasSkyLight SceneHasAreaLights SceneHasPointLights SceneHasPointLights_Spherical "
            "SceneHasPointLights_Rectangular SceneHasPointLights_WithGels SceneHasDistantLights "
            "SceneHasDistantLights_Disk SceneHasDistantLights_Rectangular SceneHasDistantLights_WithGels "
            "SceneHasLightsNotCastingShadows SceneHasBackdrop ComponentShading SkyImportanceSampling "
            "AdvancedLightSampling MaxLightSamplingCandidates=8 Differentials DifferentialTexture "
            "MATERIAL_TEXTURE_GRADS DifferentialNormal TrackMediumScatter TrackMediumExtinction OutputFeatures "
            "TypedObjectIndexLoad8 TypedObjectIndexLoad16");
  // The pass's second shader: a copy without the component view and the feature output.
  SPLightingRT second(all);
  second.setFlag(LRT_COMPONENT_SHADING, false);
  second.setFlag(LRT_OUTPUT_FEATURES, false);
  // Bits 12 and 19 are 0x81000 together, which leaves 0x37efff. The candidate count is not part of
  // the key and has to survive the copy by itself.
  EXPECT_EQ(second.getKey(), 0x3fffffu & ~bits({12, 19}));
  EXPECT_EQ(second.maxLightSamplingCandidates, 8u);
  // Shape bits without the area bit stay out of the defines.
  SPLightingRT shapes = permutation();
  // Bits 2 and 6 are the point and distant kinds and still produce their defines; 3, 4, 7 and 8
  // are shapes and stay silent because bit 1 is clear. The sampling defines come from the option
  // set at the top of the test.
  for (uint32_t bit : {2u, 3u, 4u, 6u, 7u, 8u}) shapes.setFlag(bit, true);
  EXPECT_EQ(defineList(shapes), "SceneHasPointLights SceneHasDistantLights AdvancedLightSampling MaxLightSamplingCandidates=8");
}

}  // namespace
