// The bake beside an Embree floor in the same run (goal: at least half the floor's rays per
// second).
//   BM_BakeNormals     the baker's normal pass (tangent and object maps) of a 1M-triangle UV
//                      sphere onto a 10k-triangle one at 4096 x 4096, one sample per texel,
//                      files not written: one ray per texel
//   BM_BakeTraceRays   the same rays through the backend's bake trace alone (rays already in the
//                      trace storage; no ray setup, shading or resolve): what is left of the
//                      bake's time besides it is the bake's own
//   BM_EmbreeFloor     the same rays (from each texel of the low sphere, offset along its
//                      normal, pointing back) through rtcIntersect1M on every core
//   BM_BakeOcclusion   the occlusion pass of the same pair at 512 x 512 with 32 rays per texel
//                      (the hemisphere trace's rays; the primary rays are a 32nd of them)
//   BM_EmbreeOcclusionFloor  as many cosine-distributed rays from the high sphere's surface
//                      through rtcOccluded1M on every core
// Each reports the process's CPU time beside the wall time: on a shared machine the CPU time of
// the software driver's or Embree's worker threads varies far less from run to run. The bakes
// run once untimed first: that bake builds the trace scene's trees and the programs (about a
// second for the 1M-triangle source), which the floors leave out as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include <embree3/rtcore.h>

#include "bake/bakerpass.h"
#include "bake/bakerpassao.h"
#include "bake/bakersceneobject.h"
#include "core/log.h"
#include "core/threadbudget.h"
#include "cpr/render.h"
#include "material/materialcreate.h"
#include "mesh/mesh.h"
#include "mesh/meshnormals.h"
#include "mesh/tangentgenerator.h"
#include "renderer/tracebackendbakestorage.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "trace/generictracebackend.h"
#include "trace/traceablescene.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr int32_t kSize = 4096;
constexpr float kOffset = 0.05f;
constexpr uint32_t kLowRings = 50, kLowSegments = 100;  // 10k triangles
constexpr int32_t kOcclusionSize = 512;
constexpr uint32_t kOcclusionRays = 32;

// A UV sphere (v = 0 at y = -r) with normals and tangents.
SmartReference<orvo::Mesh> sphere(float p_radius, uint32_t p_rings, uint32_t p_segments) {
  orvo::MeshDesc desc;
  desc.numVertices = (p_rings + 1) * (p_segments + 1);
  desc.numIndices = p_rings * p_segments * 6;
  SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* t = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t i = 0; i <= p_rings; ++i) {
    const double theta = M_PI * i / p_rings;
    for (uint32_t j = 0; j <= p_segments; ++j) {
      const double phi = 2 * M_PI * j / p_segments;
      const size_t v = size_t(i) * (p_segments + 1) + j;
      p[v * 3 + 0] = float(p_radius * std::sin(theta) * std::cos(phi));
      p[v * 3 + 1] = float(-p_radius * std::cos(theta));
      p[v * 3 + 2] = float(-p_radius * std::sin(theta) * std::sin(phi));
      t[v * 2 + 0] = float(j) / float(p_segments);
      t[v * 2 + 1] = float(i) / float(p_rings);
    }
  }
  uint32_t* index = mesh->indices();
  for (uint32_t i = 0; i < p_rings; ++i)
    for (uint32_t j = 0; j < p_segments; ++j) {
      const uint32_t a = i * (p_segments + 1) + j, c = a + p_segments + 1;
      const uint32_t quad[6] = {a, a + 1, c + 1, a, c + 1, c};
      std::memcpy(index, quad, sizeof(quad));
      index += 6;
    }
  orvo::computeVertexNormals(mesh);
  if (SmartReference<orvo::Mesh> generated = orvo::createTangentGenerator(1)->generate(mesh, false)) mesh = generated;
  return mesh;
}

