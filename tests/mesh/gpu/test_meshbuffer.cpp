// The mesh buffer on the validated device: layouts and their aliases, index widths, the
// shader bindings, the cage layout, refusals and the read-back of every buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "cpr/texture.h"
#include "gpufixture.h"
#include "parameterrecorder.h"
#include "material/creatematerial.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "meshfixtures.h"
#include "resource/resource.h"
#include "testutil/runtool.h"

using namespace orvo;

namespace {

using Recorder = cprtest::ParameterRecorder;

// Builds small quads in code, turns them into mesh buffers and checks the result from several
// sides: layout descriptions, bytes read back by mapping, recorded shader parameters and drawn
// pixels. The fixture gives each test a fresh material; its teardown clears the global vertex
// layout before releasing resources and expects the device callback to have stayed silent. Layouts
// are compared as a whole with a table of placements. The size test at the end uses no fixture and
// works on numbers alone.
class MeshBufferTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    releaseAllResources();
    material = createMaterial();
    ASSERT_TRUE(material);
  }
  void TearDown() override {
    cpr::Render::setVertexLayout(nullptr);
    material.reset();
    releaseAllResources();
    // Checked after the release and before the base teardown, so messages raised while resources
    // are freed count against the test too.
    EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
    GpuTest::TearDown();
  }

  // Copies the buffer's full described size, padding included, so callers can check sizes as well
  // as contents. A failed map gives an empty vector, which the callers' size assertions then
  // report.
  std::vector<uint8_t> read(const cpr::Buffer& p_buffer) {
    cpr::Buffer& buffer = const_cast<cpr::Buffer&>(p_buffer);
    const uint8_t* mapped = static_cast<const uint8_t*>(buffer.map(cpr::BUFFER_MAP_READ));
    if (!mapped) return {};
    std::vector<uint8_t> bytes(mapped, mapped + buffer.getDesc().size);
    buffer.unmap();
    return bytes;
  }

  SmartReference<MaterialResource> material;
};

// The attribute of a designator in a layout, or null.
const cpr::VertexAttrib* attrib(const cpr::VertexLayout& p_layout, uint32_t p_designator) {
  const cpr::VertexLayoutDesc& desc = p_layout.getDesc();
  for (uint32_t i = 0; i < desc.attribCount; ++i)
    if (desc.attribs[i].designator == p_designator) return &desc.attribs[i];
  return nullptr;
}

struct Placement {
  uint32_t designator, format, offset, buffer;
};

// The count together with a lookup of each row makes an extra attribute fail as surely as a
// missing one, provided the rows have distinct designators. Fatal assertions return from this
// helper only; the calling test goes on.
void expectLayout(const cpr::VertexLayout& p_layout, const std::vector<Placement>& p_expected) {
  ASSERT_TRUE(p_layout.valid());
  EXPECT_EQ(p_layout.getDesc().attribCount, p_expected.size());
  EXPECT_EQ(attrib(p_layout, 2), nullptr);
  for (const Placement& e : p_expected) {
    const cpr::VertexAttrib* a = attrib(p_layout, e.designator);
    ASSERT_NE(a, nullptr) << "designator " << e.designator;
    EXPECT_EQ(a->format, e.format) << "designator " << e.designator;
    EXPECT_EQ(a->offset, e.offset) << "designator " << e.designator;
    EXPECT_EQ(a->buffer, e.buffer) << "designator " << e.designator;
  }
}

// A quad with a wireframe, optional colours (3 components), second coordinates, cage normals.
SmartReference<Mesh> quad(bool p_extras, float p_uvScale = 1.0f) {
  // p_uvScale stretches u alone. At 1 both coordinates stay within 0 to 1 and are expected packed
  // into 16 bits each; at 2.5 u leaves that range and the first set is expected as floats.
  SmartReference<Mesh> mesh = kvtest::buildMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3},
                                                {0, 0, p_uvScale, 0, p_uvScale, 1, 0, 1});
  mesh->setWireframeIndexCount(8);
  const uint32_t wire[8] = {0, 1, 1, 2, 2, 3, 3, 0};
  std::memcpy(mesh->wireframeIndices(), wire, sizeof(wire));
  if (p_extras) {
    // The first vertex holds values above 1 and below 0 to reach the clamping, and 0.5 to show how
    // a fraction is treated.
    const float colors[12] = {1.5f, -0.5f, 0.5f, 0, 0, 0, 1, 1, 1, 0.2f, 0.4f, 0.6f};
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_COLOR, 3), colors, sizeof(colors));
    const float uv1[8] = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_TEXCOORD1, 2), uv1, sizeof(uv1));
  }
  return mesh;
}

