// A frame of a 1,000,000-triangle mesh at 1280 x 720 on the machine's Vulkan device (the
// software driver without a GPU), rendered by the scene renderer (full-quality view, the
// default material, one unshadowed directional light) beside its floor in the same run: the
// same index buffer drawn by plain GPU-library passes with the least a lit frame needs, a
// three-target prepass (normal, depth, position) and a one-target lit pass (Lambert under the
// one light) that tests depth for equality. A third run renders the same frame with the light
// casting shadows at the lowest shadow quality. Each iteration is one frame, waited for.
//
// Run from the repository root or anywhere the data folder is found (shaders and materials
// are loaded from data/).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "common/benchgridmesh.h"
#include "core/log.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/shader.h"
#include "cpr/texture.h"
#include "mesh/meshbuffer.h"
#include "render/cameraview.h"
#include "render/light.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/resource.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles
constexpr uint16_t kWidth = 1280;
constexpr uint16_t kHeight = 720;

// The prepass writes what the lit pass of a deferred-light renderer reads back: view normal,
// linear depth and position.
const char* kPrepassVertex =
    "uniform float4x4 uModelViewProjectionMatrix; uniform float4x4 uModelViewMatrix;"
    "float3 decodeUnit(float3 p) { return p * (1023.0 * 2.0 / 1022.0) - 1.0; }"
    "BEGIN_PARAMS INPUT0(float3, inPosition) INPUT3(float4, inNormal)"
    " OUTPUT0(float3, outNormal) OUTPUT1(float3, outView) END_PARAMS"
    "{ float4 p = float4(inPosition, 1.0);"
    "  outNormal = mul(uModelViewMatrix, float4(decodeUnit(inNormal.xyz), 0.0)).xyz;"
    "  outView = mul(uModelViewMatrix, p).xyz;"
    "  OUT_POSITION = mul(uModelViewProjectionMatrix, p); }";
const char* kPrepassPixel =
    "BEGIN_PARAMS INPUT0(float3, inNormal) INPUT1(float3, inView)"
    " OUTPUT_COLOR0(float4) OUTPUT_COLOR1(float) OUTPUT_COLOR2(float4) END_PARAMS"
    "{ OUT_COLOR0 = float4(normalize(inNormal), 1.0); OUT_COLOR1 = -inView.z;"
    "  OUT_COLOR2 = float4(inView, 1.0); }";
const char* kLitVertex =
    "uniform float4x4 uModelViewProjectionMatrix;"
    "float3 decodeUnit(float3 p) { return p * (1023.0 * 2.0 / 1022.0) - 1.0; }"
    "BEGIN_PARAMS INPUT0(float3, inPosition) INPUT3(float4, inNormal) OUTPUT0(float3, outNormal) END_PARAMS"
    "{ outNormal = decodeUnit(inNormal.xyz); OUT_POSITION = mul(uModelViewProjectionMatrix, float4(inPosition, 1.0)); }";
