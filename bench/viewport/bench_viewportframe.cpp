// A scene viewport's frame beside the bare renderer in the same run: a 1,000,000-triangle mesh
// (default material, one unshadowed directional light) at 1280 x 720 on the machine's Vulkan
// device. The bare frame is SceneRender::renderFrame with the viewport's options followed by
// PostRender into an 8-bit sRGB target; the viewport frame is the viewport's whole draw into
// the same target inside the GUI's drawing (options derived from the scene, the camera and the
// view options, the frame, the UI passes, the post-processing, the strip controls). Each
// iteration is one frame, waited for; "bare_ms" is the bare frame's average and "x_bare" the
// ratio. The program exits 1 when a frame could not be measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gui/guidraw.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles
constexpr uint16_t kWidth = 1280;
constexpr uint16_t kHeight = 720;
bool g_failed = false;

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  cpr::Texture color;
  cpr::Output output;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    orvo::MeshSceneObject* mesh = addBenchGrid(*scene, kSide);
    if (!mesh) return;
    addBenchSun(*scene);
    // The main camera over the grid from above and in front.
    orvo::matrix m;
    benchGridCameraMatrix(m.m);
    scene->mainCamera->setWorldTransform(m);
    scene->mainCamera->propagateTransformChanged();
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    cpr::TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    if (!color.createWithData(desc, nullptr) || !output.createFromTexture(&color, nullptr)) return;
    if (!orvo::GUIDraw::init(1.0f)) return;
    ready = mesh->drawRecord.meshBuffer != nullptr;
  }
  ~Bench() {
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    scene = nullptr;
    output = cpr::Output();
    color = cpr::Texture();
    orvo::GUIDraw::shutdown();
    orvo::releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

double elapsedMs(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p_start).count();
}

void fail(benchmark::State& r_state, const std::string& p_why) {
  g_failed = true;
  r_state.SkipWithError(p_why.c_str());
}

// The viewport's draw as the GUI walk makes it: the target current, the GUI's drawing open.
void drawViewport(orvo::ViewportScene& r_viewport, cpr::Output& r_output) {
  cpr::Render::setOutput(&r_output);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  orvo::GUIDraw::begin(true);
  orvo::Control::drawTree(&r_viewport);
  orvo::GUIDraw::end();
  cpr::Render::setOutput(nullptr);
}

void BM_ViewportFrame(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return fail(r_state, "no Vulkan device, target or mesh buffer");
  SmartReference<orvo::ViewportScene> viewport(new orvo::ViewportScene());
  viewport->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, float(kWidth), float(kHeight)));
  // The bare frame: the same options, renderer frame and post-processing, nothing else.
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  SmartReference<orvo::PostRender> post(new orvo::PostRender());
  orvo::SceneRenderOptions options;
  float fx = 1.0f, fy = 1.0f;
  if (!viewport->buildFrameOptions(options, fx, fy)) return fail(r_state, "no frame options");
  orvo::PostRenderParams params;
  params.input = &renderer->frameBacking.mainColor;
  params.output = &b.output;
  params.rect[2] = kWidth;
  params.rect[3] = kHeight;
  params.forceAlphaToOne = true;
  const orvo::PostEffect effect;
  auto bare = [&] {
    renderer->renderFrame(options, *b.scene);
    post->render(params, effect);
    cpr::Render::finish(0);
  };
  bare();
  drawViewport(*viewport, b.output);
  cpr::Render::finish(0);
  if (!viewport->lastFrame.drawn || viewport->lastFrame.renderWidth != kWidth)
    return fail(r_state, "the viewport drew no frame");
  double frameMs = 0.0, bareMs = 0.0;
  for (auto _ : r_state) {
    auto start = std::chrono::steady_clock::now();
    bare();
    bareMs += elapsedMs(start);
    start = std::chrono::steady_clock::now();
    drawViewport(*viewport, b.output);
    cpr::Render::finish(0);
    const double ms = elapsedMs(start);
    frameMs += ms;
    r_state.SetIterationTime(ms / 1000.0);
  }
  const double n = double(r_state.iterations());
  r_state.counters["bare_ms"] = n > 0 ? bareMs / n : 0.0;
  r_state.counters["x_bare"] = bareMs > 0.0 ? frameMs / bareMs : 0.0;
  r_state.SetLabel("ViewportScene frame, 1,002,528 triangles, 1280 x 720, beside renderFrame + PostRender");
}
BENCHMARK(BM_ViewportFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int p_argc, char** p_argv) {
  benchmark::Initialize(&p_argc, p_argv);
  if (benchmark::ReportUnrecognizedArguments(p_argc, p_argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