TEST_F(MeshBufferTest, LayoutsAliasMissingAttributes) {
  SmartReference<Mesh> mesh = quad(false);
  SmartReference<MeshBuffer> buffer = createMeshBuffer(mesh, material);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->vertexStride(), 24u);
  EXPECT_EQ(buffer->numVertices(), 4u);
  EXPECT_EQ(buffer->numIndices(), 6u);
  EXPECT_EQ(buffer->numWireframeIndices(), 8u);
  EXPECT_FALSE(buffer->texcoordSecondaryBuffer().valid());
  EXPECT_FALSE(buffer->colorBuffer().valid());
  // The record is 12 bytes of position, two 4-byte words and 4 bytes of packed coordinates, 24 in
  // all. Designator 5 has no data of its own and reads the first coordinates at 20 again;
  // designator 6 falls back to the start of the record, where its four bytes are part of the
  // position.
  const std::vector<Placement> expected = {{0, cpr::ATTRIB_FORMAT_FLOAT3, 0, 0},
                                           {1, cpr::ATTRIB_FORMAT_UNORM10X3_2, 12, 0},
                                           {3, cpr::ATTRIB_FORMAT_UNORM10X3_2, 16, 0},
                                           {4, cpr::ATTRIB_FORMAT_UNORM16X2, 20, 0},
                                           {5, cpr::ATTRIB_FORMAT_UNORM16X2, 20, 0},
                                           {6, cpr::ATTRIB_FORMAT_UNORM8X4, 0, 0}};
  expectLayout(buffer->vertexLayout(), expected);
  expectLayout(buffer->wireframeVertexLayout(), expected);
  EXPECT_EQ(buffer->vertexLayout().getDesc().strides[0], 24);
  EXPECT_EQ(buffer->vertexLayout().getDesc().indexFormat, cpr::INDEX_FORMAT_16);
  EXPECT_EQ(buffer->wireframeVertexLayout().getDesc().indexFormat, cpr::INDEX_FORMAT_16);
  // 4 x 24 vertex bytes, 6 and 8 16-bit indices.
  EXPECT_EQ(buffer->gpuMemorySize(), 96u + 12u + 16u);

  // The cage layout without cage normals reads the normal again; with them, its own buffer.
  ASSERT_TRUE(buffer->updateCageVertexLayout(mesh, material->firstPassShader()));
  std::vector<Placement> cage = expected;
  cage.push_back({7, cpr::ATTRIB_FORMAT_UNORM10X3_2, 16, 0});
  expectLayout(buffer->cageVertexLayout(), cage);
  EXPECT_FALSE(buffer->cageNormalBuffer().valid());
  const float cageNormals[12] = {0, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, -1};
  std::memcpy(mesh->setVertexAttribute(MESH_ATTR_CAGE_NORMAL, 3), cageNormals, sizeof(cageNormals));
  ASSERT_TRUE(buffer->updateCageVertexLayout(mesh, material->firstPassShader()));
  cage.back() = {7, cpr::ATTRIB_FORMAT_UNORM10X3_2, 0, 1};
  expectLayout(buffer->cageVertexLayout(), cage);
  const std::vector<uint8_t> words = read(buffer->cageNormalBuffer());
  ASSERT_EQ(words.size(), 16u);
  uint32_t first = 0;
  std::memcpy(&first, words.data(), 4);
  // The values match (x + 1) * 511 in ten bits: 0 becomes 511 and 1 becomes 1022, with z in bits
  // 20 to 29 and the top two bits clear. Without normalising, the 2 would give 1533, more than ten
  // bits hold.
  EXPECT_EQ(first, 511u | 511u << 10 | 1022u << 20);  // (0, 0, 2) normalised
  // Nothing to do while the mesh still has cage normals; gone again without them.
  EXPECT_TRUE(buffer->updateCageVertexLayout(mesh, nullptr));
  mesh->setVertexAttribute(MESH_ATTR_CAGE_NORMAL, 0);
  ASSERT_TRUE(buffer->updateCageVertexLayout(mesh, material->firstPassShader()));
  EXPECT_FALSE(buffer->cageNormalBuffer().valid());
  EXPECT_EQ(attrib(buffer->cageVertexLayout(), 7)->offset, 16);
}