const char* kLitPixel =
    "uniform float3 uLightDirection; uniform float3 uLightColor; uniform float3 uAlbedo;"
    "BEGIN_PARAMS INPUT0(float3, inNormal) OUTPUT_COLOR0(float4) END_PARAMS"
    "{ float lambert = max(0.0, dot(normalize(inNormal), -uLightDirection));"
    "  OUT_COLOR0 = float4(uAlbedo * uLightColor * lambert * (1.0 / 3.14159265), 1.0); }";

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  orvo::MeshSceneObject* object = nullptr;
  orvo::Light* light = nullptr;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    SmartReference<orvo::MeshSceneObject> mesh(new orvo::MeshSceneObject(scene.get()));
    mesh->name = "Grid";
    scene->addObject(mesh);
    if (!mesh->setMesh(benchGridMesh(kSide), 0)) return;
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    sub->name = "Default";
    sub->uid = scene->newUid();
    mesh->addChild(sub, false);
    sub->setup(nullptr, 0, mesh->mesh->numIndices(), 0, mesh->mesh->numWireframeIndices());
    object = mesh.get();
    // One directional light without shadows, shining straight onto the grid (its Z axis, +z,
    // points at the light).
    SmartReference<orvo::LightSceneObject> light(new orvo::LightSceneObject(scene.get()));
    light->getLight()->type = orvo::LIGHT_DIRECTIONAL;
    light->getLight()->castShadows = false;
    scene->root->addChild(light, true);
    this->light = light->getLight();
    ready = object->drawRecord.meshBuffer != nullptr;
  }
  ~Bench() {
    scene = nullptr;
    orvo::releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

// The camera both frames use: the grid (x and y in 0..1) filling most of the view from above
// and in front. Camera to world: right, up, backward (the view looks down -z), position.
orvo::CameraView benchCamera() {
  orvo::CameraView view;
  view.width = kWidth;
  view.height = kHeight;
  view.fieldOfView = 45.0f;
  const float eye[3] = {0.5f, -0.45f, 1.1f}, target[3] = {0.5f, 0.5f, 0.0f};
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  const float backLength = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  for (float& v : back) v /= backLength;
  // right = up(0,0,1) x back, up = back x right.
  float right[3] = {-back[1], back[0], 0.0f};
  const float rightLength = std::sqrt(right[0] * right[0] + right[1] * right[1]);
  for (float& v : right) v /= rightLength;
  const float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                       back[0] * right[1] - back[1] * right[0]};
  const float matrix[16] = {right[0], right[1], right[2], 0, up[0], up[1], up[2], 0,
                            back[0],  back[1],  back[2],  0, eye[0], eye[1], eye[2], 1};
  std::copy(matrix, matrix + 16, view.cameraMatrix);
  return view;
}

void pushFloorCamera() {
  const orvo::CameraView view = benchCamera();
  view.pushProjection(0.0f, 0.0f, 0.0f);
  view.pushView();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Mat::pushMatrix(identity);
}

void popFloorCamera() {
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
}

// The floor's targets, shaders and states.
struct Floor {
  cpr::Texture normal, depthTarget, position, color;
  cpr::RenderBuffer depth;
  cpr::Output prepass, lit;
  cpr::Shader prepassShader, litShader;
  cpr::DepthStencilState equalDepth;

  bool create() {
    auto target = [](cpr::Texture& r_texture, uint8_t p_format) {
      cpr::TextureDesc desc;
      desc.width = kWidth;
      desc.height = kHeight;
      desc.format = p_format;
      desc.renderTarget = 1;
      return r_texture.create(desc, nullptr, 0);
    };
    cpr::RenderBufferDesc depthDesc;
    depthDesc.width = kWidth;
    depthDesc.height = kHeight;
    depthDesc.pixelFormat = cpr::DEPTH32_FLOAT;
    if (!target(normal, cpr::RGBA_FLOAT16) || !target(depthTarget, cpr::R_FLOAT32) ||
        !target(position, cpr::RGBA_FLOAT16) || !target(color, cpr::RGBA_FLOAT16) || !depth.create(depthDesc))
      return false;
    cpr::OutputDesc prepassDesc;
    prepassDesc.render[0].texture = &normal;
    prepassDesc.render[1].texture = &depthTarget;
    prepassDesc.render[2].texture = &position;
    prepassDesc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &depth;
    if (!prepass.create(prepassDesc) || !lit.createFromTexture(&color, &depth)) return false;
    cpr::DepthStencilStateDesc equal;
    equal.depthWrite = 0;
    equal.depthTestFunc = cpr::COMPARE_LESS_EQUAL;
    return prepassShader.createFromSource(kPrepassVertex, kPrepassPixel) &&
           litShader.createFromSource(kLitVertex, kLitPixel) && equalDepth.create(equal);
  }

