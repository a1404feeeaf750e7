// The compute ray tracer beside Embree in the same run (goals: the BVH within 3x of
// rtcCommitScene at the same quality, the rays within 6x of rtcIntersect16 on every core).
//   BM_MeshBVH/2|1        BVHBuilder with the compute backend's mesh settings (high quality with
//                         spatial splits; medium, as for deformed meshes), build and flatten
//   BM_EmbreeCommitScene/1|2  an Embree scene of the same triangles, rtcCommitScene at Embree's
//                         default (medium, 1) and at its high quality (2, spatial splits: like
//                         for like with BM_MeshBVH/2)
//   BM_ComputeTrace/0|1   1M primary (0) or incoherent (1) rays through the trace library on the
//                         GPU device, one dispatch run to completion (the hits are read back
//                         once, after the timed runs)
//   BM_EmbreeIntersect16/0|1  the same rays through rtcIntersect16, packets of 16, one thread
//                         per hardware thread
// Both ray benchmarks report the process's CPU time beside the wall time: on a shared machine the
// CPU time of the tracer's worker threads varies far less from run to run than the wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <embree3/rtcore.h>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "resource/shaderdefines.h"
#include "resource/shaderresource.h"
#include "scene/meshdrawrecord.h"
#include "trace/bvhbuilder.h"
#include "trace/generictracebackend.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kRings = 500, kSegments = 1000;  // 1M triangles
constexpr uint32_t kRays = 1u << 20;

SmartReference<orvo::Mesh> sphereMesh() {
  orvo::MeshDesc desc;
  desc.numVertices = (kRings + 1) * (kSegments + 1);
  desc.numIndices = kRings * kSegments * 6;
  SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  for (uint32_t i = 0; i <= kRings; ++i) {
    const double theta = M_PI * i / kRings;
    for (uint32_t j = 0; j <= kSegments; ++j) {
      const double phi = 2 * M_PI * j / kSegments;
      float* v = p + size_t(i * (kSegments + 1) + j) * 3;
      v[0] = float(std::sin(theta) * std::cos(phi));
      v[1] = float(std::cos(theta));
      v[2] = float(std::sin(theta) * std::sin(phi));
    }
  }
  uint32_t* index = mesh->indices();
  for (uint32_t i = 0; i < kRings; ++i)
    for (uint32_t j = 0; j < kSegments; ++j) {
      const uint32_t a = i * (kSegments + 1) + j, b = a + kSegments + 1;
      const uint32_t quad[6] = {a, a + 1, b, a + 1, b + 1, b};
      std::memcpy(index, quad, sizeof(quad));
      index += 6;
    }
  return mesh;
}

// Origin xyz, tmin, direction xyz, tmax: primary rays of a pinhole camera at z = 3 looking at
// the sphere, or incoherent rays from random points near the surface in random directions.
std::vector<float> makeRays(bool p_incoherent) {
  std::vector<float> rays(size_t(kRays) * 8);
  std::mt19937 random(97);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  const uint32_t side = 1024;
  for (uint32_t r = 0; r < kRays; ++r) {
    float* ray = &rays[size_t(r) * 8];
    if (!p_incoherent) {
      const float x = (float(r % side) + 0.5f) / side * 2.4f - 1.2f, y = (float(r / side) + 0.5f) / side * 2.4f - 1.2f;
      const float d[3] = {x, y, -3.0f};
      const float o[3] = {0.0f, 0.0f, 3.0f};
      std::memcpy(ray, o, 12);
      std::memcpy(ray + 4, d, 12);
    } else {
      float o[3] = {normal(random), normal(random), normal(random)};
      const float len = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]) + 1e-6f;
      for (float& c : o) c = c / len * 1.001f;
      const float d[3] = {normal(random), normal(random), normal(random)};
      std::memcpy(ray, o, 12);
      std::memcpy(ray + 4, d, 12);
    }
    ray[3] = 0.0f;
    ray[7] = 1e30f;
  }
  return rays;
}

struct Shared {
  SmartReference<orvo::Mesh> mesh = sphereMesh();
  RTCDevice device = rtcNewDevice(nullptr);
  std::vector<float> rays[2] = {makeRays(false), makeRays(true)};
};