TEST_F(MeshBufferTest, ExtraBuffersAreNumberedInOrder) {
  SmartReference<Mesh> mesh = quad(true, 2.5f);
  SmartReference<MeshBuffer> buffer = createMeshBuffer(mesh, material);
  ASSERT_TRUE(buffer);
  // Float coordinates take 8 bytes in place of 4: 12 + 4 + 4 + 8 = 28.
  EXPECT_EQ(buffer->vertexStride(), 28u);
  // A negative range goes with coordinates stored as plain floats, here because u reaches 2.5.
  EXPECT_LT(buffer->texCoord0Params().range, 0.0f);
  EXPECT_EQ(buffer->texCoord1Params().offset, 0.0f);
  EXPECT_EQ(buffer->texCoord1Params().range, 0.5f);
  // Designators 5 and 6 now leave the shared record: second coordinates come from buffer 1 and
  // colours from buffer 2, each from offset 0.
  expectLayout(buffer->vertexLayout(), {{0, cpr::ATTRIB_FORMAT_FLOAT3, 0, 0},
                                        {1, cpr::ATTRIB_FORMAT_UNORM10X3_2, 12, 0},
                                        {3, cpr::ATTRIB_FORMAT_UNORM10X3_2, 16, 0},
                                        {4, cpr::ATTRIB_FORMAT_FLOAT2, 20, 0},
                                        {5, cpr::ATTRIB_FORMAT_UNORM16X2, 0, 1},
                                        {6, cpr::ATTRIB_FORMAT_UNORM8X4, 0, 2}});
  const cpr::VertexLayoutDesc& desc = buffer->vertexLayout().getDesc();
  EXPECT_EQ(desc.strides[0], 28);
  EXPECT_EQ(desc.strides[1], 4);
  EXPECT_EQ(desc.strides[2], 4);
  // Colour 1.5 -> 255, -0.5 -> 0, three components -> alpha 255.
  const std::vector<uint8_t> colors = read(buffer->colorBuffer());
  ASSERT_EQ(colors.size(), 16u);
  EXPECT_EQ(colors[0], 255);
  EXPECT_EQ(colors[1], 0);
  // 0.5 * 255 is 127.5, and the fraction is dropped rather than rounded up to 128.
  EXPECT_EQ(colors[2], 127);
  EXPECT_EQ(colors[3], 255);

  // The records unpack to the mesh's positions and normals.
  std::vector<uint8_t> bytes = read(buffer->vertexBuffer());
  ASSERT_EQ(bytes.size(), 4u * 28u);
  std::vector<uint32_t> records(bytes.size() / 4);
  std::memcpy(records.data(), bytes.data(), bytes.size());
  float positions[12], normals[12];
  buffer->unpackPositions(records.data(), mesh, positions);
  buffer->unpackNormals(records.data(), mesh, normals);
  // Positions are stored as untouched floats and must match bit for bit. The normals pass through
  // ten-bit words and get a tolerance; the quad sets none itself, so the expected +z is supplied
  // while the buffer is built.
  EXPECT_EQ(std::memcmp(positions, mesh->attribute(MESH_ATTR_POSITION), sizeof(positions)), 0);
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_NEAR(normals[v * 3 + 0], 0.0f, 1e-6f);
    EXPECT_NEAR(normals[v * 3 + 2], 1.0f, 1e-6f);
  }
}