SmartReference<orvo::MeshSceneObject> addMesh(orvo::Scene& r_scene, orvo::SceneObject* p_parent, const char* p_name,
                                              SmartReference<orvo::Mesh> p_mesh) {
  SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(&r_scene));
  object->name = p_name;
  object->setMesh(p_mesh, 1);
  SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(&r_scene));
  sub->name = "Default";
  object->addChild(sub, false);
  sub->setup(orvo::createMaterial("Default", nullptr, true), 0, p_mesh->numIndices(), 0, p_mesh->numWireframeIndices());
  p_parent->addChild(object, true);
  return object;
}

struct Setup {
  platform::VulkanDevice device;
  SmartReference<orvo::GenericTraceBackend> backend;
  SmartReference<orvo::Scene> scene;
  orvo::BakerSceneObject* baker = nullptr;
  SmartReference<orvo::Mesh> high, low;
  SmartReference<orvo::MeshSceneObject> highObject;
  bool ready = false;

  Setup() {
    orvo::setLogConsole(stderr, false);
    high = sphere(1.0f, 500, 1000);
    low = sphere(0.99f, kLowRings, kLowSegments);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    backend = new orvo::GenericTraceBackend();
    if (!backend->isValid()) return;
    orvo::installTraceableScenes(SmartReference<orvo::TraceBackend>(backend.get()));
    scene = new orvo::Scene(false);
    SmartReference<orvo::BakerSceneObject> holder(new orvo::BakerSceneObject(scene.get()));
    holder->name = "Baker";
    scene->addObject(holder);
    baker = holder.get();
    SmartReference<orvo::SceneObject> group = baker->addGroup("Bake Group");
    orvo::SceneObject* highNode = scene->findObjectByPath("High", group.get());
    orvo::SceneObject* lowNode = scene->findObjectByPath("Low", group.get());
    if (!highNode || !lowNode) return;
    highObject = addMesh(*scene, highNode, "HighMesh", high);
    addMesh(*scene, lowNode, "LowMesh", low);
    lowNode->setHidden(false, true);
    for (const orvo::BakerMapEntry& entry : baker->mapEntries)
      entry.map->included = entry.map->enabled = entry.map->shortCode == "nrmtan" || entry.map->shortCode == "nrmobj";
    baker->master.width = baker->master.height = kSize;
    baker->samples = 0;
    baker->paddingMode = 0;
    baker->soften = 0.0f;
    baker->outputPath = "bench.png";
    ready = true;
  }
};

Setup& setup() {
  static Setup* s_setup = new Setup();
  return *s_setup;
}

// Includes exactly the maps of the codes and sets the output size.
void chooseMaps(Setup& r_setup, std::initializer_list<const char*> p_codes, int32_t p_size) {
  for (const orvo::BakerMapEntry& entry : r_setup.baker->mapEntries) {
    bool wanted = false;
    for (const char* code : p_codes) wanted = wanted || entry.map->shortCode == code;
    entry.map->included = entry.map->enabled = wanted;
  }
  r_setup.baker->master.width = r_setup.baker->master.height = uint32_t(p_size);
}

void BM_BakeNormals(benchmark::State& p_state) {
  Setup& s = setup();
  if (!s.ready) {
    p_state.SkipWithError("no GPU device or trace backend");
    return;
  }
  chooseMaps(s, {"nrmtan", "nrmobj"}, kSize);
  orvo::BakeOptions options;
  options.writeFiles = false;
  bool ok = s.baker->bake(options);
  for (auto _ : p_state) ok = s.baker->bake(options) && ok;
  if (!ok) p_state.SkipWithError("the bake failed");
  p_state.counters["rays/s"] =
      benchmark::Counter(double(kSize) * kSize, benchmark::Counter::kIsIterationInvariantRate);
}

