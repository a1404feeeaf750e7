// A frame of a 1,000,000-triangle mesh at 1280 x 720 on the machine's Vulkan device (the
// software driver without a GPU), rendered by the scene renderer (full-quality view, the
// default material, one unshadowed directional light) beside its floor in the same run: the
// same index buffer drawn by plain GPU-library passes with the least a lit frame needs, a
// three-target prepass (normal, depth, position) and a one-target lit pass (Lambert under the
// one light) that tests depth for equality. The frame's run draws the floor before each frame
// and reports the ratio; a third run renders the same frame with the light casting shadows at
// the lowest shadow quality. Each iteration is one frame, waited for. A frame benchmark fails
// (and the program exits 1) when the scene has no sky or the frame skipped a pass it stands
// for; the profiled frames' zones (CPU and GPU milliseconds) follow the report, each with the
// FNV-1a hash of its main colour's bytes, so that a change meant to keep the frame's pixels can
// be checked against the hash printed before it.
//
// Run from the repository root or anywhere the data folder is found (shaders and materials
// are loaded from data/).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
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
    object = addBenchGrid(*scene, kSide);
    if (!object) return;
    light = addBenchSun(*scene);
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
  benchGridCameraMatrix(view.cameraMatrix);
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

// Set when a frame benchmark could not measure what it stands for; the program then fails.
bool g_failed = false;
// The zone lines of each benchmark's last profiled frame, printed after the report.
std::map<std::string, std::vector<std::string>> g_zoneLines;

// FNV-1a over the bytes of the frame's main colour, read back whole; 0 when it cannot be read.
uint64_t frameHash(orvo::FrameBacking& r_backing) {
  const size_t size = size_t(kWidth) * kHeight * (cpr::bitsPerPixel(r_backing.mainColor.getDesc().format) / 8);
  std::vector<uint8_t> bytes(size);
  cpr::Render::setOutput(&r_backing.mainOutput);
  const bool read = size > 0 && cpr::Render::copyOutputToMemory(bytes.data(), {0, 0, kWidth, kHeight}, 0);
  cpr::Render::setOutput(nullptr);
  if (!read) return 0;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

void fail(benchmark::State& r_state, const std::string& p_why) {
  g_failed = true;
  r_state.SkipWithError(p_why.c_str());
}

double elapsedMs(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p_start).count();
}

// Renders one profiled frame and checks that it is the frame the benchmark stands for: the
// scene has its sky, and the background, the prepass and the lit pass over the meshes ran.
// Keeps the frame's zone lines (CPU and GPU milliseconds) for the end of the report; the
// reason it is not that frame otherwise.
std::string profiledFrame(orvo::SceneRender& r_renderer, orvo::SceneRenderOptions p_options, const char* p_label) {
  Bench& b = bench();
  if (!b.scene->currentSkyResource || !b.scene->currentSky)
    return "the scene has no sky (is data/sky/default.qxsky built?): lighting would be skipped";
  // The first frames compile the shaders and build the sky's textures; the profiled one does not.
  for (int warm = 0; warm < 2; ++warm) r_renderer.renderFrame(p_options, *b.scene);
  p_options.profile = true;
  r_renderer.renderFrame(p_options, *b.scene);
  std::vector<orvo::Profiler::ZoneTime> times;
  if (!r_renderer.profiler.lastFrameTimes(times)) return "the profiled frame left no zone times";
  for (const char* pass : {"Background", "Prepass", "Lighting", "Main Pass", "Solid Meshes"}) {
    const bool ran = std::any_of(times.begin(), times.end(),
                                 [&](const orvo::Profiler::ZoneTime& p_zone) { return p_zone.name == pass; });
    if (!ran) return std::string("the frame skipped its \"") + pass + "\" pass";
  }
  std::vector<std::string>& lines = g_zoneLines[p_label];
  lines.clear();
  for (const orvo::Profiler::ZoneTime& zone : times) {
    char line[160];
    char gpu[32] = "-";
    if (zone.gpuMs >= 0.0) std::snprintf(gpu, sizeof(gpu), "%.3f", zone.gpuMs);
    std::snprintf(line, sizeof(line), "%s: zone %u %s cpu=%.3f gpu=%s", p_label, zone.depth, zone.name.c_str(),
                  zone.cpuMs, gpu);
    lines.push_back(line);
  }
  char hash[96];
  std::snprintf(hash, sizeof(hash), "%s: pixels fnv1a=%016llx", p_label,
                static_cast<unsigned long long>(frameHash(r_renderer.frameBacking)));
  lines.push_back(hash);
  return std::string();
}

