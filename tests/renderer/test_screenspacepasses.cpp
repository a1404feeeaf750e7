// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The screen-space passes of the scene renderer on the validated device, over a small analytic
// scene written straight into the prepass targets (a glossy floor, a red ball, sky elsewhere):
// local reflections and the local diffuse bounce add light to mesh pixels only, leave the sky
// as it was and write no NaN; the reflection of the ball shows in the floor below it; the dual
// composite adds the same light to the main and indirect colour; a lightweight backing without
// trace buffers keeps the image and masks nothing. The scatter pass runs only for subsurface
// materials and leaves the blurred light, covered where the surface is, in the scatter buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/datafolder.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "image/pixelformats.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshfixtures.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/shaderresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

namespace {

using namespace orvo;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// The scene, ray cast per pixel in view space (camera at the origin looking down -z): the floor
// y = -1 (reflective, grey), a ball of radius 1 at (0, 0, -5) (diffuse, red), nothing elsewhere.
// With SCENE_PREPASS it writes the prepass targets, else the lit colour (sky blue with alpha 0
// where nothing).
const char* kSceneShader = R"(
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
#ifdef SCENE_PREPASS
  OUTPUT_COLOR1(float4)
  OUTPUT_COLOR2(float4)
  OUTPUT_COLOR3(float4)
  OUTPUT_COLOR4(float4)
#endif
END_PARAMS
{
  float2 uv = IN_POSITION.xy / float2(64.0, 48.0);
  float3 ray = -normalize(float3(uv * uUnproject.xy + uUnproject.zw, 1.0));
  float t = 1e30;
  float3 normal = float3(0.0, 0.0, 0.0);
  int hit = 0;
  if (ray.y < 0.0) { t = -1.0 / ray.y; normal = float3(0.0, 1.0, 0.0); hit = 1; }
  float3 center = float3(0.0, 0.0, -5.0);
  float b = dot(ray, center);
  float disc = b * b - dot(center, center) + 1.0;
  if (disc > 0.0 && b - sqrt(disc) < t) { t = b - sqrt(disc); normal = normalize(ray * t - center); hit = 2; }
  float3 position = ray * t;
#ifdef SCENE_PREPASS
  OUT_COLOR0 = OUT_COLOR1 = OUT_COLOR2 = OUT_COLOR3 = OUT_COLOR4 = float4(0.0, 0.0, 0.0, 0.0);
  if (hit == 0) return;
  OUT_COLOR0 = float4(prepassEncodeNormal(normal), 0.9, 1.0);
  OUT_COLOR1 = float4(length(position), 0.0, 0.0, 0.0);
  OUT_COLOR2 = float4(position, 1.0);
  OUT_COLOR3 = hit == 1 ? prepassEncodeColor(float3(0.5, 0.5, 0.5), 0.9) : prepassEncodeColor(float3(0.0, 0.0, 0.0), 0.2);
  OUT_COLOR4 = prepassEncodeColor(hit == 1 ? float3(0.5, 0.5, 0.5) : float3(0.8, 0.1, 0.1), 1.0);
#else
  OUT_COLOR0 = hit == 0 ? float4(0.1, 0.2, 0.6, 0.0) : hit == 1 ? float4(0.2, 0.2, 0.2, 1.0) : float4(1.0, 0.05, 0.05, 1.0);
#endif
}
)";

struct Pixels {
  std::vector<float> rgba;  // rows bottom-up, as read back
  float at(uint32_t p_x, uint32_t p_yFromTop, uint32_t p_channel) const {
    return rgba[(size_t(kHeight - 1 - p_yFromTop) * kWidth + p_x) * 4 + p_channel];
  }
};

Pixels readColor(cpr::Output& r_output, uint32_t p_slot) {
  cpr::Render::setOutput(&r_output);
  std::vector<uint16_t> half(size_t(kWidth) * kHeight * 4);
  EXPECT_TRUE(cpr::Render::copyOutputToMemory(half.data(), cpr::Rect{0, 0, kWidth, kHeight}, p_slot));
  Pixels pixels;
  for (uint16_t h : half) pixels.rgba.push_back(halfToFloat(h));
  return pixels;
}