// The ray of each texel centre, as the baker's ray setup makes it from the low sphere's flat
// triangles (origin xyz, direction xyz).
std::vector<float> texelRays(const orvo::Mesh& p_low) {
  std::vector<float> rays(size_t(kSize) * kSize * 6);
  const float* p = p_low.attribute(orvo::MESH_ATTR_POSITION);
  const float* n = p_low.attribute(orvo::MESH_ATTR_NORMAL);
  const uint32_t nc = p_low.components(orvo::MESH_ATTR_NORMAL);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const double u = (x + 0.5) / kSize, v = 1.0 - (y + 0.5) / kSize;
      const uint32_t j = std::min(uint32_t(u * kLowSegments), kLowSegments - 1);
      const uint32_t i = std::min(uint32_t(v * kLowRings), kLowRings - 1);
      const double s = u * kLowSegments - j, t = v * kLowRings - i;
      const uint32_t a = i * (kLowSegments + 1) + j, b = a + 1, c = a + kLowSegments + 1, d = c + 1;
      const bool upper = t > s;
      const uint32_t third = upper ? c : b;
      const double w[3] = {upper ? 1 - t : 1 - s, upper ? s : t, upper ? t - s : s - t};
      const uint32_t corner[3] = {a, d, third};
      double pos[3] = {0, 0, 0}, nrm[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        for (int c3 = 0; c3 < 3; ++c3) {
          pos[c3] += w[k] * p[size_t(corner[k]) * 3 + c3];
          nrm[c3] += w[k] * n[size_t(corner[k]) * nc + c3];
        }
      const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
      float* ray = &rays[(size_t(y) * kSize + x) * 6];
      for (int c3 = 0; c3 < 3; ++c3) {
        ray[c3] = float(pos[c3] + nrm[c3] / len * kOffset);
        ray[3 + c3] = float(-nrm[c3] / len);
      }
    }
  }
  return rays;
}

// A unit direction packed as the bake trace reads it (octahedral, 16 bits a coordinate; 0 is
// kept for "no ray").
uint32_t packRayDirection(const float* p_d) {
  const float sum = std::fabs(p_d[0]) + std::fabs(p_d[1]) + std::fabs(p_d[2]);
  float e[2] = {p_d[0] / sum, p_d[1] / sum};
  if (p_d[2] < 0.0f) {
    const float x = e[0], y = e[1];
    e[0] = (1.0f - std::fabs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
    e[1] = (1.0f - std::fabs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
  }
  const int32_t qx = int32_t(std::lround(std::clamp(e[0], -1.0f, 1.0f) * 32767.0f));
  const int32_t qy = int32_t(std::lround(std::clamp(e[1], -1.0f, 1.0f) * 32767.0f));
  const uint32_t word = (uint32_t(qx) & 65535u) | (uint32_t(qy) << 16);
  return word != 0u ? word : 1u;
}

void BM_BakeTraceRays(benchmark::State& p_state) {
  Setup& s = setup();
  if (!s.ready) {
    p_state.SkipWithError("no GPU device or trace backend");
    return;
  }
  static const std::vector<float> rays = texelRays(*s.low);
  orvo::TraceableSceneView* traceScene = orvo::traceableSceneOf(*s.scene);
  std::vector<orvo::TraceableMesh*> sources = {static_cast<orvo::TraceableMesh*>(s.highObject.get())};
  if (!traceScene || !traceScene->update(false) || !s.backend->compileBakePrograms(orvo::TraceProgramOptions()) ||
      !traceScene->prepareBakeScene(sources, true)) {
    p_state.SkipWithError("the bake scene could not be prepared");
    return;
  }
  SmartReference<orvo::TraceBackendBakeStorage> storage = s.backend->createBakeStorage(kSize, kSize);
  const size_t count = size_t(kSize) * kSize;
  std::vector<uint32_t> packed(count * 4);
  for (size_t k = 0; k < count; ++k) {
    std::memcpy(&packed[k * 4], &rays[k * 6], sizeof(float) * 3);
    packed[k * 4 + 3] = packRayDirection(&rays[k * 6 + 3]);
  }
  const uint32_t counters[4] = {uint32_t(count), 0u, 0u, 0u};
  if (!storage || !storage->rays.bufferData(packed.data(), packed.size() * sizeof(uint32_t), 0)) {
    p_state.SkipWithError("no trace storage");
    return;
  }
  bool ok = true;
  for (auto _ : p_state) {
    ok = storage->counters.bufferData(counters, sizeof(counters), 0) && s.backend->traceBake(*storage, 0) && ok;
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish();
  }
  // Hits among the first row's rays (a trace that did nothing would be quick).
  uint64_t hits = 0;
  if (const auto* results = static_cast<const float*>(storage->results.map(cpr::BUFFER_MAP_READ))) {
    for (int32_t x = 0; x < kSize; ++x) hits += results[size_t(x) * 4] >= 0.0f;
    storage->results.unmap();
  }
  if (!ok) p_state.SkipWithError("the trace failed");
  p_state.counters["rays/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
  p_state.counters["row hits"] = double(hits);
}

// The high sphere as an Embree scene.
struct EmbreeHighScene {
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  explicit EmbreeHighScene(const orvo::Mesh& p_high) {
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                               p_high.attribute(orvo::MESH_ATTR_POSITION), 0,
                               sizeof(float) * p_high.components(orvo::MESH_ATTR_POSITION), p_high.numVertices());
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, p_high.indices(), 0,
                               sizeof(uint32_t) * 3, p_high.numIndices() / 3);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
  }
  ~EmbreeHighScene() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
};

// Runs p_batch(first, count, context) over batches of 4096 of p_count rays on every core the
// process may use (as many threads as the bake's own workers and the driver start) and adds up
// what the batches return.
template <class Batch>
uint64_t onEveryCore(size_t p_count, const Batch& p_batch) {
  const unsigned threads = std::max(1u, unsigned(orvo::usableThreadCount()));
  std::vector<uint64_t> counts(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      constexpr size_t kBatch = 4096;
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      for (size_t first = w * kBatch; first < p_count; first += threads * kBatch)
        counts[w] += p_batch(first, std::min(kBatch, p_count - first), context);
    });
  }
  for (std::thread& w : workers) w.join();
  uint64_t total = 0;
  for (uint64_t c : counts) total += c;
  return total;
}

