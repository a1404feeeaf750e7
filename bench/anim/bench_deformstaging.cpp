// The CPU path of the deformation staging on 1,000,000 vertices (a 1000 x 1000 grid with a
// full tangent frame and texture coordinates): updateCPUMeshBuffer (packing the records) and
// pushCPUToGPU (uploading them into the mesh buffer's vertex buffer, waited for), beside a
// memcpy of the same bytes in the same run. CPU times are the whole process's (the packing and
// the driver's copy run on other threads too), so they compare the work done, whatever the load.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "material/creatematerial.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "resource/resource.h"
#include "scene/meshdeformstaging.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 1000;

// The grid has all its vertices but only six indices, since the work measured here goes by vertex
// count. Two triangles are enough to give the mesh an index list.
SmartReference<orvo::Mesh> gridMesh() {
  const uint32_t n = kSide * kSide;
  orvo::MeshDesc desc{6, n, 0, 0};
  SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t v = 0; v < n; ++v) {
    // Column and row come from the remainder and quotient of v, and dividing by kSide - 1 makes
    // the last one land exactly on 1. For v = 1999 the column is 999 and the row 1, so u = 1 and w
    // = 1/999.
    const float u = float(v % kSide) / (kSide - 1), w = float(v / kSide) / (kSide - 1);
    const float p[3] = {u, w, 0.1f * u * w}, nrm[3] = {0, 0, 1}, t[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    std::memcpy(position + size_t(v) * 3, p, 12);
    std::memcpy(normal + size_t(v) * 3, nrm, 12);
    std::memcpy(tangent + size_t(v) * 3, t, 12);
    std::memcpy(bitangent + size_t(v) * 3, b, 12);
    uv[size_t(v) * 2] = u;
    uv[size_t(v) * 2 + 1] = w;
  }
  // Both triangles cover the first grid cell, whose corners are vertices 0, 1, 1001 and 1000.
  const uint32_t triangles[6] = {0, 1, kSide + 1, 0, kSide + 1, kSide};
  std::memcpy(mesh->indices(), triangles, sizeof(triangles));
  return mesh;
}

// State shared by the benchmarks. The device is declared first, so it is built before the members
// that depend on it.
struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Mesh> mesh;
  SmartReference<orvo::MeshBuffer> buffer;
  orvo::MeshDeformStaging staging;
  bool ready = false;

  // Any failing step leaves ready false, which makes each benchmark skip itself instead of
  // touching missing objects.
  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    mesh = gridMesh();
    buffer = orvo::createMeshBuffer(mesh, orvo::createMaterial());
    // This first packing also gives cpuData its size and content. BM_PushOnly and
    // BM_MemcpySameBytes never pack themselves, so they depend on it when a filter runs them
    // alone.
    ready = bool(buffer) && staging.updateCPUMeshBuffer(mesh, *buffer);
  }
  uint64_t bytes() const { return uint64_t(staging.cpuData().size()) * 4; }
};

Bench& bench() {
  // Built on the first call, so device creation and the first packing happen before a benchmark's
  // timed loop starts.
  static Bench s_bench;
  return s_bench;
}

void setBytes(benchmark::State& p_state) {
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(bench().bytes()));
  p_state.counters["MB"] = double(bench().bytes()) / 1e6;
}

void BM_UpdateAndPush(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  for (auto _ : p_state) {
    // The push is reached only when packing succeeded, because || stops at the first failure.
    if (!b.staging.updateCPUMeshBuffer(b.mesh, *b.buffer) || !b.staging.pushCPUToGPU(b.buffer->vertexBuffer()))
      return p_state.SkipWithError("push failed");
    // Waiting inside the loop charges each iteration for its own upload, rather than leaving it to
    // a later one.
    cpr::Render::finish(0);
  }
  setBytes(p_state);
}

void BM_UpdateOnly(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  for (auto _ : p_state) b.staging.updateCPUMeshBuffer(b.mesh, *b.buffer);
  setBytes(p_state);
}

void BM_PushOnly(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  for (auto _ : p_state) {
    b.staging.pushCPUToGPU(b.buffer->vertexBuffer());
    cpr::Render::finish(0);
  }
  setBytes(p_state);
}

void BM_MemcpySameBytes(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device");
  // Allocated and zero-filled before the loop, so the timing covers the copy and not the
  // allocation.
  std::vector<uint32_t> target(b.staging.cpuData().size());
  for (auto _ : p_state) {
    std::memcpy(target.data(), b.staging.cpuData().data(), b.bytes());
    benchmark::DoNotOptimize(target.data());
    // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  setBytes(p_state);
}

BENCHMARK(BM_UpdateAndPush)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_UpdateOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PushOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN because the teardown has to run in a fixed order, before
// static destructors.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // GPU objects go before the device.
  Bench& b = bench();
  b.staging.reset();
  b.buffer.reset();
  orvo::releaseAllResources();
  // The handle is empty when device creation failed, and then there is nothing to wait for or
  // destroy.
  if (b.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(b.device);
  }
  benchmark::Shutdown();
  return 0;
}
