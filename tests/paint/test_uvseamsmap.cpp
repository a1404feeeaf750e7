// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The shared seam map: coordinate wrapping at the borders, table look-ups, the refresh that
// rebuilds only on a changed hash or size and empties without a project, and the seams of a
// cube split at every face against a grid without any.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

#include "layers/layerproject.h"
#include "paint/uvseamsmap.h"
#include "surfacefixtures.h"

using namespace orvo;

namespace {

TEST(UVSeamsMap, TextureCoordinatesWrapIntoTexels) {
  UVSeamsMap map;
  map.resize(8, 4);
  map.resetIdentity();
  struct Case {
    float u, v;
    float wrappedU;
    uint32_t x, y;
  } cases[] = {
      {-0.25f, 0.5f, 0.75f, 6, 2},  // negative coordinates wrap by their fraction
      {1.0f, 0.0f, 0.0f, 0, 0},     // 1 is the next tile's 0
      {1.0f - 0.2f / 8, 0.0f, 1.0f - 0.2f / 8, 0, 0},  // within a quarter texel below 1
      {0.5f / 8 - 0.26f / 8, 0.0f, 0.5f / 8 - 0.26f / 8, 0, 0},
      {2.0f / 8 - 0.25f / 8, 0.999f, 2.0f / 8 - 0.25f / 8, 2, 0},  // the 0.25 offset decides the boundary
  };
  for (const Case& c : cases) {
    float u = c.u, v = c.v;
    uint32_t x = 99, y = 99;
    ASSERT_TRUE(map.uvToTexel(u, v, x, y)) << c.u;
    EXPECT_NEAR(u, c.wrappedU, 1e-6f) << c.u;
    EXPECT_EQ(x, c.x) << c.u;
    EXPECT_EQ(y, c.y) << c.u << "," << c.v;
  }
  float u = __builtin_nanf(""), v = 0;
  uint32_t x = 0, y = 0;
  EXPECT_FALSE(map.uvToTexel(u, v, x, y));
  UVSeamsMap none;
  u = 0.5f;
  EXPECT_FALSE(none.uvToTexel(u, v, x, y));
}

TEST(UVSeamsMap, LookupWrapsOncePerPeriodAndFollowsEntries) {
  UVSeamsMap map;
  map.resize(4, 4);
  map.resetIdentity();
  map.setLink({0, 1}, {3, 2});
  map.setLink({9, 9}, {1, 1});  // out of range: only the in-range half is written
  int32_t x = -4, y = 1;        // wraps to (0, 1), then across the seam
  EXPECT_TRUE(map.lookup(x, y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 2));
  x = 2, y = 2;
  EXPECT_FALSE(map.lookup(x, y));
  UVSeamsTable::Texel entry;
  ASSERT_TRUE(map.entry(1, 1, entry));
  EXPECT_EQ(entry.x, 9u);
  EXPECT_FALSE(map.entry(4, 0, entry));
  map.collectLinks();  // (1, 1) names a texel outside: left out of the links
  EXPECT_EQ(map.linkCount(), 2u);
}

TEST(UVSeamsMap, RefreshRebuildsOnlyForAChangedHashOrSize) {
  SmartReference<LayerProject> project(new LayerProject());
  project->mapOptions.projectWidth = 16;
  project->mapOptions.projectHeight = 8;
  project->linkedMeshesHash = 77;
  UVSeamsMap map;
  ASSERT_TRUE(map.refresh(project.get()));
  EXPECT_EQ(map.width(), 16u);
  EXPECT_EQ(map.key(), 77u);
  map.setEntry({0, 0}, {5, 5});  // a rebuild would reset it
  EXPECT_TRUE(map.refresh(project.get()));
  UVSeamsTable::Texel entry;
  ASSERT_TRUE(map.entry(0, 0, entry));
  EXPECT_EQ(entry.x, 5u);
  project->linkedMeshesHash = 78;
  EXPECT_TRUE(map.refresh(project.get()));
  ASSERT_TRUE(map.entry(0, 0, entry));
  EXPECT_EQ(entry.x, 0u);
  EXPECT_FALSE(map.refresh(nullptr));
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.width(), 0u);
  project->mapOptions.projectWidth = 0;  // a project of no size holds nothing
  EXPECT_TRUE(map.refresh(project.get()));
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.linkCount(), 0u);
}

TEST(UVSeamsMap, LinksACubesFacesBothWaysAndAGridNotAtAll) {
  // The split cube with each face's quad on an island of its own in a 3 x 2 layout.
  SmartReference<Mesh> cube = surftest::makeSplitCube();
  float* uv = cube->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2);
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t f = 0; f < 6; ++f)
    for (uint32_t k = 0; k < 4; ++k) {
      uv[2 * (4 * f + k)] = (float(f % 3) + 0.1f + 0.8f * corners[k][0]) / 3.0f;
      uv[2 * (4 * f + k) + 1] = (float(f / 3) + 0.1f + 0.8f * corners[k][1]) / 2.0f;
    }
  UVSeamsMap map;
  map.rebuild({cube.get()}, 32, 32, 1);
  ASSERT_GT(map.linkCount(), 0u);
  std::set<std::pair<uint32_t, uint32_t>> pairs;
  std::set<uint32_t> firsts;
  for (const UVSeamsTable::Pair& p : map.links()) {
    pairs.insert({p.from, p.to});
    EXPECT_TRUE(firsts.insert(p.from).second) << "texel " << p.from << " starts two pairs";
  }
  // Both ways: a partner links back to the first texel or one beside it (two samples per
  // texel may land in neighbouring texels on the other side). Only texels at an island's
  // corner, on two seams, keep the later seam's partner.
  size_t back = 0;
  for (const auto& p : pairs) {
    UVSeamsTable::Texel entry;
    ASSERT_TRUE(map.entry(p.second % 32, p.second / 32, entry));
    back += std::abs(int(entry.x) - int(p.first % 32)) <= 1 && std::abs(int(entry.y) - int(p.first / 32)) <= 1;
  }
  EXPECT_GE(back + 6 * 4 * 2, pairs.size()) << back;

  SmartReference<Mesh> grid = surftest::makeGrid(4, 1.0f);
  UVSeamsMap flat;
  flat.rebuild({grid.get()}, 32, 32, 1);
  EXPECT_EQ(flat.linkCount(), 0u);
  EXPECT_FALSE(flat.empty());
}

}  // namespace