void BM_EmbreeFloor(benchmark::State& p_state) {
  Setup& s = setup();
  static const std::vector<float> rays = texelRays(*s.low);
  EmbreeHighScene embree(*s.high);
  const size_t count = size_t(kSize) * kSize;
  uint64_t hits = 0;
  for (auto _ : p_state) {
    hits = onEveryCore(count, [&](size_t p_first, size_t p_n, RTCIntersectContext& r_context) {
      std::vector<RTCRayHit> batch(p_n);
      for (size_t k = 0; k < p_n; ++k) {
        const float* r = &rays[(p_first + k) * 6];
        RTCRayHit& h = batch[k];
        h.ray.org_x = r[0];
        h.ray.org_y = r[1];
        h.ray.org_z = r[2];
        h.ray.dir_x = r[3];
        h.ray.dir_y = r[4];
        h.ray.dir_z = r[5];
        h.ray.tnear = 0.0f;
        h.ray.tfar = 1e30f;
        h.ray.mask = 0xFFFFFFFFu;
        h.ray.flags = 0;
        h.ray.time = 0.0f;
        h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      }
      rtcIntersect1M(embree.scene, &r_context, batch.data(), unsigned(p_n), sizeof(RTCRayHit));
      uint64_t found = 0;
      for (size_t k = 0; k < p_n; ++k) found += batch[k].hit.geomID != RTC_INVALID_GEOMETRY_ID;
      return found;
    });
  }
  p_state.counters["rays/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
  p_state.counters["hits"] = double(hits);
}

void BM_BakeOcclusion(benchmark::State& p_state) {
  Setup& s = setup();
  if (!s.ready) {
    p_state.SkipWithError("no GPU device or trace backend");
    return;
  }
  chooseMaps(s, {"ao"}, kOcclusionSize);
  for (orvo::BakerPass* pass : s.baker->passes)
    if (auto* ao = dynamic_cast<orvo::BakerPassAO*>(pass)) ao->rayCount = kOcclusionRays;
  orvo::BakeOptions options;
  options.writeFiles = false;
  bool ok = s.baker->bake(options);
  for (auto _ : p_state) ok = s.baker->bake(options) && ok;
  if (!ok) p_state.SkipWithError("the bake failed");
  p_state.counters["rays/s"] = benchmark::Counter(double(kOcclusionSize) * kOcclusionSize * kOcclusionRays,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EmbreeOcclusionFloor(benchmark::State& p_state) {
  Setup& s = setup();
  EmbreeHighScene embree(*s.high);
  const size_t texels = size_t(kOcclusionSize) * kOcclusionSize;
  const size_t count = texels * kOcclusionRays;
  uint64_t blocked = 0;
  for (auto _ : p_state) {
    blocked = onEveryCore(count, [&](size_t p_first, size_t p_n, RTCIntersectContext& r_context) {
      std::vector<RTCRay> batch(p_n);
      for (size_t k = 0; k < p_n; ++k) {
        // Texel t's point on the sphere (by its UV) and ray r of its cosine hemisphere.
        const size_t t = (p_first + k) / kOcclusionRays, r = (p_first + k) % kOcclusionRays;
        const double u = (double(t % kOcclusionSize) + 0.5) / kOcclusionSize;
        const double v = 1.0 - (double(t / kOcclusionSize) + 0.5) / kOcclusionSize;
        const double theta = M_PI * v, phi = 2 * M_PI * u;
        const double nrm[3] = {std::sin(theta) * std::cos(phi), -std::cos(theta), -std::sin(theta) * std::sin(phi)};
        const double e1 = (r + 0.5) / kOcclusionRays, e2 = std::fmod(r * 0.618033988749895, 1.0);
        const double radius = std::sqrt(e1), angle = 2 * M_PI * e2, up = std::sqrt(1 - e1);
        const double helper[3] = {std::fabs(nrm[2]) < 0.999 ? 0.0 : 1.0, 0.0, std::fabs(nrm[2]) < 0.999 ? 1.0 : 0.0};
        double tx[3] = {helper[1] * nrm[2] - helper[2] * nrm[1], helper[2] * nrm[0] - helper[0] * nrm[2],
                        helper[0] * nrm[1] - helper[1] * nrm[0]};
        const double tl = std::sqrt(tx[0] * tx[0] + tx[1] * tx[1] + tx[2] * tx[2]);
        for (double& c : tx) c /= tl;
        const double tz[3] = {nrm[1] * tx[2] - nrm[2] * tx[1], nrm[2] * tx[0] - nrm[0] * tx[2],
                              nrm[0] * tx[1] - nrm[1] * tx[0]};
        double d[3];
        for (int c = 0; c < 3; ++c)
          d[c] = tx[c] * radius * std::cos(angle) + nrm[c] * up + tz[c] * radius * std::sin(angle);
        RTCRay& ray = batch[k];
        ray.org_x = float(nrm[0] * 1.0001);
        ray.org_y = float(nrm[1] * 1.0001);
        ray.org_z = float(nrm[2] * 1.0001);
        ray.dir_x = float(d[0]);
        ray.dir_y = float(d[1]);
        ray.dir_z = float(d[2]);
        ray.tnear = 0.0f;
        ray.tfar = 1e20f;
        ray.mask = 0xFFFFFFFFu;
        ray.flags = 0;
        ray.time = 0.0f;
      }
      rtcOccluded1M(embree.scene, &r_context, batch.data(), unsigned(p_n), sizeof(RTCRay));
      uint64_t found = 0;
      for (size_t k = 0; k < p_n; ++k) found += batch[k].tfar < 0.0f;
      return found;
    });
  }
  p_state.counters["rays/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
  p_state.counters["blocked"] = double(blocked);
}

}  // namespace

BENCHMARK(BM_BakeNormals)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);
BENCHMARK(BM_BakeTraceRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);
BENCHMARK(BM_EmbreeFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_BakeOcclusion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);
BENCHMARK(BM_EmbreeOcclusionFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
