// The deformation staging on the validated device: the packing of tangent frames, inputs
// rebuilt only when their size changes, the parameters a pass gets, vertex sets over bad
// ranges and indices, failures that leave nothing half-built, and the rest buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "scene/meshdeformstaging.h"
#include "gpufixture.h"
#include "parameterrecorder.h"
#include "material/creatematerial.h"
#include "material/materialcreate.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshfixtures.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

using Recorder = cprtest::ParameterRecorder;

std::vector<std::string> logSince(uint32_t p_first) {
  std::vector<std::string> lines;
  LogEntry entry;
  for (uint32_t i = p_first; getLogEntry(i, entry); ++i) lines.push_back(entry.text);
  return lines;
}

bool logged(uint32_t p_first, const std::string& p_line) {
  for (const std::string& line : logSince(p_first))
    if (line == p_line + "\n") return true;
  return false;
}

std::vector<std::string> cachedMaterialNames() {
  std::vector<std::string> names;
  SmartReference<ResourceCacheIterator> iterator;
  const char* name = nullptr;
  while (Resource* resource = nextResource(iterator, &name))
    if (resource->typeCode() == RESOURCE_MATERIAL) names.push_back(name ? name : "");
  return names;
}

class StagingTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    releaseAllResources();
    mesh = kvtest::splitCube();
    buffer = createMeshBuffer(mesh, createMaterial());
    ASSERT_TRUE(buffer);
  }
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    staging.reset();
    buffer.reset();
    releaseAllResources();
    GpuTest::TearDown();
  }

  SmartReference<Mesh> mesh;
  SmartReference<MeshBuffer> buffer;
  MeshDeformStaging staging;
};

TEST(StagingFrameWords, QuantiseEndsAndBadValues) {
  const float zero[3] = {0, 0, 1};
  struct Case {
    float v[3];
    uint32_t x, y, z;
  } cases[] = {
      {{0, 0, 1}, 511, 511, 1022},
      {{-1, 1, 0}, 0, 1022, 511},
      {{1.5f, -7, 0.5f}, 1022, 0, 767},  // clamped into their own fields
      {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, 511, 511, 1022},  // the default
  };
  for (const Case& c : cases) {
    const uint32_t word = packStagingFrameVector(c.v, zero);
    EXPECT_EQ(word & 1023, c.x) << c.v[0];
    EXPECT_EQ(word >> 10 & 1023, c.y) << c.v[0];
    EXPECT_EQ(word >> 20 & 1023, c.z) << c.v[0];
    EXPECT_EQ(word >> 30, 0u);
  }
}

