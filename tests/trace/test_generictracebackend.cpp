#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "gpufixture.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "resource/shaderdefines.h"
#include "scene/meshdrawrecord.h"
#include "render/framebacking.h"
#include "renderer/tracebackendbakestorage.h"
#include "renderer/tracebackendframestorage.h"
#include "trace/generictracebackend.h"
#include "image/pixelformats.h"
#include "cpr/render.h"

namespace {

using orvo::TraceSubMeshRange;

// A traceable mesh over a strip of triangles, without a scene object.
class StripMesh : public orvo::TraceableMesh {
 public:
  explicit StripMesh(uint32_t p_triangles) {
    orvo::MeshDesc desc;
    desc.numIndices = p_triangles * 3;
    desc.numVertices = p_triangles + 2;
    m_mesh = new orvo::Mesh(desc);
    float* p = m_mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
    for (uint32_t v = 0; v < desc.numVertices; ++v) {
      p[v * 3] = float(v / 2);
      p[v * 3 + 1] = float(v % 2);
      p[v * 3 + 2] = 0.0f;
    }
    for (uint32_t i = 0; i < desc.numIndices; ++i) m_mesh->indices()[i] = i / 3 + i % 3;
  }
  orvo::SceneObject* getSceneObject() override { return nullptr; }
  orvo::MeshDrawRecord* getTransform() override { return &m_record; }
  void collectSubMeshRanges(std::vector<orvo::SubMeshDrawItem*>&, bool) override {}
  orvo::SmartReference<orvo::Mesh> getMesh() override { return m_mesh; }
  uint64_t computeHash(bool) override { return 1; }
  bool isHidden() override { return false; }
  bool isDeformed() override { return false; }

 private:
  orvo::SmartReference<orvo::Mesh> m_mesh;
  orvo::MeshDrawRecord m_record;
};

TEST(GenericTraceBackend, HandlesStartAtOneAndOnlyBit20RebuildsAMesh) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  StripMesh strip(8);
  const std::vector<TraceSubMeshRange> ranges = {{0, 12}, {12, 12}};
  EXPECT_EQ(backend->addMesh(strip, {{0, 2}}, 0), 0u);  // no triangle: no handle, nothing kept
  const uint32_t first = backend->addMesh(strip, ranges, 0x1b);
  EXPECT_EQ(first, 1u);
  EXPECT_TRUE(backend->meshesDirty());
  EXPECT_EQ(backend->meshes().at(first).subMeshCount, 2u);

  EXPECT_EQ(backend->updateMesh(first, ranges, 0x1a), first);  // opaque bit only: same BVH
  EXPECT_EQ(backend->meshes().at(first).flags, 0x1au);
  const uint32_t rebuilt = backend->updateMesh(first, ranges, 0x3a);
  EXPECT_EQ(rebuilt, 2u);
  EXPECT_EQ(backend->meshes().count(first), 0u);
  EXPECT_EQ(backend->updateMesh(77, ranges, 0x20), 77u);  // unknown: returned unchanged

  backend->removeMesh(99);
  EXPECT_EQ(backend->meshes().size(), 1u);
  backend->clear();
  EXPECT_TRUE(backend->meshes().empty());
  EXPECT_EQ(backend->addMesh(strip, ranges, 0), 1u);
}

class GenericTraceBackendGpu : public cprtest::GpuTest {
 protected:
  // The programs live in the resource cache; they go before the device does.
  void TearDown() override {
    orvo::releaseAllResources();
    cprtest::GpuTest::TearDown();
  }
};

bool hasDefine(const std::vector<orvo::ShaderDefine>& p_defines, const char* p_name) {
  return std::any_of(p_defines.begin(), p_defines.end(),
                     [&](const orvo::ShaderDefine& p_define) { return p_define.name == p_name; });
}

bool hasSplitDefine(const std::vector<orvo::ShaderDefine>& p_defines) { return hasDefine(p_defines, "TraceSplitNodes"); }