Shared& shared() {
  static Shared s_shared;
  return s_shared;
}

void BM_MeshBVH(benchmark::State& p_state) {
  Shared& s = shared();
  for (auto _ : p_state) {
    orvo::BVHBuildSettings settings = orvo::meshBVHSettings(0);
    settings.quality = int32_t(p_state.range(0));
    orvo::BVHBuilder builder(settings, s.device);
    std::vector<orvo::BVHVertex> vertices;
    builder.setMeshPrimitives(*s.mesh, {{0, s.mesh->numIndices()}}, &vertices, nullptr);
    builder.build();
    orvo::FlatBVH flat;
    builder.flatten(flat);
    benchmark::DoNotOptimize(flat.nodes.data());
  }
  p_state.counters["triangles"] = double(s.mesh->numTriangles());
}

RTCScene embreeScene(const orvo::Mesh& p_mesh, RTCDevice p_device,
                     RTCBuildQuality p_quality = RTC_BUILD_QUALITY_MEDIUM) {
  RTCScene scene = rtcNewScene(p_device);
  rtcSetSceneBuildQuality(scene, p_quality);
  RTCGeometry geometry = rtcNewGeometry(p_device, RTC_GEOMETRY_TYPE_TRIANGLE);
  rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                             p_mesh.attribute(orvo::MESH_ATTR_POSITION), 0, 12, p_mesh.numVertices());
  rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, p_mesh.indices(), 0, 12,
                             p_mesh.numTriangles());
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  return scene;
}

void BM_EmbreeCommitScene(benchmark::State& p_state) {
  Shared& s = shared();
  const RTCBuildQuality quality = p_state.range(0) == 2 ? RTC_BUILD_QUALITY_HIGH : RTC_BUILD_QUALITY_MEDIUM;
  for (auto _ : p_state) {
    RTCScene scene = embreeScene(*s.mesh, s.device, quality);
    benchmark::DoNotOptimize(scene);
    rtcReleaseScene(scene);
  }
}

void BM_EmbreeIntersect16(benchmark::State& p_state) {
  Shared& s = shared();
  const std::vector<float>& rays = s.rays[p_state.range(0)];
  RTCScene scene = embreeScene(*s.mesh, s.device);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  uint64_t hits = 0;
  for (auto _ : p_state) {
    std::vector<uint64_t> counts(threads, 0);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (uint32_t first = t * 16; first < kRays; first += threads * 16) {
          alignas(64) RTCRayHit16 packet;
          alignas(64) int valid[16];
          for (int k = 0; k < 16; ++k) {
            const float* ray = &rays[size_t(first + k) * 8];
            valid[k] = -1;
            packet.ray.org_x[k] = ray[0];
            packet.ray.org_y[k] = ray[1];
            packet.ray.org_z[k] = ray[2];
            packet.ray.tnear[k] = ray[3];
            packet.ray.dir_x[k] = ray[4];
            packet.ray.dir_y[k] = ray[5];
            packet.ray.dir_z[k] = ray[6];
            packet.ray.tfar[k] = ray[7];
            packet.ray.mask[k] = 0xFFFFFFFFu;
            packet.ray.flags[k] = 0;
            packet.ray.time[k] = 0.0f;
            packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
          }
          rtcIntersect16(valid, scene, &context, &packet);
          for (int k = 0; k < 16; ++k) counts[t] += packet.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
        }
      });
    }
    for (std::thread& w : workers) w.join();
    hits = 0;
    for (uint64_t c : counts) hits += c;
  }
  rtcReleaseScene(scene);
  p_state.counters["rays/s"] = benchmark::Counter(double(kRays), benchmark::Counter::kIsIterationInvariantRate);
  p_state.counters["hits"] = double(hits);
}

