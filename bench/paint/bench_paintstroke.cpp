// The layer painter's stroke on the device, with its floor in the same run:
//   BM_PaintStroke   a stroke of about 10,000 dabs of radius 16 texels (Size 15.625, spacing
//                    0.01) along a serpentine on a two-triangle plane painting a 2048 x 2048
//                    paint layer: placement, splots, the stroke pass, precomposite, composite
//   BM_StrokeFloor   the same number of footprints drawn as plain quads (13 per draw) with a
//                    plain blend into a 2048 x 2048 target
// Counters: dabs per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/benchgpu.h"
#include "common/benchgridmesh.h"
#include "common/benchmain.h"
#include "cpr/blendstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "material/materialcreate.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "paint/paintshaders.h"
#include "paint/paintsurfacecontext.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace {

// Two benchmarks share one lazily built Setup, which holds the device, the scene, the project and
// a prepared stroke path. The first replays that path through LayerPainter's press, drag and
// release calls, and the second draws its own quads straight through cpr. Both do one untimed run
// first and end every run with Render::finish, so the GPU's work falls inside the measured wall
// time. When Setup ends early, ready stays false and both cases skip with an error.
constexpr uint32_t kSide = 2048;
constexpr float kSize = 15.625f;  // 0.0005 x 15.625 x 2048 = 16 texels
// Distance between dabs in UV units: the diameter, kSize x 0.001 = 0.015625, times the spacing
// 0.01 gives 0.00015625, or 0.32 texels at 2048. It has to follow the Size and Spacing set on the
// brush, or the path length no longer yields about kDabs dabs.
constexpr float kStep = kSize * 0.001f * 0.01f;
constexpr int kDabs = 10000;

namespace LP = orvo::LayerPainter;

// Member order matters: members are destroyed in reverse, so gpu outlives the references declared
// after it. paint is a plain pointer to the layer's content effect and is usable only while
// project keeps that layer.
struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::Scene> scene;
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::EffectPaint* paint = nullptr;
  std::vector<float> path;  // u, v pairs
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    orvo::registerPaintEffect();
    scene = new orvo::Scene(false);
    orvo::SmartReference<orvo::Mesh> mesh = benchGridMesh(2);  // two triangles
    orvo::SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(scene.get()));
    if (!object->setMesh(mesh, 0)) return;
    orvo::SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    object->addChild(sub, false);
    sub->setup(orvo::createMaterial("Plane", nullptr, true), 0, mesh->numIndices(), 0, 0);
    scene->root->addChild(object, true);
    orvo::paintSurfaceContext().subMeshes = {sub.get()};
    project = new orvo::LayerProject();
    orvo::ProjectMapOptions options = project->mapOptions;
    // The map must be kSide texels wide for the radius to come out at 16 texels.
    options.projectWidth = options.projectHeight = int32_t(kSide);
    project->setMapOptions(options);
    project->channelMask = 0xFFFFFFu;
    orvo::SmartReference<orvo::Layer> layer = project->newEffectLayer(orvo::effectTag("PINT"));
    if (!layer) return;
    project->insertAndSelect(layer);
    paint = dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get());
    if (!paint) return;
    orvo::PaintToolSettings& slot = paint->tools.slot(0);
    slot.brush.projection.mode = orvo::PROJECTION_UV;
    slot.brush.tip.param(orvo::BRUSH_SIZE).value = kSize;
    slot.brush.tip.param(orvo::BRUSH_SPACING).value = 0.01f;
    slot.brush.tip.param(orvo::BRUSH_HARDNESS).value = 1.0f;
    // Channel 2 is named three times, in this mask, in the material colour and in setActiveEffect;
    // the three must agree.
    slot.channelMask = 1u << 2;
    slot.material.setChannelColor(2, 1.0f, 0.0f, 0.0f);
    LP::initialize();
    LP::state().paintingRequested = LP::state().compositeWanted = true;
    LP::setActiveEffect(paint, 2);
    LP::updateFrame();
    // A serpentine of samples 0.05 apart whose length holds kDabs - 1 spacings.
    const float total = kStep * float(kDabs - 1);
    float walked = 0.0f, u = 0.1f, v = 0.1f, direction = 1.0f;
    path = {u, v};
    // One row spans 0.8 in u. The total is 9999 x 0.00015625, about 1.562, so the path is a full
    // row, a turn of 0.05 in v and about 0.71 of the way back.
    while (walked < total) {
      // The last step is shortened so that the walk ends on total instead of overshooting it.
      const float step = std::min(0.05f, total - walked);
      float next = u + direction * step;
      // At a row's end u stays put and only v moves, so the turn is itself a 0.05 segment and
      // counts towards the walked length.
      if (next > 0.9f || next < 0.1f) {
        v += 0.05f;
        direction = -direction;
        path.push_back(u);
        path.push_back(v);
        walked += 0.05f;
        continue;
      }
      u = next;
      walked += step;
      path.push_back(u);
      path.push_back(v);
    }
    ready = LP::state().resourcesAllocated;
  }
  // The painter shuts down and the surface list is emptied while the project and scene still
  // exist; both are then released before gpu.
  ~Setup() {
    LP::shutdown();
    orvo::paintSurfaceContext().subMeshes.clear();
    project = nullptr;
    scene = nullptr;
  }
};