// The frame and its floor, one of each per iteration, so that both see the same load; the
// iteration time is the frame's, "floor_ms" the floor's average and "x_floor" their ratio.
void BM_SceneRenderFrame(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return fail(r_state, "no Vulkan device or mesh buffer");
  Floor floor;
  if (!floor.create()) return fail(r_state, "the floor's targets or shaders could not be made");
  const orvo::MeshBuffer& mesh = *b.object->drawRecord.meshBuffer;
  floor.draw(mesh);
  if (!litCentre(floor.lit)) return fail(r_state, "the floor drew nothing at the centre");
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  orvo::SceneRenderOptions options;
  static_cast<orvo::CameraView&>(options) = benchCamera();
  options.viewMode = orvo::VIEW_FULL_QUALITY;
  const std::string wrong = profiledFrame(*renderer, options, "frame");
  if (!wrong.empty()) return fail(r_state, wrong);
  if (!litCentre(renderer->frameBacking.mainOutput)) return fail(r_state, "the scene renderer drew nothing at the centre");
  double frameMs = 0.0, floorMs = 0.0;
  for (auto _ : r_state) {
    auto start = std::chrono::steady_clock::now();
    floor.draw(mesh);
    cpr::Render::finish(0);
    floorMs += elapsedMs(start);
    start = std::chrono::steady_clock::now();
    renderer->renderFrame(options, *b.scene);
    cpr::Render::finish(0);
    const double ms = elapsedMs(start);
    frameMs += ms;
    r_state.SetIterationTime(ms / 1000.0);
  }
  const double n = double(r_state.iterations());
  r_state.counters["floor_ms"] = n > 0 ? floorMs / n : 0.0;
  r_state.counters["x_floor"] = floorMs > 0.0 ? frameMs / floorMs : 0.0;
  r_state.SetLabel("SceneRender::renderFrame, 1,002,528 triangles, 1280 x 720, beside its floor");
}
BENCHMARK(BM_SceneRenderFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same frame with the light casting shadows at the lowest shadow quality (a 1536 x 1536
// map of the whole mesh, its 512 x 512 copy and the screen-space resolve).
void BM_SceneRenderFrameShadowed(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return fail(r_state, "no Vulkan device or mesh buffer");
  b.light->castShadows = true;
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  orvo::SceneRenderOptions options;
  static_cast<orvo::CameraView&>(options) = benchCamera();
  options.viewMode = orvo::VIEW_FULL_QUALITY;
  options.shadowQuality = 0;
  std::string wrong = profiledFrame(*renderer, options, "shadowed frame");
  if (wrong.empty() && !litCentre(renderer->frameBacking.mainOutput))
    wrong = "the scene renderer drew nothing at the centre";
  if (wrong.empty())
    for (auto _ : r_state) {
      renderer->renderFrame(options, *b.scene);
      cpr::Render::finish(0);
    }
  b.light->castShadows = false;
  if (!wrong.empty()) return fail(r_state, wrong);
  r_state.SetLabel("SceneRender::renderFrame, one shadowed directional light, quality 0");
}
BENCHMARK(BM_SceneRenderFrameShadowed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Exits 1 when a frame benchmark could not measure its frame (no sky, a skipped pass, nothing
// drawn), after the report and the profiled frames' zone lines.
int main(int p_argc, char** p_argv) {
  benchmark::Initialize(&p_argc, p_argv);
  if (benchmark::ReportUnrecognizedArguments(p_argc, p_argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& frame : g_zoneLines)
    for (const std::string& line : frame.second) std::printf("%s\n", line.c_str());
  return g_failed ? 1 : 0;
}
