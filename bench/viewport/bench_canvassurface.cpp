// One frame of the layer painter surface (a 4096 x 4096 Albedo channel, the UV wireframe of a
// 256 x 256 grid and the animated selection outline of a half-selected mask) drawn into a
// 1024 x 1024 target, beside the floor: one plain GUI quad of the same size and texture. Each
// iteration is one frame and waits for the device, 100 frames per case after two untimed
// frames (programs compiled, the wire's cache drawn for the view). The argument's bits add the parts:
// 1 the UV overlay, 2 the selection outline (3: the whole surface), 4 a view that moves every
// frame (7: the whole surface during a pan). On a shared machine compare
// the medians of interleaved repetitions: --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/benchgpu.h"
#include "common/benchgridscene.h"
#include "common/benchmain.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/guidraw.h"
#include "layers/layerproject.h"
#include "viewport/layerpaintersurface.h"
#include "resource/textureresource.h"
#include "scene/scene.h"

namespace {

constexpr int kTarget = 1024;
constexpr int kProject = 4096;

struct CanvasBench {
  BenchGpu gpu;
  bool ready = false;
  cpr::Texture target;
  cpr::Output output;
  std::unique_ptr<orvo::Scene> scene;
  orvo::SubMeshSceneObject* grid = nullptr;
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::SmartReference<orvo::LayerPainterSurface> surface;

  CanvasBench() {
    if (!gpu.up || !orvo::GUIDraw::init(1.0f)) return;
    cpr::TextureDesc desc;
    desc.width = desc.height = kTarget;
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    if (!target.create(desc, nullptr, 0) || !output.createFromTexture(&target, nullptr)) return;
    scene.reset(new orvo::Scene(false));
    orvo::MeshSceneObject* mesh = addBenchGrid(*scene, 256);
    if (!mesh || mesh->getChildren().empty()) return;
    grid = static_cast<orvo::SubMeshSceneObject*>(mesh->getChildren()[0].get());
    project = new orvo::LayerProject();
    project->mapOptions.projectWidth = project->mapOptions.projectHeight = kProject;
    project->channelMask = 1u << 2;
    project->finalizeChannelList();
    project->ensureGpuChannelBuffers();
    if (!project->getChannelTexture(2)) return;
    // The left half of the mask selected.
    std::vector<uint8_t> mask(size_t(kProject) * kProject, 0);
    for (int y = 0; y < kProject; ++y)
      for (int x = 0; x < kProject / 2; ++x) mask[size_t(y) * kProject + x] = 255;
    cpr::TextureDesc maskDesc;
    maskDesc.width = maskDesc.height = kProject;
    maskDesc.format = cpr::R8;
    project->selectionTexture = new orvo::TextureResource();
    if (!project->selectionTexture->texture().createWithData(maskDesc, mask.data())) return;
    orvo::setCurrentProject(project.get());
    surface = new orvo::LayerPainterSurface();
    surface->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, float(kTarget), float(kTarget)));
    surface->viewState().showUVOverlay = true;
    orvo::SubMeshSceneObject* sub = grid;
    surface->uvMeshProvider = [sub]() { return std::vector<orvo::SubMeshSceneObject*>{sub}; };
    ready = true;
  }
  ~CanvasBench() {
    surface = nullptr;
    orvo::setCurrentProject(nullptr);
    project = nullptr;
    scene.reset();
    if (gpu.up) orvo::GUIDraw::shutdown();
  }

  void beginFrame() {
    cpr::Render::setOutput(&output);
    // The whole target: the GUI's scissor stack starts from the current scissor.
    cpr::Render::setViewport({0, 0, kTarget, kTarget});
    cpr::Render::setScissor({0, 0, kTarget, kTarget});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
    cpr::Mat::ortho(0, float(kTarget), 0, float(kTarget), -1, 1, 0);
    cpr::Mat::setMode(cpr::Mat::MODEL);
    orvo::GUIDraw::begin(true);
  }
  void endFrame() {
    orvo::GUIDraw::end();
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish(0);
  }
};

CanvasBench& bench() {
  static CanvasBench shared;
  return shared;
}

void BM_PainterSurfaceFrame(benchmark::State& r_state) {
  CanvasBench& b = bench();
  if (!b.ready) {
    r_state.SkipWithError("no Vulkan device or the canvas cannot be set up");
    return;
  }
  b.surface->viewState().showUVOverlay = r_state.range(0) & 1;
  orvo::SmartReference<orvo::TextureResource> keep = b.project->selectionTexture;
  if (!(r_state.range(0) & 2)) b.project->selectionTexture = nullptr;
  // Two frames before the clock runs: programs compiled, the wire's cache drawn for this view
  // (its second frame).
  for (int i = 0; i < 2; ++i) {
    b.beginFrame();
    b.surface->drawSelf();
    b.endFrame();
  }
  // Bit 4: the view moves every frame (a pan drag), so the wire is drawn again each time.
  const bool moving = r_state.range(0) & 4;
  int frame = 0;
  for (auto _ : r_state) {
    if (moving) b.surface->setPan((++frame & 1) ? 0.01f : 0.0f, 0.0f);
    b.beginFrame();
    b.surface->drawSelf();
    b.endFrame();
  }
  b.surface->setPan(0.0f, 0.0f);
  b.project->selectionTexture = keep;
  r_state.counters["outlines"] = double(b.surface->outlineDraws());
  r_state.counters["uvDraws"] = double(b.surface->uvOverlayDraws());
}
BENCHMARK(BM_PainterSurfaceFrame)->Arg(3)->Arg(0)->Arg(1)->Arg(2)->Arg(7)->Iterations(100)->Unit(benchmark::kMillisecond);

// The floor: the same texture as one plain GUI quad of the surface's size.
void BM_PlainTexturedQuadFrame(benchmark::State& r_state) {
  CanvasBench& b = bench();
  if (!b.ready) {
    r_state.SkipWithError("no Vulkan device or the canvas cannot be set up");
    return;
  }
  orvo::SmartReference<orvo::TextureResource> texture = b.project->getChannelTexture(2);
  auto frame = [&] {
    b.beginFrame();
    orvo::GUIQuad quad = orvo::GUIQuad::rect(0.0f, 0.0f, float(kTarget), float(kTarget));
    quad.setUV(0.0f, 0.0f, 1.0f, 1.0f);
    orvo::GUIDraw::bindProgram(&texture->texture(), 0);
    orvo::GUIDraw::addQuad(quad);
    orvo::GUIDraw::flush();
    b.endFrame();
  };
  frame();
  for (auto _ : r_state) frame();
}
BENCHMARK(BM_PlainTexturedQuadFrame)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