TEST_F(MeshBufferTest, BindingsCarryTheBuffersAndParameters) {
  SmartReference<MeshBuffer> plain = createMeshBuffer(quad(false), material);
  SmartReference<MeshBuffer> colored = createMeshBuffer(quad(true), material);
  ASSERT_TRUE(plain && colored);
  Recorder recorder;
  plain->bind();
  EXPECT_EQ(cpr::Render::getPrimitive(), 0u);
  EXPECT_EQ(cpr::Render::getVertexLayout(), &plain->vertexLayout());
  EXPECT_EQ(recorder.entries["uMeshTexCoord0Params"].values, (std::vector<float>{0.0f, 1.0f}));
  // The pair is offset and range. Without a second set the range is -1, although the layout still
  // aliases the first set.
  EXPECT_EQ(recorder.entries["uMeshTexCoord1Params"].values, (std::vector<float>{0.0f, -1.0f}));

  plain->bindShaderBuffers(7);
  EXPECT_EQ(recorder.entries["bMeshVertices"].object, &plain->vertexBuffer());
  EXPECT_EQ(recorder.entries["bMeshIndices"].object, &plain->indexBuffer());
  EXPECT_EQ(recorder.entries["uMeshIndices16bit"].values, std::vector<float>{1});
  EXPECT_EQ(recorder.entries["uMeshTriangleOffset"].values, std::vector<float>{7});
  // Without colours the slot still gets a buffer, the vertex records, and the flag below is 0 so
  // that a shader can tell the two cases apart.
  EXPECT_EQ(recorder.entries["bMeshVertexColors"].object, &plain->vertexBuffer());
  EXPECT_EQ(recorder.entries["uMeshVertexColors"].values, std::vector<float>{0});
  EXPECT_EQ(recorder.entries["uMeshIntersectionTexCoord0Params"].values, (std::vector<float>{0.0f, 1.0f}));
  colored->bindShaderBuffers(0);
  EXPECT_EQ(recorder.entries["bMeshVertexColors"].object, &colored->colorBuffer());
  EXPECT_EQ(recorder.entries["uMeshVertexColors"].values, std::vector<float>{1});
  // The bound layout belongs to a buffer held by this function, whose reference is gone before
  // TearDown runs, so it is unbound here.
  cpr::Render::setVertexLayout(nullptr);
}

TEST_F(MeshBufferTest, IndexWidthFollowsTheVertexCount) {
  // The two sides of the switch: 65534 vertices keep 16-bit indices, while 65535 go to 32 bits
  // although their highest index, 65534, would still fit in 16.
  for (uint32_t count : {65534u, 65535u}) {
    std::vector<float> positions(size_t(count) * 3, 0.0f);
    // Distinct x values on one line: the single triangle has no area, and the buffer must be built
    // all the same.
    for (uint32_t v = 0; v < count; ++v) positions[size_t(v) * 3] = float(v);
    // Three indices: odd, so a 16-bit buffer gets one padding entry.
    SmartReference<Mesh> mesh = kvtest::buildMesh(positions, {0, 1, count - 1});
    SmartReference<MeshBuffer> buffer = createMeshBuffer(mesh, material);
    ASSERT_TRUE(buffer) << count;
    const bool wide = count == 65535;
    EXPECT_EQ(buffer->indexBits(), wide ? 32u : 16u) << count;
    const std::vector<uint8_t> bytes = read(buffer->indexBuffer());
    ASSERT_EQ(bytes.size(), wide ? 12u : 8u) << count;
    uint32_t last = 0;
    // The third entry starts at byte 8 or 4. The narrow copy fills only the low half of the zeroed
    // word, which relies on a little-endian machine.
    std::memcpy(&last, bytes.data() + (wide ? 8 : 4), wide ? 4 : 2);
    EXPECT_EQ(last, count - 1) << count;
    if (!wide) {
      EXPECT_EQ(bytes[6] | bytes[7] << 8, 0) << "padding";
    }
    // No wireframe edges: one zeroed word keeps the wireframe layout valid.
    EXPECT_TRUE(buffer->wireframeVertexLayout().valid());
    EXPECT_EQ(buffer->numWireframeIndices(), 0u);
  }
}