// Built on the first call and kept until the program exits, so whichever benchmark runs first pays
// for it outside its timed loop.
Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

// Paints the whole path as one stroke: the first sample presses, the later ones drag. Clearing the
// recorded strokes afterwards keeps them from piling up over the iterations. The result is the dab
// count the painter reports, not kDabs.
size_t paintOnce(Setup& r_setup) {
  LP::CanvasInputParams params;
  for (size_t i = 0; i + 1 < r_setup.path.size(); i += 2) {
    params.canvasU = r_setup.path[i];
    params.canvasV = r_setup.path[i + 1];
    if (i == 0) LP::onCanvasPress(params);
    else LP::onCanvasDrag(params, false);
  }
  LP::onRelease();
  cpr::Render::finish();
  r_setup.paint->strokes.clear();
  return LP::state().lastStroke.dabs;
}

void BM_PaintStroke(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  size_t dabs = paintOnce(s);  // untimed: programs and pipelines are made on first use
  for (auto _ : r_state) dabs = paintOnce(s);
  r_state.counters["dabs"] = double(dabs);
  // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time.
  r_state.counters["dabs_per_second"] =
      benchmark::Counter(double(dabs) * double(r_state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Needs Setup for its device; the target, states and quads are its own.
void BM_StrokeFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  cpr::Texture target;
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kSide);
  desc.format = cpr::R16;
  desc.renderTarget = 1;
  target.create(desc, nullptr, 0);
  cpr::Output output;
  output.createFromTexture(&target, nullptr);
  orvo::SmartReference<orvo::ShaderResource> shader =
      orvo::readyPaintShader("data/shader/paint/splotquad.vert", "data/shader/paint/splotquad.frag");
  cpr::BlendState plain;
  plain.create(cpr::BlendStateDesc());
  cpr::RasterStateDesc rasterDesc;
  rasterDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState raster;
  raster.create(rasterDesc);
  if (!shader || !output.valid()) {
    r_state.SkipWithError("the floor's program or target is missing");
    return;
  }
  // The footprints of the stroke: centres along the same serpentine at the spacing.
  std::vector<float> quads;
  const float half = 16.0f / float(kSide);
  // Each quad is a centre and two half extents in UV. While u crosses once from 0.1 to 0.9, v
  // sweeps that range seven times: i = 5000 gives t = 0.5 and the centre (0.5, 0.5).
  for (int i = 0; i < kDabs; ++i) {
    const float t = float(i) / float(kDabs);
    quads.insert(quads.end(), {0.1f + 0.8f * t, 0.1f + 0.8f * std::fmod(t * 7.0f, 1.0f), half, half});
  }
  auto draw = [&]() {
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&output);
    cpr::Render::setViewport({0, 0, int32_t(kSide), int32_t(kSide)});
    cpr::Render::setScissor({0, 0, int32_t(kSide), int32_t(kSide)});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::pushBlendState(&plain);
    cpr::Render::pushRasterState(&raster);
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(0);
    // 10,000 quads take 770 draws: 769 full ones and a last one of 3 quads, or 18 vertices. The
    // batch is padded with zeros because 13 vectors are uploaded every time, even when fewer are
    // drawn.
    for (int i = 0; i < kDabs; i += 13) {
      const int count = std::min(13, kDabs - i);
      std::vector<float> batch(quads.begin() + 4 * i, quads.begin() + 4 * (i + count));
      batch.resize(13 * 4, 0.0f);
      cpr::Render::setVec4Array("uQuadCenter", batch.data(), 13);
      cpr::Render::draw(uint32_t(6 * count));
    }
    cpr::Render::popRasterState();
    cpr::Render::popBlendState();
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish();
  };
  draw();
  for (auto _ : r_state) draw();
  r_state.counters["dabs_per_second"] =
      benchmark::Counter(double(kDabs) * double(r_state.iterations()), benchmark::Counter::kIsRate);
  // The last draw ended with finish, so the GPU no longer uses these objects. The output goes
  // before the texture it was made from.
  raster.destroy();
  plain.destroy();
  output.destroy();
  target.destroy();
}
BENCHMARK(BM_StrokeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KV_BENCHMARK_MAIN();