// Programs built before a scene's nodes were split carry the split walk once they are, and
// drop it again when a later scene fits one node buffer; shaders built through the library
// follow the backend's layout. The hemisphere programs carry the lane walk while the scene is
// one instance, with or without the split walk, and drop it for a scene of several.
TEST_F(GenericTraceBackendGpu, ProgramsFollowTheSceneAcrossTheNodeSplit) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  ASSERT_TRUE(backend->compileBakePrograms(orvo::TraceProgramOptions()));
  EXPECT_FALSE(hasSplitDefine(backend->program(orvo::TRACE_PROGRAM_BAKE)->defines().defines));
  StripMesh strip(16), small(1);
  backend->limitNodeBufferBytes(8 * sizeof(orvo::BVHNode));
  const uint32_t handle = backend->addMesh(strip, {{0, 48}}, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_GT(backend->meshes().at(handle).bvh.nodes.size(), 8u);
  ASSERT_TRUE(backend->buildScene({handle}, {orvo::matrix::identity()}, orvo::TraceSceneBuildOptions()));
  EXPECT_EQ(backend->traceRayLibraryLayout(), 1u);
  for (uint32_t i = orvo::TRACE_PROGRAM_BAKE; i < orvo::TRACE_PROGRAM_COUNT; ++i) {
    ASSERT_TRUE(backend->program(i)) << i;
    EXPECT_TRUE(hasSplitDefine(backend->program(i)->defines().defines)) << i;
    EXPECT_EQ(hasDefine(backend->program(i)->defines().defines, "TraceSingleInstance"),
              i >= orvo::TRACE_PROGRAM_BAKE_HEMISPHERE)
        << i;
    EXPECT_TRUE(backend->program(i)->waitForShader()) << i;
  }
  ASSERT_TRUE(backend->buildScene({handle, handle}, {orvo::matrix::identity(), orvo::matrix::identity()},
                                  orvo::TraceSceneBuildOptions()));
  for (uint32_t i = orvo::TRACE_PROGRAM_BAKE_HEMISPHERE; i < orvo::TRACE_PROGRAM_COUNT; ++i) {
    EXPECT_TRUE(hasSplitDefine(backend->program(i)->defines().defines)) << i;
    EXPECT_FALSE(hasDefine(backend->program(i)->defines().defines, "TraceSingleInstance")) << i;
    EXPECT_TRUE(backend->program(i)->waitForShader()) << i;
  }
  EXPECT_EQ(backend->program(orvo::TRACE_PROGRAM_CAMERA_COLOR), nullptr);
  orvo::ShaderDefines defines;
  backend->addTraceRayLibrary(defines, orvo::TraceRayOptions());
  EXPECT_TRUE(hasSplitDefine(defines.defines));

  backend->removeMesh(handle);
  const uint32_t other = backend->addMesh(small, {{0, 3}}, 0);
  ASSERT_TRUE(backend->buildScene({other}, {orvo::matrix::identity()}, orvo::TraceSceneBuildOptions()));
  EXPECT_EQ(backend->traceRayLibraryLayout(), 0u);
  EXPECT_FALSE(hasSplitDefine(backend->program(orvo::TRACE_PROGRAM_BAKE + 1)->defines().defines));
  EXPECT_TRUE(hasDefine(backend->program(orvo::TRACE_PROGRAM_BAKE_VISIBILITY)->defines().defines, "TraceSingleInstance"));
  EXPECT_TRUE(backend->program(orvo::TRACE_PROGRAM_BAKE_VISIBILITY)->waitForShader());
  defines = orvo::ShaderDefines();
  backend->addTraceRayLibrary(defines, orvo::TraceRayOptions());
  EXPECT_FALSE(hasSplitDefine(defines.defines));
}

// The hemisphere trace hands its entries out to the groups as they start, over a dispatch of
// more groups than runs: every entry of a list that is no whole number of runs is traced in
// every batch, once, and an entry without a hemisphere is left alone; so does the CPU trace. Entries above the strip
// look up (open), entries just over it look down (blocked); the second batch's short distance
// lets every ray out, so a down entry that it traced blends to 0.5.
TEST_F(GenericTraceBackendGpu, HemisphereTraceReachesEveryEntryInEveryBatch) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  ASSERT_TRUE(backend->compileBakePrograms(orvo::TraceProgramOptions()));
  StripMesh strip(16);
  const uint32_t handle = backend->addMesh(strip, {{0, 48}}, 0);
  ASSERT_NE(handle, 0u);
  orvo::SmartReference<orvo::TraceBackendBakeStorage> storage = orvo::TraceBackendBakeStorage::create(37, 29);
  ASSERT_TRUE(storage && storage->allocateHemisphereRays());
  const uint32_t entries = 37 * 29;
  std::vector<uint32_t> rays(entries * 4);
  auto kind = [](uint32_t p_entry) { return p_entry * 7 % 3; };  // 0 up, 1 down, 2 none
  for (uint32_t i = 0; i < entries; ++i) {
    const float origin[3] = {0.5f + 7.0f * float(i % 97) / 96.0f, 0.5f, kind(i) == 0 ? 0.01f : 0.001f};
    std::memcpy(&rays[i * 4], origin, sizeof(origin));
    // Octahedral axes: bits 1 lean off +z by 1/32767, 0x7FFF7FFF is -z.
    rays[i * 4 + 3] = kind(i) == 0 ? 1u : kind(i) == 1 ? 0x7FFF7FFFu : 0u;
  }
  for (int32_t cpu : {0, 1})
  for (size_t instances : {1, 2}) {
    SCOPED_TRACE(instances);
    SCOPED_TRACE(cpu);
    backend->setCpuTrace(cpu);
    ASSERT_TRUE(backend->buildScene(std::vector<uint32_t>(instances, handle),
                                    std::vector<orvo::matrix>(instances, orvo::matrix::identity()),
                                    orvo::TraceSceneBuildOptions()));
    ASSERT_TRUE(storage->hemisphereRays.bufferData(rays.data(), rays.size() * 4, 0));
    const uint32_t counters[4] = {entries, 0u, 0u, 0u};
    ASSERT_TRUE(storage->counters.bufferData(counters, sizeof(counters), 0));
    const std::vector<float> unset(entries * 4, -7.0f);
    ASSERT_TRUE(storage->results.bufferData(unset.data(), unset.size() * 4, 0));
    orvo::TraceHemisphereParams params;
    params.rayCount = 8;
    params.rayCountTotal = 16;
    params.maxDistance = 1e20f;
    params.blend = 1.0f;
    ASSERT_TRUE(backend->traceBakeHemisphere(*storage, params));
    params.rayIndexStart = 8;
    params.maxDistance = 1e-4f;
    params.blend = 0.5f;
    ASSERT_TRUE(backend->traceBakeHemisphere(*storage, params));
    const float* results = static_cast<const float*>(storage->results.map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(results, nullptr);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < entries; ++i) {
      const float want = kind(i) == 0 ? 1.0f : kind(i) == 1 ? 0.5f : -7.0f;
      if (results[i * 4] != want) {
        if (++wrong <= 5) ADD_FAILURE() << "entry " << i << ": " << results[i * 4] << ", want " << want;
      }
    }
    EXPECT_EQ(wrong, 0u);
    storage->results.unmap();
  }
}

