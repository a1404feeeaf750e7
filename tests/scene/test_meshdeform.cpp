// Material displacement of mesh objects on the validated device: the dispatch grid, a grid
// with far fewer threads than vertices, the vertex buffer shaders cannot address, a work count
// of 0, seam smoothing of generated normals and its restore, and the sub-mesh's material
// assignment that deforms and restores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "material/materialresource.h"
#include "material/srdisplacement.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshfixtures.h"
#include "resource/resource.h"
#include "scene/meshdeform.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

using namespace orvo;

namespace {

// The expected values follow x = work % 65535 + 1 and y = work / 65535 + 1, so x stays within 1 to
// 65535 and no work count gives an empty grid. For 70000: 70000 - 65535 = 4465, so x is 4466 and y
// is 2. The cases 65534 and 65535 sit on either side of the wrap.
TEST(MeshDeformGrid, GroupsForWorkCounts) {
  struct Case {
    uint32_t work, x, y;
  } cases[] = {{0, 1, 1}, {100, 101, 1}, {65534, 65535, 1}, {65535, 1, 2}, {70000, 4466, 2}, {131070, 1, 3}};
  for (const Case& c : cases) {
    const MeshDeform::Grid grid = MeshDeform::dispatchGrid(c.work);
    EXPECT_EQ(grid.x, c.x) << c.work;
    EXPECT_EQ(grid.y, c.y) << c.work;
    EXPECT_EQ(grid.z, 1u) << c.work;
  }
}

// Walks the log from p_first until getLogEntry finds no further entry, and matches p_text anywhere
// in a line. Take p_first from logEntryCount() before the action under test, or older messages can
// match.
bool loggedSince(uint32_t p_first, const std::string& p_text) {
  LogEntry entry;
  for (uint32_t i = p_first; getLogEntry(i, entry); ++i)
    if (entry.text.find(p_text) != std::string::npos) return true;
  return false;
}

class MeshDeformTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    releaseAllResources();
    // A 2 x 2 map of grey 200.
    mapPath = testing::TempDir() + "meshdeform_grey.png";
    ImageDesc desc;
    desc.width = desc.height = 2;
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    ASSERT_TRUE(image);
    // 16 bytes are the 2 x 2 pixels at 4 bytes each, so alpha becomes 200 as well.
    std::memset(image->level(0, 0).data, 200, 16);
    ASSERT_TRUE(saveImageFileConverted(image, mapPath.c_str()));
  }
  // The bindings go first, while the object whose buffers may be bound still exists. The
  // references are dropped here and not left to the fixture's destructor, which runs only after
  // GpuTest::TearDown.
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    subs.clear();
    object = nullptr;
    discardEvents();
    releaseAllResources();
    GpuTest::TearDown();
  }

  // An empty p_displacement gives a plain material with SRMerge alone. Otherwise the text must end
  // in a newline, since "@End" is appended directly to it. The displacement block comes first,
  // which is why the normals test finds it as subroutine 0.
  SmartReference<MaterialResource> material(const std::string& p_displacement) {
    SmartReference<MaterialResource> result = makeReference<MaterialResource>();
    std::string text;
    if (!p_displacement.empty()) text = "@Sub SRDisplacement = SRDisplacementHeight\n" + p_displacement + "@End\n";
    text += "@Sub SRMerge = SRMerge\n@End\n";
    EXPECT_TRUE(result->fromString(text.c_str()));
    return result;
  }
  // p_extra adds whole lines inside the displacement block. With these settings the grey map moves
  // a vertex by 0.2 * (200 / 255 - 0.5), about 0.0569.
  SmartReference<MaterialResource> heightMaterial(const char* p_extra = "") {
    return material("    Displacement Map = @Tex fileFull \"" + mapPath +
                    "\" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex\n    Relative Scale = 0\n"
                    "    Scale = 0.2\n    Scale Center = 0.5\n" + p_extra);
  }

  // A failed ASSERT here leaves only this helper; the calling test runs on.
  void makeObject(SmartReference<Mesh> p_mesh) {
    object = SmartReference<MeshSceneObject>(new MeshSceneObject(nullptr));
    object->name = "Displaced";
    ASSERT_TRUE(object->setMesh(p_mesh, 0));
  }
  // The sub-mesh is made a child before setup and covers the whole index array. The returned
  // pointer stays valid because subs holds a reference until TearDown.
  SubMeshSceneObject* addSub(SmartReference<MaterialResource> p_material) {
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(nullptr));
    object->addChild(sub, false);
    sub->setup(p_material, 0, object->mesh->numIndices(), 0, 0);
    subs.push_back(sub);
    return sub.get();
  }
  SubMeshRange all() const { return SubMeshRange{0, object->mesh->numIndices(), 0, 0}; }

  // Reads the GPU's vertex buffer back as raw 32-bit words, so that comparisons are bit for bit.
  // If mapping fails the test is marked failed and the words stay zero.
  std::vector<uint32_t> vertexWords() {
    MeshBuffer& buffer = *object->drawRecord.meshBuffer;
    std::vector<uint32_t> words(size_t(buffer.numVertices()) * buffer.vertexStride() / 4);
    const void* mapped = buffer.vertexBuffer().map(cpr::BUFFER_MAP_READ);
    EXPECT_TRUE(mapped);
    if (mapped) std::memcpy(words.data(), mapped, words.size() * 4);
    buffer.vertexBuffer().unmap();
    return words;
  }
  // Packs the mesh's own vertices on the CPU in the buffer's layout: the reference for undeformed
  // records, independent of what the GPU buffer holds now.
  std::vector<uint32_t> packedWords() {
    const MeshBuffer& buffer = *object->drawRecord.meshBuffer;
    std::vector<uint32_t> words(size_t(buffer.numVertices()) * buffer.vertexStride() / 4);
    EXPECT_TRUE(buffer.packVertices(words.data(), object->mesh));
    return words;
  }

  std::string mapPath;
  SmartReference<MeshSceneObject> object;
  std::vector<SmartReference<SubMeshSceneObject>> subs;
};

