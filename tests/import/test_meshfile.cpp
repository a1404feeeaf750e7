// The program's mesh files: the header rules, attribute defaults, texture sets past the sixth,
// wireframe from whole triangles, and hostile chunks.
#include <cstring>
#include <limits>

#include "importfixture.h"

namespace kvtest {
namespace {

// One chunk: name, V vertices with positions (x = vertex number), optional extra texture sets
// of 2 components, then the indices.
void chunk(Bytes& r_file, const std::string& p_name, uint32_t p_vertices, uint16_t p_sets,
           const std::vector<uint32_t>& p_indices) {
  // The name ends with a zero byte and the vertex count takes four bytes. Tests below that patch
  // bytes by offset or write a chunk by hand depend on this layout, so a change here must be made
  // there too.
  r_file.text(p_name).put<uint8_t>(0).put(p_vertices).put<uint16_t>(1);
  // Three vertices give (0, 0, 0), (1, 0, 1) and (2, 0, 0), a real triangle lying in the plane y =
  // 0.
  for (uint32_t v = 0; v < p_vertices; ++v) r_file.put(float(v)).put(0.0f).put(float(v % 2));
  r_file.put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(p_sets);
  for (uint16_t s = 0; s < p_sets; ++s) {
    r_file.put<uint16_t>(2);
    // Set s holds the pairs (s, v), so a value read back tells which set and which vertex it came
    // from.
    for (uint32_t v = 0; v < p_vertices; ++v) r_file.put(float(s)).put(float(v));
  }
  r_file.put<uint16_t>(0).put<uint16_t>(0).put<uint32_t>(0).put(uint32_t(p_indices.size()));
  for (uint32_t i : p_indices) r_file.put(i);
}

TEST_F(ImportTest, MeshFileHeadersAreChecked) {
  // The strings are built with explicit lengths because a zero byte would end a plain literal.
  // Four zero bytes get the same message as eight: a count that is absent is reported like a count
  // of zero.
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string(8, '\0'), "invalid mesh file h.mesh, chunk count is <= 0"},
      {std::string(4, '\0'), "invalid mesh file h.mesh, chunk count is <= 0"},
      {std::string("\1\0\0\0\1\0\0\0", 8), "invalid mesh file h.mesh"},
      {std::string("\0\0", 2), "invalid mesh file h.mesh"},
  };
  for (const auto& c : cases) {
    Imported imported = read(c.bytes, "h.mesh");
    EXPECT_FALSE(imported.group);
    EXPECT_TRUE(imported.logged(c.message)) << c.message;
  }
}

TEST_F(ImportTest, MeshFileChunksBecomeMeshObjects) {
  Bytes file;
  file.put<uint32_t>(0).put<uint32_t>(3);
  chunk(file, "a", 3, 0, {0, 1, 2});
  // Four indices are one whole triangle and one left over, and eight sets are two more than the
  // mesh keeps.
  chunk(file, "sets", 3, 8, {0, 1, 2, 0});
  chunk(file, "a", 3, 0, {2, 1, 0});
  Imported imported = read(file.data, "dir/parts.mesh");
  ASSERT_TRUE(imported.group);
  EXPECT_EQ(imported.group->name, "parts");
  ASSERT_EQ(imported.group->getChildCount(), 3u);

  const orvo::MeshSceneObject& first = *imported.mesh(0);
  EXPECT_EQ(first.name, "a");
  EXPECT_TRUE(first.flags & orvo::SOF_COLLAPSED);
  const orvo::Mesh& m = *first.mesh;
  // The triangle's three sides as index pairs, each running in the winding direction: 0-1, 1-2,
  // 2-0.
  EXPECT_EQ(edgesOf(m), (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));
  for (uint32_t v = 0; v < 3; ++v) {
    // The chunk carries no normals or colours. Its triangle lies in y = 0, so a normal computed
    // from it would point along y; a z of 1 shows that the fixed default was used.
    EXPECT_EQ(m.attribute(orvo::MESH_ATTR_NORMAL)[3 * v + 2], 1.0f);
    EXPECT_EQ(m.attribute(orvo::MESH_ATTR_COLOR)[4 * v + 3], 1.0f);
  }
  ASSERT_EQ(first.getChildCount(), 1u);
  EXPECT_EQ(first.getChild(0)->name, "Default");

  // Eight sets keep six; the chunk after them is still read right.
  const orvo::Mesh& sets = *imported.mesh(1)->mesh;
  for (uint32_t k = 0; k < 6; ++k) {
    ASSERT_EQ(sets.components(orvo::MESH_ATTR_TEXCOORD0 + k), 2) << k;
    EXPECT_EQ(sets.attribute(orvo::MESH_ATTR_TEXCOORD0 + k)[0], float(k));
  }
  // The leftover index stays in the index buffer, but the wireframe has only the whole triangle's
  // 3 edges, 2 indices each.
  EXPECT_EQ(sets.numIndices(), 4u);
  EXPECT_EQ(sets.numWireframeIndices(), 6u);
  // A repeated chunk name is neither merged nor renamed, and the reversed winding is kept as
  // written.
  EXPECT_EQ(imported.mesh(2)->name, "a");
  EXPECT_EQ(indicesOf(*imported.mesh(2)->mesh), (std::vector<uint32_t>{2, 1, 0}));
}