TEST(GenericTraceBackend, InstanceFlagsAndMeshSettings) {
  struct Case {
    uint32_t mesh;
    bool cull;
    uint32_t instance;
  };
  const Case cases[] = {{0x1b, false, 0x1b}, {0x43, false, 0x45}, {0x41, false, 0x41}, {0x0b, true, 0x1b}};
  for (const Case& c : cases) EXPECT_EQ(orvo::instanceRecordFlags(c.mesh, c.cull), c.instance) << c.mesh;
  EXPECT_EQ(orvo::meshBVHSettings(0x1b).quality, 2);
  EXPECT_EQ(orvo::meshBVHSettings(0x20).quality, 1);
}

TEST(GenericTraceBackend, TransparencyDescriptionsPack) {
  struct Case {
    orvo::TraceTransparencyDesc desc;
    uint32_t index;
    uint32_t word0;
    uint32_t word1;
  };
  const Case cases[] = {
      {{3, 1, 1, 1.0f, 1.0f, 0.0f, 0.0f}, 3u | (1u << 11), 0x3C003C00u, 0u},
      {{3, 2, 1, 2.0f, 1.0f, 0.0f, 0.0f}, 3u | 0x400u | (2u << 11), 0x3C004000u, 0u},
      {{1027, 1, 0, 1.0f, 1.0f, 0.5f, 0.0f}, 3u | 0x400u | (1u << 11), 0x3C00BC00u, 0x3800u},
      {{0, 1, 2, 1.0f, 1.0f, 0.0f, 0.0f}, 0x400u | (1u << 11), 0xBC003C00u, 0u},
  };
  for (const Case& c : cases) {
    uint32_t index = 0, words[2] = {0, 0};
    orvo::packTransparencyDesc(c.desc, index, words);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(words[0], c.word0);
    EXPECT_EQ(words[1], c.word1);
  }
}

}  // namespace