float wordFloat(uint32_t p_word) {
  float value;
  // Copying the bytes reinterprets the bits without breaking C++ aliasing rules.
  std::memcpy(&value, &p_word, 4);
  return value;
}

// 131070 vertices give a grid of 3 groups (192 threads): every vertex is still displaced.
TEST_F(MeshDeformTest, ThreadsStrideOverMoreVerticesThanTheGridHolds) {
  // 2 * 65535, so the grid is 1 x 3. With 192 threads, some must handle 683 vertices each.
  const uint32_t n = 131070;
  std::vector<float> positions(size_t(n) * 3);
  // Only x is set; z starts at 0, so the z read back below is the displacement alone.
  for (uint32_t v = 0; v < n; ++v) positions[size_t(v) * 3] = float(v);
  makeObject(kvtest::buildMesh(positions, {0, 1, 2}));
  SmartReference<MaterialResource> height = heightMaterial();
  ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), all()));
  EXPECT_EQ(object->lastMaterialPass.work, n);
  EXPECT_EQ(object->lastMaterialPass.grid.y, 3u);
  const float expected = 0.2f * (200.0f / 255.0f - 0.5f);
  const std::vector<uint32_t> words = vertexWords();
  const uint32_t stride = object->drawRecord.meshBuffer->vertexStride() / 4;
  // Counting the misses gives one failure message where a check per vertex could print 131070.
  uint32_t wrong = 0;
  for (uint32_t v = 0; v < n; ++v)
    if (std::fabs(wordFloat(words[size_t(v) * stride + 2]) - expected) > 1e-4f) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

// A vertex buffer past the storage range fails the update instead of binding out of range, and
// deformation stays off for the object.
TEST_F(MeshDeformTest, BufferShadersCannotAddressDisablesTheObject) {
  makeObject(kvtest::splitCube());
  SmartReference<MaterialResource> height = heightMaterial();
  // A full deform and restore shows that the object works under the real limit, and leaves
  // undeformed records to compare with.
  ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), all()));
  ASSERT_TRUE(MeshDeform::restorePreviewMaterialMesh(height.get(), object.get()));
  const std::vector<uint32_t> before = vertexWords();
  // A reference into the platform info, so the change reaches code outside this test. It is put
  // back right after the call, with no ASSERT between that could return early.
  uint64_t& limit = cpr::Render::getPlatformInfo().maxShaderBufferBytes;
  const uint64_t saved = limit;
  // The cube's 24 vertices of 24 bytes take 576 bytes, well past 64.
  limit = 64;
  const uint32_t first = logEntryCount();
  // The call still returns true when an object fails; the failure shows in the log and in
  // mEnabled.
  EXPECT_TRUE(MeshDeform::renderComputeMeshes(height.get(), {object.get()}, {all()}));
  limit = saved;
  EXPECT_TRUE(loggedSince(first, "error setting staging buffers for Displaced"));
  EXPECT_FALSE(object->staging.mEnabled);
  EXPECT_EQ(vertexWords(), before);
  // The limit is back to normal here, so the refusal comes from the object's disabled staging.
  EXPECT_FALSE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), all()));
  EXPECT_FALSE(MeshDeform::restorePreviewMaterialMesh(height.get(), object.get()));
}