class ScreenSpacePasses : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    releaseAllResources();
    renderer = SmartReference<SceneRender>(new SceneRender(0));
    options.width = kWidth;
    options.height = kHeight;
    options.fieldOfView = 50.0f;
    options.localReflections = true;
    options.localDiffuse = true;
    options.localDiffuseDistance = 3.0f;
    const std::string path = m_dir.file("scene.frag");
    std::ofstream(path) << "#include \"" << dataFilePath("data/shader/scene/screenspace.h") << "\"\n" << kSceneShader;
    ShaderDefines prepass;
    prepass.addDefine(ShaderDefine{"SCENE_PREPASS", "", ""});
    m_scene[0] = getShaderResource("data/shader/scene/fullscreenAuto.vert", path, prepass);
    m_scene[1] = getShaderResource("data/shader/scene/fullscreenAuto.vert", path);
    ASSERT_TRUE(m_scene[0] && m_scene[0]->waitForShader() && m_scene[1] && m_scene[1]->waitForShader());
  }
  void TearDown() override {
    m_scene[0] = m_scene[1] = nullptr;
    renderer = nullptr;
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    releaseAllResources();
    GpuTest::TearDown();
  }

  // Allocates the backing and draws the scene into the prepass targets and the main colour.
  void drawScene(const FrameBackingDesc& p_desc, int32_t p_lightweight = 0) {
    if (p_lightweight) renderer = SmartReference<SceneRender>(new SceneRender(p_lightweight));
    ASSERT_TRUE(renderer->frameBacking.allocate(kWidth, kHeight, p_desc));
    FrameBacking& backing = renderer->frameBacking;
    // The perspective camera's view ray per texture coordinate, as the passes set it.
    const float* p = cpr::Mat::getTop(cpr::Mat::PROJECTION);
    const float s = cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f;
    const float unproject[4] = {-2.0f / p[0], -2.0f * s / p[5], (1.0f - p[8]) / p[0], (s - p[9]) / p[5]};
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::pushDepthStencilState(&renderer->depthStates[1]);
    cpr::Render::pushRasterState(&renderer->rasterStates[1]);
    for (int mode = 0; mode < 2; ++mode) {
      cpr::Render::setOutput(mode == 0 ? &backing.prepassOutput : &backing.mainOutput);
      cpr::Render::setShader(&m_scene[mode]->shader());
      cpr::Render::setVec4Array("uUnproject", unproject, 1);
      cpr::Render::draw(3);
    }
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
  }

  SmartReference<SceneRender> renderer;
  SceneRenderOptions options;

 private:
  kvtest::TempDir m_dir;
  SmartReference<ShaderResource> m_scene[2];  // prepass targets, lit colour
};

FrameBackingDesc halfFloatDesc() {
  FrameBackingDesc desc;
  desc.compactColor = false;  // half-float main colour, read back exactly
  desc.compactColorCopy = false;
  return desc;
}

// Mesh pixels are where the scene drew (prepass distance above 0).
std::vector<bool> meshMask(SceneRender& r_renderer) {
  cpr::Render::setOutput(&r_renderer.frameBacking.prepassOutput);
  std::vector<float> depth(size_t(kWidth) * kHeight);
  EXPECT_TRUE(cpr::Render::copyOutputToMemory(depth.data(), cpr::Rect{0, 0, kWidth, kHeight}, 1));
  std::vector<bool> mesh;
  for (float d : depth) mesh.push_back(d > 0.0f);
  return mesh;
}