namespace {

// A closed box of 12 triangles (two sub-meshes of six), corners counter-clockwise seen from
// outside.
class BoxMesh : public orvo::TraceableMesh {
 public:
  BoxMesh() {
    orvo::MeshDesc desc;
    desc.numVertices = 8;
    desc.numIndices = 36;
    m_mesh = new orvo::Mesh(desc);
    float* p = m_mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
    for (uint32_t v = 0; v < 8; ++v) {
      p[v * 3] = v & 1 ? 1.0f : -1.0f;
      p[v * 3 + 1] = v & 2 ? 1.0f : -1.0f;
      p[v * 3 + 2] = v & 4 ? 1.0f : -1.0f;
    }
    const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    uint32_t* index = m_mesh->indices();
    for (const auto& q : quads) {
      const uint32_t corners[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
      index = std::copy(corners, corners + 6, index);
    }
  }
  orvo::SceneObject* getSceneObject() override { return nullptr; }
  orvo::MeshDrawRecord* getTransform() override { return &m_record; }
  void collectSubMeshRanges(std::vector<orvo::SubMeshDrawItem*>&, bool) override {}
  orvo::SmartReference<orvo::Mesh> getMesh() override { return m_mesh; }
  uint64_t computeHash(bool) override { return 1; }
  bool isHidden() override { return false; }
  bool isDeformed() override { return false; }

 private:
  orvo::SmartReference<orvo::Mesh> m_mesh;
  orvo::MeshDrawRecord m_record;
};

// Octahedral bits of a unit direction, as the bake's ray setup writes them.
uint32_t octBits(float p_x, float p_y, float p_z) {
  const float l1 = std::fabs(p_x) + std::fabs(p_y) + std::fabs(p_z);
  float x = p_x / l1, y = p_y / l1;
  if (p_z < 0.0f) {
    const float nx = (1.0f - std::fabs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
    y = (1.0f - std::fabs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
    x = nx;
  }
  const auto q = [](float p_v) { return uint32_t(int32_t(std::lround(p_v * 32767.0f))) & 0xFFFFu; };
  return q(x) | (q(y) << 16);
}

// The bake's rays traced by Embree on the CPU give the compute programs' hit records: the same
// instance and triangle, the distance and barycentrics within float rounding, the same misses
// and entries without a ray, with and without back-face culling, over instances moved, turned
// and mirrored, and through two sub-meshes. Entries past the ray count keep their records.
TEST_F(GenericTraceBackendGpu, CpuBakeTraceMatchesTheComputePrograms) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  // The software driver is told apart as the CPU, so the bake traces there by default.
  const cpr::PlatformInfo& platform = cpr::Render::getPlatformInfo();
  if (std::strstr(platform.adapterName, "llvmpipe")) {
    EXPECT_TRUE(platform.cpuDevice);
    EXPECT_TRUE(backend->cpuTrace());
  }
  ASSERT_TRUE(backend->compileBakePrograms(orvo::TraceProgramOptions()));
  BoxMesh box;
  const uint32_t handle = backend->addMesh(box, {{0, 18}, {18, 18}}, 0);
  ASSERT_NE(handle, 0u);
  orvo::matrix moved = orvo::matrix::identity();
  moved.m[12] = 4.0f;
  // Turned a quarter about z, mirrored in x and scaled by 0.75, at x = -4.
  orvo::matrix mirrored = {{0.0f, -0.75f, 0.0f, 0.0f, -0.75f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, 0.0f, -4.0f, 0.3f, 0.0f, 1.0f}};
  orvo::TraceSceneBuildOptions options;
  options.cullBackFaces = 1;
  ASSERT_TRUE(backend->buildScene({handle, handle, handle}, {orvo::matrix::identity(), moved, mirrored}, options));
  const int32_t width = 61, height = 53;
  orvo::SmartReference<orvo::TraceBackendBakeStorage> storage = orvo::TraceBackendBakeStorage::create(width, height);
  ASSERT_TRUE(storage);
  const uint32_t entries = uint32_t(width * height), traced = entries - 40;
  std::vector<uint32_t> rays(entries * 4);
  auto broken = [](uint32_t p_entry) { return p_entry % 97 == 11; };
  for (uint32_t i = 0; i < entries; ++i) {
    // Origins on a sweep through and around the three boxes, most rays aimed near a box's
    // centre, every fifth all about.
    const float s = float(i) / float(entries);
    const float origin[3] = {-7.0f + 14.0f * s, 2.5f * std::sin(37.0f * s), 3.0f * std::cos(23.0f * s)};
    std::memcpy(&rays[i * 4], origin, sizeof(origin));
    const float a = 91.0f * s, b = 57.0f * s;
    float d[3] = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
    if (i % 5 != 0) {
      const float centre[3] = {i % 3 == 0 ? 0.0f : i % 3 == 1 ? 4.0f : -4.0f, i % 3 == 2 ? 0.3f : 0.0f, 0.0f};
      for (int k = 0; k < 3; ++k) d[k] = centre[k] + 0.9f * d[k] - origin[k];
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (float& c : d) c /= length;
    }
    rays[i * 4 + 3] = i % 17 == 3 ? 0u : octBits(d[0], d[1], d[2]);
    // A destination with broken positions gives rays from nowhere (NaN, or past what Embree
    // takes): both routes have them hit nothing, on moved instances too.
    if (broken(i)) rays[i * 4 + (i % 3)] = i % 2 ? 0x7FC00000u : 0x7F7FFFFFu;
  }
  ASSERT_TRUE(storage->rays.bufferData(rays.data(), rays.size() * 4, 0));
  const uint32_t counters[4] = {traced, 0u, 0u, 0u};
  for (uint32_t cull : {0u, 1u}) {
    SCOPED_TRACE(cull);
    // Mode 2: the CPU trace through read-back copies and uploads, as where the device's memory
    // is not host-visible; its records are those of the trace in place.
    std::vector<uint32_t> records[3];
    for (int32_t mode : {0, 1, 2}) {
      backend->setCpuTrace(mode != 0 ? 1 : 0);
      backend->copyCpuTraceMemory(mode == 2);
      EXPECT_EQ(backend->cpuTrace(), mode != 0);
      const std::vector<uint32_t> unset(entries * 4, 0x12345678u);
      ASSERT_TRUE(storage->results.bufferData(unset.data(), unset.size() * 4, 0));
      ASSERT_TRUE(storage->counters.bufferData(counters, sizeof(counters), 0));
      ASSERT_TRUE(backend->traceBake(*storage, cull));
      cpr::Render::setOutput(nullptr);
      const auto* results = static_cast<const uint32_t*>(storage->results.map(cpr::BUFFER_MAP_READ));
      ASSERT_NE(results, nullptr);
      records[mode].assign(results, results + entries * 4);
      storage->results.unmap();
    }
    EXPECT_TRUE(records[2] == records[1]) << "the records through copies differ from those in place";
    uint32_t hits = 0, wrong = 0, identical = 0;
    float tDiff = 0.0f, baryDiff = 0.0f;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t* gpu = &records[0][i * 4];
      const uint32_t* cpu = &records[1][i * 4];
      float gt, ct;
      std::memcpy(&gt, gpu, 4);
      std::memcpy(&ct, cpu, 4);
      bool same = gpu[1] == cpu[1] && gpu[2] == cpu[2];
      if (broken(i) && i < traced && rays[i * 4 + 3] != 0u) {
        const uint32_t miss[4] = {0xBF800000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u};
        same = std::equal(miss, miss + 4, cpu) && std::equal(miss, miss + 4, gpu);
      } else if (i >= traced || rays[i * 4 + 3] == 0u || gt < 0.0f || ct < 0.0f) {
        same = same && std::equal(gpu, gpu + 4, cpu);
      } else {
        ++hits;
        identical += std::equal(gpu, gpu + 4, cpu);
        tDiff = std::max(tDiff, std::fabs(gt - ct) / std::max(1.0f, gt));
        for (int k = 0; k < 2; ++k) {
          const float gb = orvo::halfToFloat(uint16_t(gpu[3] >> (16 * k))), cb = orvo::halfToFloat(uint16_t(cpu[3] >> (16 * k)));
          baryDiff = std::max(baryDiff, std::fabs(gb - cb));
        }
      }
      if (!same && ++wrong <= 5)
        ADD_FAILURE() << "entry " << i << ": compute " << gt << " " << gpu[1] << " " << gpu[2] << ", cpu " << ct << " "
                      << cpu[1] << " " << cpu[2];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(hits, entries / 2);
    EXPECT_LE(tDiff, 1e-5f);
    EXPECT_LE(baryDiff, 2e-3f);
    std::printf("cull=%u hits=%u of %u (%u records the same bytes), largest distance difference %.3g (relative), "
                "barycentric %.3g\n",
                cull, hits, entries, identical, double(tDiff), double(baryDiff));
  }
}

// The hemisphere trace on the CPU gives the compute programs' results: the same directions
// and weights, the floor, the open directions and the blend of two batches, for visibility
// and distance bakes with and without culling. A ray that grazes an edge may go the other way
// under float rounding, so an entry may differ by a ray's weight; on the whole they agree.
TEST_F(GenericTraceBackendGpu, CpuHemisphereTraceMatchesTheComputePrograms) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  ASSERT_TRUE(backend->compileBakePrograms(orvo::TraceProgramOptions()));
  BoxMesh box;
  const uint32_t handle = backend->addMesh(box, {{0, 18}, {18, 18}}, 0);
  ASSERT_NE(handle, 0u);
  orvo::matrix moved = orvo::matrix::identity();
  moved.m[12] = 2.5f;
  moved.m[13] = 0.7f;
  orvo::TraceSceneBuildOptions options;
  options.cullBackFaces = 1;
  ASSERT_TRUE(backend->buildScene({handle, handle}, {orvo::matrix::identity(), moved}, options));
  orvo::SmartReference<orvo::TraceBackendBakeStorage> storage = orvo::TraceBackendBakeStorage::create(40, 30);
  ASSERT_TRUE(storage && storage->allocateHemisphereRays());
  const uint32_t entries = 40 * 30;
  std::vector<uint32_t> rays(entries * 4);
  for (uint32_t i = 0; i < entries; ++i) {
    // Points just off the first box's six faces, their normals as axes; every seventh axis
    // leans, every thirteenth entry holds no hemisphere.
    const uint32_t face = i % 6;
    const float a = float(i) * 0.618f, b = float(i) * 0.377f;
    const float s = 1.6f * (a - std::floor(a)) - 0.8f, t = 1.6f * (b - std::floor(b)) - 0.8f;
    float p[3], n[3] = {0.0f, 0.0f, 0.0f};
    const int axis = int(face / 2);
    const float side = face % 2 ? 1.0f : -1.0f;
    p[axis] = side * 1.001f;
    p[(axis + 1) % 3] = s;
    p[(axis + 2) % 3] = t;
    n[axis] = side;
    if (i % 7 == 0) n[(axis + 1) % 3] = 0.6f;
    std::memcpy(&rays[i * 4], p, sizeof(p));
    rays[i * 4 + 3] = i % 13 == 5 ? 0u : octBits(n[0], n[1], n[2]);
  }
  ASSERT_TRUE(storage->hemisphereRays.bufferData(rays.data(), rays.size() * 4, 0));
  for (int measure : {0, 1})
    for (int cull : {0, 1}) {
      SCOPED_TRACE(measure * 2 + cull);
      std::vector<float> results[3];
      for (int32_t mode : {0, 1, 2}) {
        backend->setCpuTrace(mode != 0 ? 1 : 0);
        backend->copyCpuTraceMemory(mode == 2);
        const std::vector<float> unset(entries * 4, -7.0f);
        ASSERT_TRUE(storage->results.bufferData(unset.data(), unset.size() * 4, 0));
        const uint32_t counters[4] = {entries, 0u, 0u, 0u};
        orvo::TraceHemisphereParams params;
        params.rayCount = 16;
        params.rayCountTotal = 32;
        params.minDistance = 1e-4f;
        params.maxDistance = 4.0f;
        params.floorOcclusion = 0.5f;
        params.floorHeight = -1.5f;
        params.cosineScaleBias[0] = 0.8f;
        params.cosineScaleBias[1] = 0.2f;
        params.blend = 1.0f;
        params.writeDirection = 1;
        params.cullBackFaces = uint8_t(cull);
        params.measureDistance = uint8_t(measure);
        params.seed = 5;
        for (int batch = 0; batch < 2; ++batch) {
          ASSERT_TRUE(storage->counters.bufferData(counters, sizeof(counters), 0));
          ASSERT_TRUE(backend->traceBakeHemisphere(*storage, params));
          params.rayIndexStart = 16;
          params.blend = 0.5f;
        }
        cpr::Render::setOutput(nullptr);
        const auto* mapped = static_cast<const float*>(storage->results.map(cpr::BUFFER_MAP_READ));
        ASSERT_NE(mapped, nullptr);
        results[mode].assign(mapped, mapped + entries * 4);
        storage->results.unmap();
      }
      EXPECT_TRUE(std::memcmp(results[2].data(), results[1].data(), results[1].size() * sizeof(float)) == 0)
          << "the results through copies differ from those in place";
      double largest = 0.0, sum = 0.0;
      uint32_t same = 0, unsetWrong = 0;
      for (uint32_t i = 0; i < entries; ++i) {
        if (rays[i * 4 + 3] == 0u) {
          unsetWrong += results[1][i * 4] != -7.0f || results[0][i * 4] != -7.0f;
          continue;
        }
        same += std::equal(&results[0][i * 4], &results[0][i * 4] + 4, &results[1][i * 4]);
        for (int c = 0; c < 4; ++c) {
          const double d = std::fabs(double(results[0][i * 4 + c]) - double(results[1][i * 4 + c]));
          largest = std::max(largest, d);
          sum += d;
        }
      }
      const double mean = sum / double(entries * 4);
      EXPECT_EQ(unsetWrong, 0u);
      EXPECT_LE(largest, measure ? 0.5 : 0.1);
      EXPECT_LE(mean, measure ? 5e-3 : 1e-3);
      std::printf("distance=%d cull=%d: %u of %u entries the same floats, largest difference %.3g, mean %.3g\n", measure,
                  cull, same, entries, largest, mean);
    }
}

// A frame's indirect rays traced by Embree give the tracing program's hit list: the same rays
// hit, each at the same object with the same face, normal and direction, its position within
// float rounding, over instances moved, turned and mirrored and two sub-meshes; rays whose
// range ends short of every box, whose range is empty or whose origin is broken hit nothing,
// and rays past the list's count are not traced. The hit list's order follows the GPU's
// threads, so hits are matched by their pixel.
TEST_F(GenericTraceBackendGpu, CpuFrameTraceMatchesTheComputePrograms) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  ASSERT_TRUE(backend->compileCameraPrograms(orvo::TraceProgramOptions()));
  BoxMesh box;
  const uint32_t handle = backend->addMesh(box, {{0, 18}, {18, 18}}, 0);
  ASSERT_NE(handle, 0u);
  orvo::matrix moved = orvo::matrix::identity();
  moved.m[12] = 4.0f;
  orvo::matrix mirrored = {{0.0f, -0.75f, 0.0f, 0.0f, -0.75f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, 0.0f, -4.0f, 0.3f, 0.0f, 1.0f}};
  ASSERT_TRUE(backend->buildScene({handle, handle, handle}, {orvo::matrix::identity(), moved, mirrored},
                                  orvo::TraceSceneBuildOptions()));
  const uint32_t width = 48, height = 40, pixels = width * height, listed = pixels - 30;
  orvo::FrameBacking backing(0);
  orvo::FrameBackingDesc desc;
  desc.rayTracing = true;
  ASSERT_TRUE(backing.allocate(int32_t(width), int32_t(height), desc));
  orvo::SmartReference<orvo::TraceBackendFrameStorage> frame = backend->createFrameStorage(backing);
  ASSERT_TRUE(frame && frame->indirectRays && frame->indirectHits && frame->objectIndices);
  std::vector<uint32_t> rays(pixels * 8, 0u);
  auto broken = [](uint32_t p_ray) { return p_ray % 89 == 7; };
  for (uint32_t i = 0; i < pixels; ++i) {
    // Origins around and inside the three boxes (insides see back faces), aimed near a box's
    // centre, every fifth all about; every eleventh ray ends after 0.3, every 61st has no range.
    const float s = float(i) / float(pixels);
    const float origin[3] = {-7.0f + 14.0f * s, 2.5f * std::sin(37.0f * s), 3.0f * std::cos(23.0f * s)};
    const float a = 91.0f * s, b = 57.0f * s;
    float d[3] = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
    if (i % 5 != 0) {
      const float centre[3] = {i % 3 == 0 ? 0.0f : i % 3 == 1 ? 4.0f : -4.0f, i % 3 == 2 ? 0.3f : 0.0f, 0.0f};
      for (int k = 0; k < 3; ++k) d[k] = centre[k] + 0.9f * d[k] - origin[k];
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (float& c : d) c /= length;
    }
    const float tmax = i % 61 == 9 ? -1.0f : i % 11 == 4 ? 0.3f : 3.0e38f;
    uint32_t* ray = &rays[i * 8];
    std::memcpy(ray, origin, sizeof(origin));
    ray[3] = i;
    ray[4] = octBits(d[0], d[1], d[2]);
    std::memcpy(ray + 7, &tmax, sizeof(tmax));
    if (broken(i)) ray[i % 3] = i % 2 ? 0x7FC00000u : 0x7F7FFFFFu;
  }
  ASSERT_TRUE(frame->indirectRays->bufferData(rays.data(), rays.size() * 4, 0));
  struct Hit {
    uint32_t words[8];
    uint32_t object;
  };
  // Mode 2 (through copies) before mode 1, so that it starts from a hit list no trace wrote.
  std::map<uint32_t, Hit> hits[3];
  for (int32_t mode : {0, 2, 1}) {
    SCOPED_TRACE(mode);
    backend->setCpuTrace(mode != 0 ? 1 : 0);
    backend->copyCpuTraceMemory(mode == 2);
    uint32_t counters[16] = {};
    counters[8] = listed;
    counters[12] = 77u;  // the trace starts the hit count again
    ASSERT_TRUE(frame->counters->bufferData(counters, sizeof(counters), 0));
    backend->traceIndirect(*frame, pixels, 1u);
    cpr::Render::setOutput(nullptr);
    const auto* words = static_cast<const uint32_t*>(frame->counters->map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(words, nullptr);
    const uint32_t count = words[12];
    frame->counters->unmap();
    ASSERT_LE(count, listed);
    const auto* list = static_cast<const uint32_t*>(frame->indirectHits->map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(list, nullptr);
    std::vector<uint32_t> records(list, list + size_t(count) * 8);
    frame->indirectHits->unmap();
    const auto* objects = static_cast<const uint32_t*>(frame->objectIndices->map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(objects, nullptr);
    for (uint32_t k = 0; k < count; ++k) {
      Hit hit;
      std::memcpy(hit.words, &records[k * 8], sizeof(hit.words));
      hit.object = objects[k];
      EXPECT_TRUE(hits[mode].emplace(hit.words[3], hit).second) << "pixel " << hit.words[3] << " hit twice";
    }
    frame->objectIndices->unmap();
  }
  ASSERT_EQ(hits[2].size(), hits[1].size());
  for (const auto& [pixel, hit] : hits[1]) {
    const auto copied = hits[2].find(pixel);
    ASSERT_NE(copied, hits[2].end()) << "pixel " << pixel;
    EXPECT_TRUE(std::equal(hit.words, hit.words + 8, copied->second.words) && hit.object == copied->second.object)
        << "pixel " << pixel << ": the hit through copies differs from the one in place";
  }
  ASSERT_TRUE(backend->program(orvo::TRACE_PROGRAM_LISTED + 1));
  EXPECT_TRUE(hasDefine(backend->program(orvo::TRACE_PROGRAM_LISTED + 1)->defines().defines, "TraceHitList"));
  uint32_t wrong = 0, backFaces = 0;
  float positionDiff = 0.0f;
  for (uint32_t i = 0; i < pixels; ++i) {
    const auto gpu = hits[0].find(i), cpu = hits[1].find(i);
    bool same;
    if (i >= listed) {
      same = gpu == hits[0].end() && cpu == hits[1].end();
    } else if (broken(i)) {
      same = cpu == hits[1].end();
    } else if (gpu == hits[0].end() || cpu == hits[1].end()) {
      same = (gpu == hits[0].end()) == (cpu == hits[1].end());
    } else {
      const uint32_t* g = gpu->second.words;
      const uint32_t* c = cpu->second.words;
      same = gpu->second.object == cpu->second.object && std::equal(g + 4, g + 8, c + 4);
      backFaces += (c[7] & 1u) == 0u;
      for (int k = 0; k < 3; ++k) {
        float gp, cp;
        std::memcpy(&gp, g + k, 4);
        std::memcpy(&cp, c + k, 4);
        positionDiff = std::max(positionDiff, std::fabs(gp - cp));
      }
    }
    if (!same && ++wrong <= 5)
      ADD_FAILURE() << "ray " << i << ": compute " << (gpu != hits[0].end() ? "hit" : "miss") << ", cpu "
                    << (cpu != hits[1].end() ? "hit" : "miss");
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(hits[1].size(), size_t(pixels / 2));
  EXPECT_GT(backFaces, 0u);
  EXPECT_LE(positionDiff, 1e-4f);
  std::printf("%zu of %u rays hit (%u back faces), largest position difference %.3g\n", hits[1].size(), pixels,
              backFaces, double(positionDiff));
}

// A scene of one moved instance takes the hemisphere's lane walk: from a broken origin (not a
// number, or past 1e18) every ray misses, so such an entry reads as the entry of its run whose
// hemisphere sees nothing at all (far off), not as the one in front of the box.
// Rays from a broken origin (NaN, or past 1e18) miss on both routes: the compute program's
// lane walk (one instance) and Embree's queries write the result of every ray missing, the
// same as an entry far off whose rays share their directions. Rays that can hit nothing,
// from an empty scene or with an empty interval, give that result too.
TEST_F(GenericTraceBackendGpu, HemisphereRaysFromBrokenOriginsMissOnBothRoutes) {
  orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
  ASSERT_TRUE(backend->isValid());
  ASSERT_TRUE(backend->compileBakePrograms(orvo::TraceProgramOptions()));
  BoxMesh box;
  const uint32_t handle = backend->addMesh(box, {{0, 18}, {18, 18}}, 0);
  ASSERT_NE(handle, 0u);
  orvo::matrix moved = orvo::matrix::identity();
  moved.m[12] = 2.5f;
  moved.m[13] = 0.7f;
  // Runs of eight entries share their directions: the first of each run lies in front of the box,
  // the second far off, the others are broken in one component each, every one facing the box.
  const uint32_t entries = 32;
  orvo::SmartReference<orvo::TraceBackendBakeStorage> storage = orvo::TraceBackendBakeStorage::create(8, 4);
  ASSERT_TRUE(storage && storage->allocateHemisphereRays());
  const uint32_t brokenBits[3] = {0x7FC00000u, 0x7F7FFFFFu, 0x5E5E5E5Eu};  // NaN, the largest float, 4e18
  std::vector<uint32_t> rays(entries * 4);
  for (uint32_t i = 0; i < entries; ++i) {
    const float origin[3] = {i % 8 == 0 ? 4.5f : 40.0f, 0.7f, 0.0f};
    std::memcpy(&rays[i * 4], origin, sizeof(origin));
    if (i % 8 > 1) rays[i * 4 + (i % 3)] = brokenBits[(i / 3) % 3];
    rays[i * 4 + 3] = octBits(-1.0f, 0.0f, 0.0f);
  }
  ASSERT_TRUE(storage->hemisphereRays.bufferData(rays.data(), rays.size() * 4, 0));
  enum Case { BOX, EMPTY_SCENE, EMPTY_INTERVAL };
  for (int cpu : {0, 1})
    for (Case what : {BOX, EMPTY_SCENE, EMPTY_INTERVAL})
      for (int measure : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "cpu " << cpu << " case " << what << " distance " << measure);
        backend->setCpuTrace(cpu);
        if (what == EMPTY_SCENE) ASSERT_TRUE(backend->buildScene({}, {}, orvo::TraceSceneBuildOptions()));
        else ASSERT_TRUE(backend->buildScene({handle}, {moved}, orvo::TraceSceneBuildOptions()));
        const uint32_t counters[4] = {entries, 0u, 0u, 0u};
        ASSERT_TRUE(storage->counters.bufferData(counters, sizeof(counters), 0));
        const std::vector<float> unset(entries * 4, -7.0f);
        ASSERT_TRUE(storage->results.bufferData(unset.data(), unset.size() * 4, 0));
        orvo::TraceHemisphereParams params;
        params.rayCount = 16;
        params.rayCountTotal = 16;
        params.minDistance = what == EMPTY_INTERVAL ? 20.0f : 1e-4f;
        params.maxDistance = 10.0f;  // short of the box from far off
        params.cosineScaleBias[0] = 1.0f;
        params.blend = 1.0f;
        params.writeDirection = 1;
        params.measureDistance = uint8_t(measure);
        ASSERT_TRUE(backend->traceBakeHemisphere(*storage, params));
        cpr::Render::setOutput(nullptr);
        const auto* mapped = static_cast<const float*>(storage->results.map(cpr::BUFFER_MAP_READ));
        ASSERT_NE(mapped, nullptr);
        const std::vector<float> results(mapped, mapped + entries * 4);
        storage->results.unmap();
        for (uint32_t run = 0; run < entries; run += 8) {
          const float* seeing = &results[run * 4];
          const float* open = &results[(run + 1) * 4];
          EXPECT_EQ(open[0], measure ? 0.0f : 1.0f) << "far off, every ray misses";
          if (what == BOX) EXPECT_NE(seeing[0], open[0]) << "in front of the box, rays hit";
          else EXPECT_EQ(seeing[0], open[0]) << "nothing to hit";
          for (uint32_t i = run + 2; i < run + 8; ++i)
            EXPECT_TRUE(std::equal(open, open + 4, &results[i * 4]))
                << "entry " << i << ": " << results[i * 4] << " against " << open[0];
        }
      }
}

}  // namespace