// A range of no vertices dispatches one group that writes nothing.
TEST_F(MeshDeformTest, WorkCountZeroTouchesNothing) {
  makeObject(kvtest::splitCube());
  SmartReference<MaterialResource> height = heightMaterial();
  object->makeDynamic();
  const std::vector<uint32_t> before = vertexWords();
  // An empty range counts as success, not as an error.
  ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), SubMeshRange{0, 0, 0, 0}));
  EXPECT_EQ(object->lastMaterialPass.work, 0u);
  EXPECT_EQ(object->lastMaterialPass.grid.x, 1u);
  EXPECT_EQ(vertexWords(), before);
}

// Generated normals of a cube with split corners: smoothed across the seams, the three vertices
// of a corner share one normal; without smoothing each keeps its face's normal. Switching
// generation off writes the undeformed frames back bit for bit.
TEST_F(MeshDeformTest, GeneratedNormalsFollowSeamSmoothingAndRestore) {
  makeObject(kvtest::splitCube());
  SmartReference<MaterialResource> height = heightMaterial("    Generate Normals = 1\n");
  auto* displacement = dynamic_cast<SRDisplacement*>(height->getSubroutine(0).get());
  ASSERT_TRUE(displacement);
  // A record is 6 words: 0 to 2 the position, 4 the packed normal. Equal words mean equal normals
  // after quantising.
  auto normalOf = [](const std::vector<uint32_t>& p_words, uint32_t p_vertex) { return p_words[p_vertex * 6 + 4]; };
  // The three vertices of the corner (1, 0, 0), one per face meeting there.
  const Mesh& mesh = *object->mesh;
  const float* p = mesh.attribute(MESH_ATTR_POSITION);
  std::vector<uint32_t> corner;
  for (uint32_t v = 0; v < mesh.numVertices(); ++v)
    if (p[v * 3] == 1 && p[v * 3 + 1] == 0 && p[v * 3 + 2] == 0) corner.push_back(v);
  ASSERT_EQ(corner.size(), 3u);

  ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), all()));
  // The normals are generated in this second step, after the update has displaced the positions.
  EXPECT_TRUE(MeshDeform::finalizeMeshBuffer(object.get()));
  EXPECT_TRUE(object->staging.mNormalsComputed);
  std::vector<uint32_t> words = vertexWords();
  EXPECT_EQ(normalOf(words, corner[0]), normalOf(words, corner[1]));
  EXPECT_EQ(normalOf(words, corner[0]), normalOf(words, corner[2]));

  // Changes the live subroutine, so the next update must notice the new setting without a new
  // material being assigned.
  displacement->deformationFlag1 = false;
  ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), all()));
  EXPECT_FALSE(object->staging.fusedVertexValenceMapIN().valid());  // built for the other grouping
  MeshDeform::finalizeMeshBuffer(object.get());
  words = vertexWords();
  EXPECT_NE(normalOf(words, corner[0]), normalOf(words, corner[1]));
  EXPECT_NE(normalOf(words, corner[0]), normalOf(words, corner[2]));

  displacement->generateNormals = false;
  ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(height.get(), object.get(), all()));
  MeshDeform::finalizeMeshBuffer(object.get());
  EXPECT_FALSE(object->staging.mNormalsComputed);
  words = vertexWords();
  const std::vector<uint32_t> packed = packedWords();
  // Only the frame words 3 and 4 are compared: the height displacement is still on, so the
  // positions differ from the packed ones.
  for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
    EXPECT_EQ(words[v * 6 + 3], packed[v * 6 + 3]) << v;
    EXPECT_EQ(words[v * 6 + 4], packed[v * 6 + 4]) << v;
  }
}

// Assigning a displacement material to a sub-mesh deforms the buffer; assigning a plain one
// brings the undeformed records back.
TEST_F(MeshDeformTest, SubMeshMaterialAssignmentDeformsAndRestores) {
  makeObject(kvtest::splitCube());
  SubMeshSceneObject* sub = addSub(material(""));
  const std::vector<uint32_t> rest = vertexWords();
  // No MeshDeform call is needed here: the assignment itself runs the deformation, and the plain
  // material below undoes it the same way.
  sub->setMaterial(heightMaterial());
  EXPECT_TRUE(object->mesh->isDynamic());
  EXPECT_TRUE(object->staging.mGPUDeformed);
  EXPECT_NE(vertexWords(), rest);
  sub->setMaterial(material(""));
  EXPECT_FALSE(object->staging.mGPUDeformed);
  EXPECT_EQ(vertexWords(), rest);
}

}  // namespace