// A texture coordinate written as nan or inf keeps its place as 0.
TEST_F(ImportTest, MeshFileTextureCoordinatesThatAreNotFiniteBecomeZero) {
  Bytes file;
  file.put<uint32_t>(0).put<uint32_t>(1);
  chunk(file, "uv", 3, 1, {0, 1, 2});
  // The last texture coordinate pair, (0, 2), becomes (nan, inf).
  const float last[2] = {0.0f, 2.0f}, bad[2] = {std::numeric_limits<float>::quiet_NaN(),
                                                std::numeric_limits<float>::infinity()};
  // The pattern contains zero bytes, so its length of 8 is given. Searching from the end finds the
  // pair in the texture set, which is written after the positions.
  const size_t at = file.data.rfind(std::string(reinterpret_cast<const char*>(last), 8));
  ASSERT_NE(at, std::string::npos);
  std::memcpy(&file.data[at], bad, 8);
  Imported imported = read(file.data, "uv.mesh");
  ASSERT_TRUE(imported.group);
  const orvo::Mesh& m = *imported.mesh(0)->mesh;
  const float* uv = m.attribute(orvo::MESH_ATTR_TEXCOORD0);
  ASSERT_TRUE(uv);
  EXPECT_EQ(std::vector<float>(uv, uv + 6), (std::vector<float>{0, 0, 0, 1, 0, 0}));
}

TEST_F(ImportTest, HostileMeshFilesAreRefusedBeforeAllocating) {
  Bytes base;
  base.put<uint32_t>(0).put<uint32_t>(1);
  Bytes outOfRange = base;
  // With three vertices the highest valid index is 2, so 3 is the first one out of range.
  chunk(outOfRange, "bad", 3, 0, {0, 1, 3});
  Bytes whole = base;
  chunk(whole, "cut", 3, 0, {0, 1, 2});
  Bytes huge = base;
  // The count claims 4294967295 vertices of 12 bytes each, about 51 GB, while a single float
  // follows. The count has to be held against the bytes left before any buffer is sized from it.
  huge.text("big").put<uint8_t>(0).put<uint32_t>(0xFFFFFFFFu).put<uint16_t>(1).put(1.0f);
  Bytes hugeIndices = base;
  // Written by hand because chunk() always stores the true number of indices. Everything up to the
  // index count is valid, so only that count can cause the refusal.
  hugeIndices.text("idx").put<uint8_t>(0).put<uint32_t>(1).put<uint16_t>(1).put(0.f).put(0.f).put(0.f);
  hugeIndices.put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint32_t>(0);
  hugeIndices.put<uint32_t>(0xFFFFFFF0u);
  Bytes twoChunksClaimed = base;
  // Byte 4 is the low byte of the little-endian chunk count, which follows the first four-byte
  // word.
  twoChunksClaimed.data[4] = 2;
  chunk(twoChunksClaimed, "one", 3, 0, {0, 1, 2});
  Bytes nan = base;
  chunk(nan, "nan", 3, 0, {0, 1, 2});
  const float notANumber = std::numeric_limits<float>::quiet_NaN();
  // 8 bytes of header, 4 of name with its terminator, 4 of vertex count and 2 more lead to offset
  // 18, the first vertex's x.
  std::memcpy(&nan.data[8 + 4 + 4 + 2], &notANumber, 4);
  // An unnamed chunk is named in the error by its place.
  Bytes unnamed = base;
  unnamed.data[4] = 2;
  chunk(unnamed, "one", 3, 0, {0, 1, 2});
  chunk(unnamed, "", 3, 0, {0, 1, 2});
  // Dropping two bytes cuts the second chunk's last index in half; the first chunk stays whole, so
  // the error counts places from 1.
  unnamed.data.resize(unnamed.data.size() - 2);
  Bytes empty = base;
  empty.data[4] = 3;
  chunk(empty, "none", 0, 0, {});
  chunk(empty, "points", 3, 0, {});
  chunk(empty, "pair", 3, 0, {0, 1});

  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {outOfRange.data, "invalid mesh file h.mesh, chunk bad has an index past its vertices"},
      {whole.data.substr(0, whole.data.size() - 2), "invalid mesh file h.mesh, chunk cut is cut short"},
      {huge.data, "invalid mesh file h.mesh, chunk big is cut short"},
      {hugeIndices.data, "invalid mesh file h.mesh, chunk idx is cut short"},
      {unnamed.data, "invalid mesh file h.mesh, chunk #2 (no name) is cut short"},
      {twoChunksClaimed.data, "invalid mesh file h.mesh, it holds 1 of the 2 chunks it claims"},
      {nan.data, "invalid mesh file h.mesh, chunk nan has positions that are not finite numbers"},
      // Chunks that draw nothing: no vertices, no indices, a lone pair of indices.
      {empty.data, "mesh file h.mesh holds no triangles"},
  };
  for (const auto& c : cases) {
    Imported imported = read(c.bytes, "h.mesh");
    EXPECT_FALSE(imported.group) << c.message;
    // back() on an empty vector is undefined, so an empty log prints as an empty string.
    EXPECT_TRUE(imported.logged(c.message)) << c.message << " got: " << (imported.log.empty() ? "" : imported.log.back());
  }
}

}  // namespace
}  // namespace kvtest