TEST_F(ScreenSpacePasses, LocalReflectionsAndDiffuseLightOnlyMeshPixels) {
  renderer->pushCamera(options, 0.0f, false);
  drawScene(halfFloatDesc());
  FrameBacking& backing = renderer->frameBacking;
  const std::vector<bool> mesh = meshMask(*renderer);
  size_t meshCount = 0;
  for (bool m : mesh) meshCount += m;
  ASSERT_GT(meshCount, size_t(kWidth) * kHeight / 4);
  ASSERT_LT(meshCount, size_t(kWidth) * kHeight);
  const Pixels before = readColor(backing.mainOutput, 0);

  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.screenDepth = &backing.prepassDepth;
  context.sceneBounds = Bounds{{-10, -1, -10}, {10, 1, 0}};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "reflections" : "diffuse bounce");
    const Pixels start = readColor(backing.mainOutput, 0);
    if (pass == 0) {
      renderer->renderReflectionTrace(options, context);
      EXPECT_EQ(context.reflectionMaskTexture, &backing.reflectionTraceMask);
      renderer->renderReflectionComposite(options, context, &backing.mainColor, &backing.mainOutput, false);
    } else {
      renderer->renderDiffuseBounce(options, context, &backing.mainColor, &backing.mainOutput);
    }
    const Pixels after = readColor(backing.mainOutput, 0);
    size_t changed = 0;
    for (size_t i = 0; i < after.rgba.size(); ++i) {
      ASSERT_TRUE(std::isfinite(after.rgba[i])) << "texel " << i / 4;
      if (!mesh[i / 4]) {
        ASSERT_EQ(after.rgba[i], start.rgba[i]) << "sky texel " << i / 4 << " changed";
      } else {
        ASSERT_GE(after.rgba[i], start.rgba[i]) << "light is only added, texel " << i / 4;
        changed += after.rgba[i] != start.rgba[i];
      }
    }
    EXPECT_GT(changed, size_t(20));
  }
  // The ball shows in the floor just below it: red gained there.
  const Pixels after = readColor(backing.mainOutput, 0);
  float below = 0.0f;
  for (uint32_t x = kWidth / 2 - 2; x < kWidth / 2 + 2; ++x)
    below += after.at(x, kHeight - 6, 0) - before.at(x, kHeight - 6, 0);
  EXPECT_GT(below, 0.05f);
  renderer->popCamera();
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(ScreenSpacePasses, DualCompositeAddsTheSameLightToMainAndIndirectColour) {
  renderer->pushCamera(options, 0.0f, false);
  FrameBackingDesc desc = halfFloatDesc();
  desc.indirectBuffers = true;
  drawScene(desc);
  FrameBacking& backing = renderer->frameBacking;
  cpr::Render::setOutput(&backing.indirectOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
  const Pixels before = readColor(backing.mainIndirectOutput, 0);
  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.screenDepth = &backing.prepassDepth;
  renderer->renderReflectionTrace(options, context);
  renderer->renderReflectionComposite(options, context, &backing.mainColor, &backing.mainIndirectOutput, true);
  const Pixels main = readColor(backing.mainIndirectOutput, 0);
  const Pixels indirect = readColor(backing.mainIndirectOutput, 1);
  float added = 0.0f;
  for (size_t i = 0; i < main.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    const float delta = main.rgba[i] - before.rgba[i];
    ASSERT_NEAR(indirect.rgba[i], delta, 2e-3f + 2e-3f * std::fabs(main.rgba[i])) << "texel " << i / 4;
    added += delta;
  }
  EXPECT_GT(added, 0.1f);
  // Into the indirect output alone (the specular indirect views): about as much light again
  // lands in the indirect colour (the main colour it reflects has brightened a little).
  renderer->renderReflectionComposite(options, context, &backing.mainColor, &backing.indirectOutput, false);
  const Pixels twice = readColor(backing.mainIndirectOutput, 1);
  float first = 0.0f, second = 0.0f;
  for (size_t i = 0; i < twice.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    ASSERT_GE(twice.rgba[i], indirect.rgba[i]) << i / 4;
    first += indirect.rgba[i];
    second += twice.rgba[i];
  }
  EXPECT_GT(second, 1.8f * first);
  EXPECT_LT(second, 2.5f * first);
  renderer->popCamera();
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(ScreenSpacePasses, WithoutTraceBuffersNothingIsMaskedOrDrawn) {
  renderer->pushCamera(options, 0.0f, false);
  drawScene(halfFloatDesc(), 1);
  FrameBacking& backing = renderer->frameBacking;
  ASSERT_FALSE(backing.reflectionTraceOutput.valid());
  const Pixels before = readColor(backing.mainOutput, 0);
  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.screenDepth = &backing.prepassDepth;
  renderer->renderReflectionTrace(options, context);
  ASSERT_TRUE(renderer->whiteTexture);
  EXPECT_EQ(context.reflectionMaskTexture, &renderer->whiteTexture->texture());
  renderer->renderReflectionComposite(options, context, &backing.mainColor, &backing.mainOutput, false);
  EXPECT_EQ(readColor(backing.mainOutput, 0).rgba, before.rgba);
  // Local reflections off: the white mask as well.
  options.localReflections = false;
  context.reflectionMaskTexture = nullptr;
  renderer->renderReflectionTrace(options, context);
  EXPECT_EQ(context.reflectionMaskTexture, &renderer->whiteTexture->texture());
  renderer->popCamera();
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(ScreenSpacePasses, ScatterRunsForSubsurfaceMaterialsAndBlursInPlace) {
  renderer->pushCamera(options, 0.0f, false);
  drawScene(halfFloatDesc());
  FrameBacking& backing = renderer->frameBacking;
  cpr::Render::setOutput(&backing.mainOutput);
  cpr::Render::clear(cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0, 1, 0);

  SmartReference<MaterialResource> plain = makeReference<MaterialResource>();
  SmartReference<MaterialResource> subsurface = makeReference<MaterialResource>();
  ASSERT_TRUE(plain->fromString("@Sub SRMerge = SRMerge\n@End\n"));
  ASSERT_TRUE(subsurface->fromString(
      "@Sub SRTransmission = SRTransmissionSubsurfaceScatter\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
  plain->compileShaders(0, false);  // the passes the materials ask for themselves
  subsurface->compileShaders(0, false);
  ASSERT_EQ(plain->passShader(8), nullptr);
  ASSERT_NE(subsurface->passShader(8), nullptr);
  MeshDrawRecord record;
  record.meshBuffer = createMeshBuffer(kvtest::splitCube(), plain);
  ASSERT_TRUE(record.meshBuffer);
  record.world.m[12] = -0.5f;  // the unit cube centred 3 units in front of the camera
  record.world.m[13] = -0.5f;
  record.world.m[14] = -3.5f;
  SubMeshDrawItem item;
  item.drawRecord = &record;
  item.material = plain;
  item.currentRange = SubMeshRange{0, 36, 0, 0};

  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.screenDepth = &backing.prepassDepth;
  context.shadowMaskTexture = &renderer->whiteArray;  // as a frame sets it: nothing shadowed
  context.opaqueItems = {&item};
  SmartReference<Scene> scene(new Scene(false));
  renderer->renderScatter(*scene, context);
  EXPECT_EQ(context.scatterTexture, nullptr) << "no material scatters";

  item.material = subsurface;
  cpr::Render::pushDepthStencilState(&renderer->depthStates[0]);
  cpr::Render::pushRasterState(&renderer->rasterStates[2]);
  renderer->renderScatter(*scene, context);
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  EXPECT_EQ(context.scatterTexture, &backing.scatterLight);
  const Pixels light = readColor(backing.scatterBlurOutput[1], 0);
  size_t covered = 0;
  for (size_t i = 0; i < light.rgba.size(); ++i) {
    ASSERT_TRUE(std::isfinite(light.rgba[i])) << "texel " << i / 4;
    if (i % 4 == 3) covered += light.rgba[i] > 0.5f;
  }
  // The cube covers the middle of the screen and not the corners.
  EXPECT_GT(light.at(kWidth / 2, kHeight / 2, 3), 0.5f);
  EXPECT_EQ(light.at(0, 0, 3), 0.0f);
  EXPECT_GT(covered, size_t(50));
  renderer->popCamera();
  item.material = nullptr;
  record.meshBuffer = nullptr;
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace
