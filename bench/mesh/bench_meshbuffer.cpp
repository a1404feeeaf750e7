// Making the GPU form of a 1,000,000-vertex mesh (a 1000 x 1000 grid with normals, tangents,
// bitangents and texture coordinates): createMeshBuffer, which packs the vertex records and
// both index lists and uploads them, beside the floors measured in the same run on the same
// byte count: a memcpy of the packed bytes, and one plain cpr::Buffer created with them.
// Every GPU case waits for its upload to finish (Render::finish), so the copies are counted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/benchgridmesh.h"
#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/render.h"
#include "material/creatematerial.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshbufferpacking.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 1000;

SmartReference<orvo::Mesh> gridMesh() { return benchGridMesh(kSide); }

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Mesh> mesh;
  SmartReference<orvo::MaterialResource> material;
  std::vector<uint8_t> packed;  // vertex records and both index lists, as uploaded
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    mesh = gridMesh();
    material = orvo::createMaterial();
    if (!material || !material->firstPassShader()) return;
    orvo::PackedMeshBuffers buffers;
    orvo::packMeshBuffers(mesh, buffers);
    const uint8_t* vertices = reinterpret_cast<const uint8_t*>(buffers.vertices.data());
    packed.assign(vertices, vertices + buffers.vertices.size() * 4);
    packed.insert(packed.end(), buffers.indices.begin(), buffers.indices.end());
    packed.insert(packed.end(), buffers.wireframeIndices.begin(), buffers.wireframeIndices.end());
    ready = true;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void setBytes(benchmark::State& p_state) {
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(bench().packed.size()));
  p_state.counters["MB"] = double(bench().packed.size()) / 1e6;
}

void BM_MeshBufferCreate(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  for (auto _ : p_state) {
    SmartReference<orvo::MeshBuffer> buffer = orvo::createMeshBuffer(b.mesh, b.material);
    if (!buffer) return p_state.SkipWithError("create failed");
    cpr::Render::finish(0);
  }
  setBytes(p_state);
}

void BM_PackOnly(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  orvo::PackedMeshBuffers buffers;
  for (auto _ : p_state) {
    orvo::packMeshBuffers(b.mesh, buffers);
    benchmark::DoNotOptimize(buffers.vertices.data());
  }
  setBytes(p_state);
}

void BM_MemcpyPackedBytes(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  std::vector<uint8_t> target(b.packed.size());
  for (auto _ : p_state) {
    std::memcpy(target.data(), b.packed.data(), b.packed.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  setBytes(p_state);
}

void BM_PlainBufferUpload(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  for (auto _ : p_state) {
    cpr::BufferDesc desc;
    desc.data = b.packed.data();
    desc.size = b.packed.size();
    desc.type = cpr::BUFFER_VERTEX;
    cpr::Buffer buffer;
    if (!buffer.create(desc)) return p_state.SkipWithError("create failed");
    cpr::Render::finish(0);
  }
  setBytes(p_state);
}

BENCHMARK(BM_MeshBufferCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPackedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBufferUpload)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // GPU objects go before the device.
  Bench& b = bench();
  b.material.reset();
  orvo::releaseAllResources();
  if (b.ready || b.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(b.device);
  }
  benchmark::Shutdown();
  return 0;
}