TEST_F(StagingTest, StartsEmptyAndZeroWordsGiveSixteenBytes) {
  EXPECT_TRUE(staging.mEnabled);
  EXPECT_FALSE(staging.mVertexDataStaged || staging.mGPUDeformed || staging.mNormalsComputed ||
               staging.mNormalsRequested || staging.mFuseValence);
  EXPECT_EQ(staging.boundsMin()[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(staging.boundsMax()[2], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(staging.inputTexCoordParams().range, -1.0f);
  ASSERT_TRUE(staging.setDuplicateVertexList({}));
  EXPECT_EQ(staging.duplicateVertexListIN().getDesc().size, 16u);
  ASSERT_TRUE(staging.setDuplicateVertexMap({3, 0, 1, 0}));
  EXPECT_EQ(staging.duplicateVertexMapIN().getDesc().size, 16u);
  EXPECT_EQ(staging.duplicateVertexMapIN().getDesc().type, cpr::BUFFER_SHADER);
}

TEST_F(StagingTest, InputsAreBuiltOnceAndBoundByName) {
  Recorder recorder;
  uint32_t work = 0;
  ASSERT_TRUE(staging.setShaderBuffers(mesh, *buffer, nullptr, work));
  EXPECT_EQ(work, 24u);
  EXPECT_EQ(cpr::Render::getOutput(), &staging.output());
  EXPECT_EQ(staging.output().getDesc().loadStore[0].buffer, &buffer->vertexBuffer());
  EXPECT_EQ(recorder.entries["vertexIndicesIN"].object, &staging.positionsIN());
  EXPECT_EQ(recorder.entries["bufferPositionsIN"].object, &staging.positionsIN());
  EXPECT_EQ(recorder.entries["bufferTangentsNormalsIN"].object, &staging.tangentsNormalsIN());
  EXPECT_EQ(recorder.entries["bufferTexCoordsIN"].object, &staging.texCoordsIN());
  EXPECT_EQ(recorder.entries["uUseVertexIndices"].values, std::vector<float>{0});
  EXPECT_EQ(recorder.entries["uNumPositions"].values, std::vector<float>{24});
  EXPECT_EQ(recorder.entries["uTotalVertices"].values, std::vector<float>{24});
  EXPECT_EQ(recorder.entries["uInputMeshTexCoords0Params"].values, (std::vector<float>{0, 1}));
  EXPECT_EQ(recorder.entries["uOutputMeshTexCoords0Params"].values, (std::vector<float>{0, 1}));
  EXPECT_EQ(staging.positionsIN().getDesc().size, 24u * 12);
  EXPECT_EQ(staging.tangentsNormalsIN().getDesc().size, 24u * 8);
  EXPECT_EQ(staging.texCoordsIN().getDesc().size, 24u * 4);

  // Built once: a second call keeps the same GPU buffers.
  const VkBuffer positions = staging.positionsIN().getVulkanBuffer();
  const VkBuffer frames = staging.tangentsNormalsIN().getVulkanBuffer();
  ASSERT_TRUE(staging.setShaderBuffers(mesh, *buffer, nullptr, work));
  EXPECT_EQ(staging.positionsIN().getVulkanBuffer(), positions);
  EXPECT_EQ(staging.tangentsNormalsIN().getVulkanBuffer(), frames);

  // A sub-mesh range binds its vertex set; the whole index array does not.
  const SubmeshRange face{6, 6};
  ASSERT_TRUE(staging.setShaderBuffers(mesh, *buffer, &face, work));
  EXPECT_EQ(work, 4u);
  EXPECT_EQ(recorder.entries["uUseVertexIndices"].values, std::vector<float>{1});
  EXPECT_EQ(recorder.entries["uNumPositions"].values, std::vector<float>{4});
  ASSERT_EQ(staging.submeshVertexSets().size(), 1u);
  EXPECT_EQ(recorder.entries["vertexIndicesIN"].object, &staging.submeshVertexSets()[0]->buffer);
  EXPECT_EQ(staging.submeshVertexSets()[0]->vertices, (std::vector<uint32_t>{4, 5, 6, 7}));
  const SubmeshRange whole{0, 36};
  ASSERT_TRUE(staging.setShaderBuffers(mesh, *buffer, &whole, work));
  EXPECT_EQ(work, 24u);
  EXPECT_EQ(staging.submeshVertexSets().size(), 1u);

  // Another mesh of another size rebuilds the positions.
  cpr::Render::setOutput(nullptr);
  SmartReference<Mesh> small = kvtest::buildMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  SmartReference<MeshBuffer> smallBuffer = createMeshBuffer(small, createMaterial());
  ASSERT_TRUE(smallBuffer);
  staging.reset();
  ASSERT_TRUE(staging.setShaderBuffers(small, *smallBuffer, nullptr, work));
  EXPECT_EQ(staging.positionsIN().getDesc().size, 36u);
  EXPECT_EQ(work, 3u);
  cpr::Render::setOutput(nullptr);
}

TEST_F(StagingTest, VertexSetsSkipBadIndicesAndClampRanges) {
  // Vertex 9 does not exist (the mesh does not check its indices): it is skipped.
  SmartReference<Mesh> bad = kvtest::buildMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {2, 9, 1, 1, 3, 2});
  const uint32_t first = logEntryCount();
  SubmeshVertexSet* set = staging.getSubmeshVertexSet(bad, SubmeshRange{0, 6});
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->vertices, (std::vector<uint32_t>{2, 1, 3}));
  // Past the end: walked up to the last index, with a warning; cached under the range asked.
  set = staging.getSubmeshVertexSet(bad, SubmeshRange{3, 1000});
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->vertices, (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(set->indexCount, 1000u);
  EXPECT_EQ(staging.getSubmeshVertexSet(bad, SubmeshRange{3, 1000}), set);
  EXPECT_TRUE(logged(first, "MeshDeformStaging::getSubmeshVertexSet - range 3 + 1000 reaches past the 6 indices, clamped"));
  // A range starting past the end uses nothing.
  set = staging.getSubmeshVertexSet(bad, SubmeshRange{0xFFFFFFF0u, 0x20});
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->vertices.empty());
  EXPECT_FALSE(set->buffer.valid());
  EXPECT_TRUE(logged(first, "MeshDeformStaging::getSubmeshVertexSet - no affected vertices?"));
}

TEST_F(StagingTest, AFailedOutputBindsNothingAndIsRetried) {
  // A mesh buffer whose creation never happened has no vertex buffer to write.
  SmartReference<MeshBuffer> empty = makeReference<MeshBuffer>();
  Recorder recorder;
  const uint32_t first = logEntryCount();
  uint32_t work = 99;
  EXPECT_FALSE(staging.setShaderBuffers(mesh, *empty, nullptr, work));
  EXPECT_EQ(work, 0u);
  EXPECT_TRUE(recorder.entries.empty());
  EXPECT_FALSE(staging.output().valid());
  EXPECT_FALSE(staging.positionsIN().valid());
  const std::vector<std::string> lines = logSince(first);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "MeshDeformStaging::setOutput - !create output mesh buffer\n");
  EXPECT_EQ(lines[1], "MeshDeformStaging::setShaderBuffers - !setupOutput\n");
  callback.reports.clear();
  ASSERT_TRUE(staging.setShaderBuffers(mesh, *buffer, nullptr, work));
  EXPECT_EQ(work, 24u);
}

