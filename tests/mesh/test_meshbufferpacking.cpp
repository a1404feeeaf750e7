// The packed vertex format of mesh GPU buffers: texture-coordinate spans, frame words with
// their handedness bit, defaults for absent or broken slots, and both record forms.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "meshfixtures.h"
#include "core/threadbudget.h"
#include "mesh/meshbufferpacking.h"
#include "mesh/vertexchunks.h"
#include "testutil/pinnedthread.h"

using namespace orvo;

namespace {

// A mesh of p_count vertices at (i, 0, 0) with nothing else.
SmartReference<Mesh> plainMesh(uint32_t p_count) {
  std::vector<float> positions;
  for (uint32_t i = 0; i < p_count; ++i) positions.insert(positions.end(), {float(i), 0.0f, 0.0f});
  return kvtest::buildMesh(positions, {});
}

void setSlot(const SmartReference<Mesh>& p_mesh, uint32_t p_slot, uint32_t p_components, const std::vector<float>& p_values) {
  std::memcpy(p_mesh->setVertexAttribute(p_slot, p_components), p_values.data(), p_values.size() * sizeof(float));
}

std::vector<uint32_t> compact(const SmartReference<Mesh>& p_mesh, bool p_normalise = true) {
  std::vector<uint32_t> words(size_t(p_mesh->numVertices()) * 6, 0xDEADBEEFu);
  EXPECT_TRUE(packVerticesCompact(words.data(), p_mesh, computeTexCoordParams(p_mesh, MESH_ATTR_TEXCOORD0), p_normalise));
  return words;
}

float decode10(uint32_t p_word, int p_field) { return float((p_word >> (10 * p_field)) & 0x3FF) * 2.0f / 1022.0f - 1.0f; }

}  // namespace

TEST(MeshBufferPacking, TexCoordSpansChooseThePackedOrTheFloatForm) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> uv;
    float offset, range;
  } cases[] = {
      {{0, 0, 1, 1}, 0.0f, 1.0f},
      {{-0.5f, 0, 1.5f, 1}, -0.5f, 2.0f},
      {{0, 0, 2.5f, 1}, 0.0f, -1.0f},         // wider than 2: floats
      {{0, 0, inf, 1}, 0.0f, -1.0f},           // an infinite span stays float
      {{0.25f, 0.25f, 0.25f, 0.25f}, 0.25f, 0.0f},
  };
  for (const Case& c : cases) {
    SmartReference<Mesh> mesh = plainMesh(2);
    setSlot(mesh, MESH_ATTR_TEXCOORD0, 2, c.uv);
    TexCoordParams params = computeTexCoordParams(mesh, MESH_ATTR_TEXCOORD0);
    EXPECT_EQ(params.offset, c.offset) << c.uv[2];
    EXPECT_EQ(params.range, c.range) << c.uv[2];
  }
  // No coordinates (or a single component) give (0, 1).
  SmartReference<Mesh> mesh = plainMesh(2);
  EXPECT_EQ(computeTexCoordParams(mesh, MESH_ATTR_TEXCOORD0).range, 1.0f);
  setSlot(mesh, MESH_ATTR_TEXCOORD1, 1, {0.5f, 9.0f});
  EXPECT_EQ(computeTexCoordParams(mesh, MESH_ATTR_TEXCOORD1).offset, 0.0f);
  EXPECT_EQ(computeTexCoordParams(mesh, MESH_ATTR_TEXCOORD1).range, 1.0f);
}

TEST(MeshBufferPacking, DefaultFrameAndAbsentCoordinatesPackTheirKnownWords) {
  std::vector<uint32_t> words = compact(plainMesh(1));
  EXPECT_EQ(words[3], 0x5FF7FFFEu);  // tangent (1, 0, 0), right-handed
  EXPECT_EQ(words[4], 0x3FE7FDFFu);  // normal (0, 0, 1)
  EXPECT_EQ(words[5], 0u);
  EXPECT_EQ(computeTexCoordParams(plainMesh(1), MESH_ATTR_TEXCOORD0).range, 1.0f);
}