// The quad drawn through bind() with a test shader reading every attribute of the triangle
// layout: texture coordinates decoded with the bound parameters, second set from its own
// buffer, normals from the 10:10:10 word.
TEST_F(MeshBufferTest, DrawsThroughItsTriangleLayout) {
  constexpr uint32_t kSize = 16;
  cpr::TextureDesc desc;
  desc.width = desc.height = kSize;
  desc.format = cpr::BGRA8;
  desc.renderTarget = 1;
  cpr::Texture target;
  ASSERT_TRUE(target.create(desc, nullptr, 0));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&target, nullptr));
  cpr::RasterStateDesc noCull;
  noCull.cullMode = cpr::CULL_NONE;
  cpr::RasterState raster;
  ASSERT_TRUE(raster.create(noCull));
  cpr::DepthStencilStateDesc noDepth;
  noDepth.depthTest = 0;
  cpr::DepthStencilState depth;
  ASSERT_TRUE(depth.create(noDepth));
  cpr::Shader shader;
  const std::string vertex = kvtest::readWholeFile("data/shader/test/meshdraw.vert");
  const std::string pixel = kvtest::readWholeFile("data/shader/test/meshdraw.frag");
  ASSERT_TRUE(shader.createFromSource(vertex.c_str(), pixel.c_str()));

  SmartReference<MeshBuffer> buffer = createMeshBuffer(quad(true), material);
  ASSERT_TRUE(buffer);
  cpr::Render::setOutput(&output);
  cpr::Render::setRasterState(&raster);
  cpr::Render::setDepthStencilState(&depth);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
  cpr::Render::setShader(&shader);
  buffer->bind();
  cpr::Render::drawIndexed(buffer->numIndices());
  std::vector<uint32_t> texels(kSize * kSize, 0);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, kSize, kSize}, 0));
  // The state objects are locals of this test, so each is unbound before it goes out of scope.
  cpr::Render::setShader(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setRasterState(nullptr);
  cpr::Render::setDepthStencilState(nullptr);
  cpr::Render::setOutput(nullptr);

  // Rows come bottom first: row r holds y = (r + 0.5) / 16, where v = y; u = x.
  int worst = 0;
  for (uint32_t row = 0; row < kSize; ++row) {
    for (uint32_t column = 0; column < kSize; ++column) {
      const uint32_t texel = texels[row * kSize + column];
      const int b = texel & 255, g = texel >> 8 & 255, r = texel >> 16 & 255, a = texel >> 24;
      // Expected values are taken at texel centres: column 0 gives 0.5 / 16 * 255 = 7.97, rounded
      // to 8, and column 15 gives 247.
      const int u = int(std::lround((column + 0.5) / kSize * 255)), v = int(std::lround((row + 0.5) / kSize * 255));
      // Red and blue must both follow u, and green v. Keeping the worst difference reports one
      // figure instead of up to 256 failures.
      worst = std::max({worst, std::abs(r - u), std::abs(g - v), std::abs(b - u), std::abs(a - 255)});
    }
  }
  EXPECT_LE(worst, 2);
}

// The text of the newest log entry.
std::string lastLogText() {
  LogEntry entry;
  if (!logEntryCount() || !getLogEntry(logEntryCount() - 1, entry)) return "";
  return entry.text;
}

// Each refusal returns a null reference. The message read at the end belongs to the third case, a
// valid mesh reference without vertices.
TEST_F(MeshBufferTest, RefusalsLeaveNothing) {
  EXPECT_FALSE(createMeshBuffer(SmartReference<Mesh>(), material));
  EXPECT_FALSE(createMeshBuffer(quad(false), SmartReference<MaterialResource>()));
  EXPECT_FALSE(createMeshBuffer(kvtest::buildMesh({}, {}), material));
  EXPECT_EQ(lastLogText(), "MeshBuffer::create - mesh has no vertices\n");
}

TEST(MeshBufferSizes, AreComputedWithoutWrapping) {
  // The expected sizes use 28 bytes per vertex, the wider record with float coordinates, even
  // where a packed mesh ends up with 24. The last two rows straddle the limit: 76695844 * 28 is
  // 2147483632, 16 bytes under 2^31, and one more vertex goes 12 bytes over.
  struct Case {
    uint32_t vertices, indices, wireframe;
    bool extras;
    uint64_t largest;
    bool fits;
  } cases[] = {
      {4, 6, 8, false, 4 * 28, true},
      {65534, 3, 0, false, 65534ull * 28, true},
      {65535, 3, 0, true, 65535ull * 28, true},
      // 2^30 32-bit indices: 4 GiB, which a 32-bit product would wrap to 0.
      {70000, 1u << 30, 0, false, 4ull << 30, false},
      {0xFFFFFFFFu, 3, 0, true, 0xFFFFFFFFull * 28, false},
      {76695844, 3, 0, false, 76695844ull * 28, true},   // just under 2 GiB
      {76695845, 3, 0, false, 76695845ull * 28, false},  // just over
  };
  for (const Case& c : cases) {
    const MeshBufferSizes sizes = computeMeshBufferSizes(c.vertices, c.indices, c.wireframe, c.extras, c.extras, c.extras);
    EXPECT_EQ(sizes.largest(), c.largest) << c.vertices << " " << c.indices;
    EXPECT_EQ(sizes.largest() <= kMaxMeshBufferBytes, c.fits) << c.vertices << " " << c.indices;
  }
  EXPECT_EQ(computeMeshBufferSizes(4, 3, 5, false, false, false).index, 8u);  // odd 16-bit count padded
  // Five 16-bit entries take 10 bytes and are padded to 12.
  EXPECT_EQ(computeMeshBufferSizes(4, 3, 5, false, false, false).wireframe, 12u);
}

}  // namespace
