// Padding a painted texture on the device, with its floor in the same run:
//   BM_PadTexture  a 4096 x 4096 BGRA8 texture padded through its padding table (RGBA16, built
//                  untimed from the lower half of a 64 x 64-quad grid with 8 smear passes): one
//                  full-target draw reading the table and the source
//   BM_CopyFloor   one plain full-target copy draw of the same texture into a target of its size
// Each iteration waits for the GPU, so the times are the draws' own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/benchgpu.h"
#include "common/benchgridscene.h"
#include "core/log.h"
#include "cpr/render.h"
#include "image/image.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 4096;

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::TextureResource> source, target, table;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    scene = new orvo::Scene(true);
    orvo::MeshSceneObject* grid = addBenchGrid(*scene, 65);
    if (!grid || !grid->drawRecord.meshBuffer) return;
    std::vector<SmartReference<orvo::SubMeshSceneObject>> subMeshes;
    scene->visitSceneObjects([&](orvo::SceneObject& r_object) {
      if (r_object.getTypeCode() == orvo::fourCC("SMHO"))
        subMeshes.emplace_back(static_cast<orvo::SubMeshSceneObject*>(&r_object));
    });
    // Half the triangles: the table pads the other half of the texture.
    for (auto& subMesh : subMeshes) subMesh->setup(nullptr, 0, grid->mesh->numIndices() / 6 * 3, 0, 0);
    table = orvo::LayerPaintSupport::buildPaddingLUT(int32_t(kSide), int32_t(kSide), 8, subMeshes);
    orvo::ImageDesc desc;
    desc.width = desc.height = kSide;
    orvo::ImageHandle image = orvo::createImage(desc);
    std::mt19937 random(153);
    uint8_t* texels = image->level(0, 0).data;
    for (size_t i = 0; i < size_t(kSide) * kSide * 4; ++i) texels[i] = uint8_t(random());
    cpr::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = uint16_t(kSide);
    source = orvo::createTextureResource(textureDesc, image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    textureDesc.renderTarget = 1;
    target = orvo::createTextureResource(textureDesc, nullptr, 0);
    cpr::Render::finish(0);
    ready = table && source && target;
  }
  ~Setup() {
    source = target = table = nullptr;
    scene = nullptr;
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_PadTexture(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device or no padding table");
    return;
  }
  // Untimed: the shader and its pipeline are made on first use.
  orvo::LayerPaintSupport::padTexture(s.source.get(), s.target.get(), s.table.get());
  cpr::Render::finish(0);
  for (auto _ : r_state) {
    orvo::LayerPaintSupport::padTexture(s.source.get(), s.target.get(), s.table.get());
    cpr::Render::finish(0);
  }
  r_state.counters["texels"] = double(kSide) * kSide;
}
BENCHMARK(BM_PadTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CopyFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device or no padding table");
    return;
  }
  orvo::LayerPaintSupport::convertTexture(s.source.get(), s.target.get());
  cpr::Render::finish(0);
  for (auto _ : r_state) {
    orvo::LayerPaintSupport::convertTexture(s.source.get(), s.target.get());
    cpr::Render::finish(0);
  }
  if (!orvo::LayerPaintSupport::lastConversion().copy) r_state.SkipWithError("the floor was not the plain copy");
  r_state.counters["texels"] = double(kSide) * kSide;
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