// The sphere as a traceable mesh, without a scene object.
class BenchTraceable : public orvo::TraceableMesh {
 public:
  explicit BenchTraceable(SmartReference<orvo::Mesh> p_mesh) : m_mesh(p_mesh) {}
  orvo::SceneObject* getSceneObject() override { return nullptr; }
  orvo::MeshDrawRecord* getTransform() override { return &m_record; }
  void collectSubMeshRanges(std::vector<orvo::SubMeshDrawItem*>&, bool) override {}
  SmartReference<orvo::Mesh> getMesh() override { return m_mesh; }
  uint64_t computeHash(bool) override { return 1; }
  bool isHidden() override { return false; }
  bool isDeformed() override { return false; }

 private:
  SmartReference<orvo::Mesh> m_mesh;
  orvo::MeshDrawRecord m_record;
};

struct Gpu {
  platform::VulkanDevice device;
  SmartReference<orvo::GenericTraceBackend> backend;
  std::unique_ptr<BenchTraceable> traceable;
  SmartReference<orvo::ShaderResource> program;
  cpr::Buffer rays[2], hits;
  bool ready = false;

  Gpu() {
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    backend = new orvo::GenericTraceBackend();
    traceable = std::make_unique<BenchTraceable>(shared().mesh);
    const uint32_t handle = backend->addMesh(*traceable, {{0, shared().mesh->numIndices()}}, 0x1b);
    if (!handle || !backend->buildScene({handle}, {orvo::matrix::identity()}, orvo::TraceSceneBuildOptions{})) return;
    orvo::ShaderDefines defines;
    backend->addTraceRayLibrary(defines, orvo::TraceRayOptions{});
    program = orvo::getShaderResource("data/shader/test/traceRays.comp", defines);
    if (!program || !program->waitForShader()) return;
    for (int k = 0; k < 2; ++k) {
      cpr::BufferDesc desc;
      desc.data = shared().rays[k].data();
      desc.size = shared().rays[k].size() * sizeof(float);
      desc.shaderStride = 16;
      desc.type = cpr::BUFFER_SHADER;
      if (!rays[k].create(desc)) return;
    }
    cpr::BufferDesc desc;
    desc.size = uint64_t(kRays) * 16;
    desc.shaderStride = 16;
    desc.type = cpr::BUFFER_LOAD_STORE;
    ready = hits.create(desc);
  }
};

Gpu& gpu() {
  static Gpu* s_gpu = new Gpu();
  return *s_gpu;
}

void BM_ComputeTrace(benchmark::State& p_state) {
  Gpu& g = gpu();
  if (!g.ready) {
    p_state.SkipWithError("no GPU device or trace program");
    return;
  }
  auto trace = [&] {
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].buffer = &g.hits;
    cpr::Output output;
    output.create(outputDesc);
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&g.program->shader());
    cpr::Render::setBuffer("bRays", &g.rays[p_state.range(0)]);
    cpr::Render::setInt("uRayCount", int32_t(kRays));
    g.backend->bindTraceRay(0, orvo::TraceRayOptions{});
    cpr::Render::dispatch(kRays / 64, 1, 1);
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish();
  };
  // One trace before the timed ones: the driver compiles the program's pipeline at its first
  // dispatch, and Embree's code, compiled ahead, has nothing like it.
  trace();
  uint64_t hits = 0;
  for (auto _ : p_state) trace();
  // The hits stay on the device, as Embree's stay in its packets; the last run's are counted
  // after the loop (a trace that did nothing would be quick).
  if (const auto* result = static_cast<const float*>(g.hits.map(cpr::BUFFER_MAP_READ))) {
    for (uint32_t r = 0; r < kRays; ++r) hits += result[size_t(r) * 4] >= 0.0f;
    g.hits.unmap();
  }
  p_state.counters["rays/s"] = benchmark::Counter(double(kRays), benchmark::Counter::kIsIterationInvariantRate);
  p_state.counters["hits"] = double(hits);
}

BENCHMARK(BM_MeshBVH)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmbreeCommitScene)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComputeTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_EmbreeIntersect16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  orvo::setLogConsole(stderr, false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  Gpu& g = gpu();
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  g.program = nullptr;
  g.hits.destroy();
  for (cpr::Buffer& b : g.rays) b.destroy();
  g.backend = nullptr;
  orvo::releaseAllResources();
  if (g.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(g.device);
  }
  rtcReleaseDevice(shared().device);
  benchmark::Shutdown();
  return 0;
}