TEST(MeshBufferPacking, FrameWordsQuantiseClampAndFlagHandedness) {
  SmartReference<Mesh> mesh = plainMesh(4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Vertex 0: a left-handed frame; 1: an unnormalised tangent; 2: a component past 1 that only
  // the clamp keeps in its field (packed without normalising); 3: a NaN normal.
  setSlot(mesh, MESH_ATTR_TANGENT, 3, {1, 0, 0, 3, 4, 0, 1.5f, 0, 0, 1, 0, 0});
  setSlot(mesh, MESH_ATTR_BITANGENT, 3, {0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  setSlot(mesh, MESH_ATTR_NORMAL, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1, nan, 0, 1});
  std::vector<uint32_t> words = compact(mesh);
  EXPECT_EQ(words[0 * 6 + 3] & (1u << 30), 0u);
  EXPECT_NEAR(decode10(words[1 * 6 + 3], 0), 0.6f, 2.0f / 1022.0f);
  EXPECT_NEAR(decode10(words[1 * 6 + 3], 1), 0.8f, 2.0f / 1022.0f);
  EXPECT_EQ(words[3 * 6 + 4], 0x3FE7FDFFu);  // the default normal
  std::vector<uint32_t> raw(4 * 6);
  ASSERT_TRUE(packVerticesCompact(raw.data(), mesh, TexCoordParams{0, 1}, false));
  EXPECT_EQ(raw[2 * 6 + 3], 0x5FF7FFFEu);  // 1.5 clamps to 1: y and z keep 511
  for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(words[v * 6 + 4] >> 30, 0u);
  const float t[3] = {1, 0, 0}, b[3] = {0, 1, 0}, n[3] = {0, 0, 1}, flipped[3] = {0, 0, -1};
  EXPECT_TRUE(tangentHandedness(t, b, n));
  EXPECT_FALSE(tangentHandedness(t, b, flipped));
}

TEST(MeshBufferPacking, RecordsInBothFormsCarryPositionsAndCoordinates) {
  SmartReference<Mesh> mesh = plainMesh(2);
  setSlot(mesh, MESH_ATTR_TEXCOORD0, 2, {-0.5f, 1.5f, 0.5f, std::numeric_limits<float>::quiet_NaN()});
  std::vector<uint32_t> words = compact(mesh);
  float x = 0;
  std::memcpy(&x, &words[6], 4);
  EXPECT_EQ(x, 1.0f);
  // Span -0.5..1.5: u = -0.5 packs 0, v = 1.5 packs 65535; 0.5 is the middle, NaN packs 0.
  EXPECT_EQ(words[5], 0xFFFF0000u);
  EXPECT_EQ(words[6 + 5], 32768u);

  std::vector<uint32_t> full(2 * 7);
  ASSERT_TRUE(packVerticesFull(full.data(), mesh, true));
  float uv[2];
  std::memcpy(uv, &full[5], 8);
  EXPECT_EQ(uv[0], -0.5f);
  EXPECT_EQ(uv[1], 1.5f);
  EXPECT_EQ(full[3], 0x5FF7FFFEu);
  EXPECT_FALSE(packVerticesFull(full.data(), SmartReference<Mesh>(), true));

  std::vector<uint32_t> second(2, 1);
  packTexCoords(mesh, MESH_ATTR_TEXCOORD1, TexCoordParams{0, 1}, second.data());
  EXPECT_EQ(second[0], 0u);  // no second set: zeros
}

// Records are packed several vertices at a time where the slots allow it: every record must be
// the one the per-vertex rules give, whatever the frame vectors hold (unit, long, short, zero,
// -0.0, NaN, infinite, huge) and whether the texture coordinates are inside the span, outside it
// or NaN, for a vertex count that is not a multiple of the group sizes, with the eight-record
// groups of the AVX2 loop and with the four-record ones alone, into aligned and unaligned
// record arrays.
TEST(MeshBufferPacking, GroupedRecordsEqualThePerVertexRules) {
  // Two worker ranges, the second starting at an odd vertex; neither a multiple of 4 long.
  const uint32_t count = 131073;
  SmartReference<Mesh> mesh = plainMesh(count);
  std::vector<float> frames[3], uv(size_t(count) * 2);
  const float special[] = {0.0f, -0.0f, 1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 3e19f, -2.0f, 0.001f};
  uint32_t state = 17;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (std::vector<float>& frame : frames)
    for (uint32_t i = 0; i < count * 3; ++i)
      frame.push_back(next() % 5 == 0 ? special[next() % 9] : float(int32_t(next() >> 8) - (1 << 23)) / float(1 << 23));
  for (float& c : uv) c = next() % 13 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(next() >> 8) / float(1 << 24);
  setSlot(mesh, MESH_ATTR_TANGENT, 3, frames[0]);
  setSlot(mesh, MESH_ATTR_BITANGENT, 3, frames[1]);
  setSlot(mesh, MESH_ATTR_NORMAL, 3, frames[2]);
  setSlot(mesh, MESH_ATTR_TEXCOORD0, 2, uv);
  const float defaults[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  struct RestoreWideLanes {
    bool previous = setPackingWideLanes(true);
    ~RestoreWideLanes() { setPackingWideLanes(previous); }
  } restore;
  for (const bool wide : {true, false}) {
    setPackingWideLanes(wide);
    for (const TexCoordParams params : {TexCoordParams{0.0f, 1.0f}, TexCoordParams{0.25f, 0.5f}}) {
      for (bool normalise : {true, false}) {
        // A record array one word off a 16-byte line is written without streaming.
        std::vector<uint32_t> storage(size_t(count) * 6 + 1);
        const std::span<uint32_t> words(storage.data() + (normalise ? 0 : 1), size_t(count) * 6);
        ASSERT_TRUE(packVerticesCompact(words.data(), mesh, params, normalise));
        for (uint32_t v = 0; v < count; ++v) {
          const float* t = &frames[0][3 * v];
          const float* b = &frames[1][3 * v];
          const float* n = &frames[2][3 * v];
          auto finite = [](const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
          const float* tf = finite(t) ? t : defaults[0];
          const float* bf = finite(b) ? b : defaults[1];
          const float* nf = finite(n) ? n : defaults[2];
          const uint32_t tangentWord = packFrameVector(t, defaults[0], normalise) | (tangentHandedness(tf, bf, nf) ? 1u << 30 : 0u);
          ASSERT_EQ(words[6 * v + 3], tangentWord) << v << (wide ? " wide" : "");
          ASSERT_EQ(words[6 * v + 4], packFrameVector(n, defaults[2], normalise)) << v << (wide ? " wide" : "");
          ASSERT_EQ(words[6 * v + 5], packTexCoord(uv[2 * v], params) | packTexCoord(uv[2 * v + 1], params) << 16) << v << (wide ? " wide" : "");
          ASSERT_EQ(std::memcmp(&words[6 * v], mesh->attribute(MESH_ATTR_POSITION) + 3 * v, 12), 0) << v << (wide ? " wide" : "");
        }
      }
    }
  }
}

// A large mesh is packed in one range per thread that can take one: with the process allowed
// two processors, two ranges, however many the machine has. Run in a fresh process, as the
// range workers are sized once.
TEST(MeshBufferPacking, LargeMeshesSplitByTheProcessorsTheProcessMayUse) {
  if (usableThreadCount() < 2) GTEST_SKIP() << "needs two processors";
  auto pinnedRanges = [] {
    if (!kvtest::pinToProcessors(2)) std::exit(2);
    std::atomic<uint32_t> ranges{0}, covered{0};
    forVertexChunks(8u << 16, [&](uint32_t p_first, uint32_t p_end) {
      ++ranges;
      covered += p_end - p_first;
    });
    std::fprintf(stderr, "ranges=%u covered=%u\n", ranges.load(), covered.load());
    std::exit(ranges == 2 && covered == 8u << 16 ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pinnedRanges(), ::testing::ExitedWithCode(0), "ranges=2 covered=524288");
}