  void draw(const orvo::MeshBuffer& p_mesh) {
    pushFloorCamera();
    p_mesh.bind();
    cpr::Render::setOutput(&prepass);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::setShader(&prepassShader);
    cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
    cpr::Render::setMatrix("uModelViewMatrix", cpr::Mat::getModelView());
    cpr::Render::drawIndexed(p_mesh.numIndices());

    cpr::Render::setOutput(&lit);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::pushDepthStencilState(&equalDepth);
    cpr::Render::setShader(&litShader);
    cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
    const float direction[3] = {-0.3f, -0.5f, -0.81f}, white[3] = {3.0f, 3.0f, 3.0f}, albedo[3] = {0.8f, 0.8f, 0.8f};
    cpr::Render::setVec3Array("uLightDirection", direction, 1);
    cpr::Render::setVec3Array("uLightColor", white, 1);
    cpr::Render::setVec3Array("uAlbedo", albedo, 1);
    cpr::Render::drawIndexed(p_mesh.numIndices());
    cpr::Render::popDepthStencilState();
    cpr::Render::setOutput(nullptr);
    popFloorCamera();
  }
};

// Whether the frame's centre pixel was lit: the mesh was really drawn (waits for the GPU).
bool litCentre(cpr::Output& r_output) {
  uint16_t texel[4] = {0, 0, 0, 0};
  cpr::Render::setOutput(&r_output);
  const bool read = cpr::Render::copyOutputToMemory(texel, {kWidth / 2, kHeight / 2, 1, 1}, 0);
  cpr::Render::setOutput(nullptr);
  return read && (texel[0] | texel[1] | texel[2]) != 0;
}

void BM_FloorTwoPasses(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return r_state.SkipWithError("no Vulkan device or mesh buffer");
  Floor floor;
  if (!floor.create()) return r_state.SkipWithError("the floor's targets or shaders could not be made");
  const orvo::MeshBuffer& mesh = *b.object->drawRecord.meshBuffer;
  floor.draw(mesh);
  if (!litCentre(floor.lit)) return r_state.SkipWithError("the floor drew nothing at the centre");
  for (auto _ : r_state) {
    floor.draw(mesh);
    cpr::Render::finish(0);
  }
  r_state.SetLabel("plain passes, 1,002,528 triangles, 1280 x 720");
}
BENCHMARK(BM_FloorTwoPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneRenderFrame(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return r_state.SkipWithError("no Vulkan device or mesh buffer");
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  orvo::SceneRenderOptions options;
  static_cast<orvo::CameraView&>(options) = benchCamera();
  options.viewMode = orvo::VIEW_FULL_QUALITY;
  renderer->renderFrame(options, *b.scene);
  if (!litCentre(renderer->frameBacking.mainOutput))
    return r_state.SkipWithError("the scene renderer drew nothing at the centre");
  for (auto _ : r_state) {
    renderer->renderFrame(options, *b.scene);
    cpr::Render::finish(0);
  }
  r_state.SetLabel("SceneRender::renderFrame, 1,002,528 triangles, 1280 x 720");
}
BENCHMARK(BM_SceneRenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with the light casting shadows at the lowest shadow quality (a 1536 x 1536
// map of the whole mesh, its 512 x 512 copy and the screen-space resolve).
void BM_SceneRenderFrameShadowed(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return r_state.SkipWithError("no Vulkan device or mesh buffer");
  b.light->castShadows = true;
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  orvo::SceneRenderOptions options;
  static_cast<orvo::CameraView&>(options) = benchCamera();
  options.viewMode = orvo::VIEW_FULL_QUALITY;
  options.shadowQuality = 0;
  renderer->renderFrame(options, *b.scene);
  const bool drawn = litCentre(renderer->frameBacking.mainOutput);
  if (drawn)
    for (auto _ : r_state) {
      renderer->renderFrame(options, *b.scene);
      cpr::Render::finish(0);
    }
  b.light->castShadows = false;
  if (!drawn) return r_state.SkipWithError("the scene renderer drew nothing at the centre");
  r_state.SetLabel("SceneRender::renderFrame, one shadowed directional light, quality 0");
}
BENCHMARK(BM_SceneRenderFrameShadowed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