TEST_F(StagingTest, PushRestoreAndTheRestBuffer) {
  EXPECT_EQ(staging.getMeshBuffer(mesh, buffer), buffer);  // nothing staged yet
  const uint32_t first = logEntryCount();
  EXPECT_FALSE(staging.pushCPUToGPU(buffer->vertexBuffer()));
  EXPECT_TRUE(logged(first, "MeshDeformStaging::pushCPUToGPU - !data"));

  ASSERT_TRUE(staging.updateCPUMeshBuffer(mesh, *buffer));
  EXPECT_EQ(staging.cpuData().size() * 4, 24u * 24);
  // Too small a target: refused, nothing staged.
  cpr::BufferDesc desc;
  desc.size = 64;
  cpr::Buffer tiny;
  ASSERT_TRUE(tiny.create(desc));
  EXPECT_FALSE(staging.pushCPUToGPU(tiny));
  EXPECT_TRUE(logged(first, "MeshDeformStaging::pushCPUToGPU - !bufferData"));
  EXPECT_FALSE(staging.mVertexDataStaged);
  callback.reports.clear();  // the GPU library reported the range

  staging.mGPUDeformed = staging.mNormalsComputed = true;
  ASSERT_TRUE(staging.restoreFromMesh(mesh, *buffer));
  EXPECT_TRUE(staging.mVertexDataStaged);
  EXPECT_FALSE(staging.mGPUDeformed || staging.mNormalsComputed);

  // The rest buffer takes the scene's "Default", as the mesh object's own buffer does, and
  // leaves the resource cache (whose materials the scene file saves) as it was: the brush
  // cursor draws through it while the pointer merely hovers.
  releaseResourceByName(kSharedDefaultMaterialName);
  const SmartReference<MaterialResource> sceneDefault = createMaterial(nullptr, nullptr, true);
  ASSERT_TRUE(sceneDefault);
  const std::vector<std::string> cachedBefore = cachedMaterialNames();
  SmartReference<MeshBuffer> rest = staging.getMeshBuffer(mesh, buffer);
  ASSERT_TRUE(rest);
  EXPECT_NE(rest, buffer);
  EXPECT_EQ(cachedMaterialNames(), cachedBefore);
  EXPECT_EQ(staging.getMeshBuffer(mesh, buffer), rest);
  EXPECT_EQ(staging.boundsMin()[0], 0.0f);
  EXPECT_EQ(staging.boundsMax()[1], 1.0f);
  // A reset drops the rest buffer and the bounds but keeps the flags.
  staging.reset();
  EXPECT_FALSE(staging.restBuffer());
  EXPECT_TRUE(std::isinf(staging.boundsMin()[0]));
  EXPECT_TRUE(staging.mVertexDataStaged);
  EXPECT_TRUE(staging.cpuData().empty());
}

}  // namespace
