// The paint G-buffer on the device, with its floor in the same run:
//   BM_GBufferCreateAndRefresh  GBuffer::create at 4096 x 4096 for a 225 x 225 grid (100,352
//                               triangles, UVs in [0.05, 0.95]^2 so that a skirt exists) and a
//                               full refresh of its samples with 8 texels of padding
//   BM_GBufferFloor             one plain raster of the same triangles into a 4096 x 4096 target
//                               (the UV triangle program) and (skirt size + 5) = 69 plain
//                               full-size compute copies of a 4096 x 4096 RGBA16 texture
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/benchgpu.h"
#include "common/benchgridmesh.h"
#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "material/materialcreate.h"
#include "paint/gbuffer.h"
#include "paint/paintshaders.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

// Must fit the uint16_t texture size and be a multiple of 8, because the floor divides it by 8 to
// get its dispatch counts.
constexpr uint32_t kSide = 4096;
// Vertices along one side, so there are 224 x 224 quads.
constexpr uint32_t kGrid = 225;

// The scene both benchmarks share. ready is set last, so an early return from the constructor
// leaves it false and the benchmarks skip themselves.
struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::Scene> scene;
  orvo::PaintSubMeshList subMeshes;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    scene = new orvo::Scene(false);
    orvo::SmartReference<orvo::Mesh> mesh = benchGridMesh(kGrid);
    float* uv = mesh->attribute(orvo::MESH_ATTR_TEXCOORD0);
    // Maps 0 to 0.05 and 1 to 0.95, over two floats per vertex. It is done before setMesh so that
    // the object is given the moved coordinates.
    for (uint32_t i = 0; i < 2 * mesh->numVertices(); ++i) uv[i] = 0.05f + 0.9f * uv[i];
    orvo::SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(scene.get()));
    if (!object->setMesh(mesh, 0)) return;
    orvo::SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    object->addChild(sub, false);
    sub->setup(orvo::createMaterial("Grid", nullptr, true), 0, mesh->numIndices(), 0, 0);
    scene->root->addChild(object, true);
    subMeshes = {sub.get()};
    ready = true;
  }
  // The destructor body runs before the members are destroyed, so the list and then the scene are
  // let go while gpu is still alive.
  ~Setup() {
    subMeshes.clear();
    scene = nullptr;
  }
};

// Built on the first call and kept until the program exits; a setup that failed is not tried
// again.
Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

// Makes one G-buffer and waits for the device, so a caller that times this call also counts the
// GPU work. Returns null if the creation failed.
orvo::SmartReference<orvo::GBuffer> makeGBuffer(Setup& r_setup, uint32_t p_size) {
  const float center[4] = {0.5f, 0.5f, 0.0f, 0.0f}, extent[4] = {1.0f, 1.0f, 0.1f, 0.0f};
  orvo::SmartReference<orvo::GBuffer> gbuffer = orvo::GBuffer::create(r_setup.subMeshes, center, extent, p_size, p_size);
  if (gbuffer) {
    gbuffer->refreshGBufferSamples(nullptr, 8.0f, false);
    gbuffer->releaseSkirtSDFBuffer();
  }
  cpr::Render::finish();
  return gbuffer;
}

void BM_GBufferCreateAndRefresh(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  makeGBuffer(s, 256);  // untimed: programs and pipelines are made on first use
  uint32_t skirt = 0;
  for (auto _ : r_state) {
    orvo::SmartReference<orvo::GBuffer> gbuffer = makeGBuffer(s, kSide);
    if (!gbuffer || !gbuffer->isValid()) {
      r_state.SkipWithError("the G-buffer was not made");
      return;
    }
    // Read while the G-buffer still exists, since it is released below.
    skirt = gbuffer->getPaddingLUT().skirtSize;
    // Releasing the G-buffer and waiting for the device stay out of the measured time. Left to the
    // end of the scope, the release would be timed.
    r_state.PauseTiming();
    gbuffer = nullptr;
    cpr::Render::finish();
    r_state.ResumeTiming();
  }
  r_state.counters["triangles"] = double(2 * (kGrid - 1) * (kGrid - 1));
  r_state.counters["skirt"] = skirt;
}
// Real time is used because waiting for the GPU takes little CPU time.
BENCHMARK(BM_GBufferCreateAndRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_GBufferFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  orvo::MeshSceneObject* object = s.subMeshes[0]->getParentMesh();
  orvo::SmartReference<orvo::ShaderResource> raster =
      orvo::readyPaintShader("data/shader/paint/layer/renderuvt.vert", "data/shader/paint/layer/renderuvt.frag");
  orvo::SmartReference<orvo::ShaderResource> copy = orvo::readyPaintComputeShader("data/shader/test/copyimage.comp");
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kSide);
  desc.format = cpr::RGBA16;
  // The copies read and write these textures in turn, so a and b share one description; map
  // differs only in its format.
  desc.renderTarget = desc.loadStore = 1;
  cpr::Texture a, b, map;
  cpr::TextureDesc mapDesc = desc;
  mapDesc.format = cpr::RG_FLOAT32;
  if (!raster || !copy || !a.create(desc, nullptr, 0) || !b.create(desc, nullptr, 0) || !map.create(mapDesc, nullptr, 0)) {
    r_state.SkipWithError("the floor's resources were not made");
    return;
  }
  // The count follows the skirt size for this resolution: 64 + 5 = 69 at 4096.
  const uint32_t passes = orvo::LayerPaddingLUT::skirtSizeFor(kSide, kSide) + 5;
  cpr::RasterStateDesc rasterDesc;
  // Triangles are drawn whichever way they wind in UV space.
  rasterDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState cullingOff;
  cullingOff.create(rasterDesc);
  // One complete floor run: the raster, the copies, then the wait. It binds all it needs itself,
  // so it can be repeated as it stands.
  auto run = [&]() {
    cpr::Output target;
    target.createFromTexture(&map, nullptr);
    cpr::Render::setOutput(&target);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::pushRasterState(&cullingOff);
    cpr::Render::setShader(&raster->shader());
    object->drawRecord.meshBuffer->bind();
    cpr::Render::setInt("uTriangleOffset", 1);
    cpr::Render::drawIndexedFrom(object->mesh->numIndices(), 0);
    cpr::Render::popRasterState();
    cpr::Render::setShader(&copy->shader());
    const int32_t size[2] = {int32_t(kSide), int32_t(kSide)};
    for (uint32_t i = 0; i < passes; ++i) {
      cpr::OutputDesc outputDesc;
      // Pass 0 reads a and writes b, pass 1 reads b and writes a. Each copy thus depends on the
      // result of the one before, which keeps the passes in sequence as a chain of full-size
      // steps.
      outputDesc.loadStore[0].texture = i % 2 ? &a : &b;
      cpr::Output output;
      output.create(outputDesc);
      cpr::Render::setOutput(&output);
      cpr::Render::setTexture("tInput", i % 2 ? &b : &a);
      cpr::Render::setInt2Array("uSize", size, 1);
      // 4096 / 8 = 512 groups along each axis, one for each block of 8 x 8 texels.
      cpr::Render::dispatch(kSide / 8, kSide / 8, 1);
    }
    // The outputs are locals of this lambda, so they are unbound before it returns.
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish();
  };
  run();  // untimed: pipelines are made on first use
  // The wait at the end of run is part of the measured time, as it is in makeGBuffer, so the two
  // results can be compared.
  for (auto _ : r_state) run();
  r_state.counters["passes"] = passes;
}
BENCHMARK(BM_GBufferFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
