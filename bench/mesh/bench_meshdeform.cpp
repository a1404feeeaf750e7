// One material displacement update of a 1,000,000-vertex mesh object on the device (the shared
// 1000 x 1000 grid): the material's vertex pass, the normal restore pass, the seam pass and the
// normal pass, waited for; beside the CPU path that puts the same mesh into the same vertex
// buffer (packing the records and uploading them, waited for) in the same run; then the
// passes one by one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/benchgridmesh.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "cpr/render.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "resource/resource.h"
#include "scene/meshdeform.h"
#include "scene/meshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::MeshSceneObject> object;
  SmartReference<orvo::MaterialResource> material;
  orvo::SubMeshRange range;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    // A height map with some variation, so the normal pass has work to do.
    const std::string map = "/tmp/kelvane_bench_meshdeform.png";
    orvo::ImageDesc desc;
    desc.width = desc.height = 64;
    desc.format = cpr::BGRA8;
    orvo::ImageHandle image = orvo::createImage(desc);
    if (!image) return;
    auto* texels = static_cast<uint8_t*>(image->level(0, 0).data);
    for (uint32_t i = 0; i < 64 * 64 * 4; ++i) texels[i] = uint8_t((i / 4 % 64) * 4 ^ (i / 256) * 4);
    if (!orvo::saveImageFileConverted(image, map.c_str())) return;
    material = orvo::makeReference<orvo::MaterialResource>();
    const std::string text = "@Sub SRDisplacement = SRDisplacementHeight\n    Displacement Map = @Tex fileFull \"" + map +
                             "\" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex\n    Generate Normals = 1\n"
                             "@End\n@Sub SRMerge = SRMerge\n@End\n";
    if (!material->fromString(text.c_str())) return;
    object = SmartReference<orvo::MeshSceneObject>(new orvo::MeshSceneObject(nullptr));
    if (!object->setMesh(benchGridMesh(1000), 0)) return;
    range = orvo::SubMeshRange{0, object->mesh->numIndices(), 0, 0};
    // The first update builds the cached inputs and compiles the pass shaders.
    ready = update();
  }

  bool update() {
    if (!orvo::MeshDeform::updateDynamicMaterialMesh(material.get(), object.get(), range)) return false;
    const bool restored = orvo::MeshDeform::restoreNormals(object.get());
    orvo::MeshDeform::finalizeMeshBuffer(object.get());
    cpr::Render::finish(0);
    return restored && object->staging.mNormalsComputed;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_DisplacementUpdateFourPasses(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or the displacement failed");
  for (auto _ : p_state)
    if (!b.update()) return p_state.SkipWithError("update failed");
  p_state.counters["vertices"] = double(b.object->mesh->numVertices());
}

void BM_PushCPUToGPUSameMesh(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or the displacement failed");
  orvo::MeshDeformStaging& staging = b.object->staging;
  orvo::MeshBuffer& buffer = *b.object->drawRecord.meshBuffer;
  for (auto _ : p_state) {
    if (!staging.updateCPUMeshBuffer(b.object->mesh, buffer) || !staging.pushCPUToGPU(buffer.vertexBuffer()))
      return p_state.SkipWithError("push failed");
    cpr::Render::finish(0);
  }
}

// The passes one by one, each waited for: where the update's time goes.
template <bool (*Pass)(orvo::MeshSceneObject*)>
void BM_OnePass(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or the displacement failed");
  for (auto _ : p_state) {
    if (!Pass(b.object.get())) return p_state.SkipWithError("the pass failed");
    cpr::Render::finish(0);
  }
}

void BM_MaterialAndSeamPasses(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or the displacement failed");
  for (auto _ : p_state) {
    if (!orvo::MeshDeform::updateDynamicMaterialMesh(b.material.get(), b.object.get(), b.range))
      return p_state.SkipWithError("update failed");
    cpr::Render::finish(0);
  }
}

BENCHMARK(BM_DisplacementUpdateFourPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushCPUToGPUSameMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialAndSeamPasses)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OnePass, orvo::MeshDeform::restoreNormals)->Name("BM_RestorePass")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OnePass, orvo::MeshDeform::fuseUVSeams)->Name("BM_SeamPass")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OnePass, orvo::MeshDeform::computeNormals)->Name("BM_NormalPass")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // GPU objects go before the device.
  Bench& b = bench();
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  b.object = nullptr;
  b.material = nullptr;
  orvo::discardEvents();
  orvo::releaseAllResources();
  if (b.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(b.device);
  }
  benchmark::Shutdown();
  return 0;
}
