// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paint/surfacetracer.h"
#include "surfacefixtures.h"

using namespace orvo;
using namespace orvo::surftest;

namespace {

constexpr uint32_t kCubeTopA = 8;  // the +z face's triangle below its diagonal

float distance3(const Vector4& a, const Vector4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

TEST(Barycentric, WeightsOfCornersInsidePointsAndDegenerateTriangles) {
  const Vector4 a{0, 0, 0, 0}, b{2, 0, 0, 0}, c{0, 2, 0, 0};
  struct Case {
    Vector4 p, w;
  } cases[] = {
      {{0, 0, 0, 0}, {1, 0, 0, 0}},
      {{2, 0, 0, 0}, {0, 1, 0, 0}},
      {{0.5f, 0.5f, 3.0f, 0}, {0.5f, 0.25f, 0.25f, 0}},  // off the plane: its projection
  };
  for (const Case& k : cases) {
    const Vector4 w = barycentricCoordinates(k.p, a, b, c);
    EXPECT_NEAR(w.x, k.w.x, 1e-6f);
    EXPECT_NEAR(w.y, k.w.y, 1e-6f);
    EXPECT_NEAR(w.z, k.w.z, 1e-6f);
  }
  const Vector4 w = barycentricCoordinates({1, 1, 0, 0}, a, a, a);
  EXPECT_EQ(w.x, 1.0f);
  EXPECT_EQ(w.y, 0.0f);
  EXPECT_EQ(w.z, 0.0f);
}

TEST(SurfaceTracer, SplitCubeNeighboursAreMutualAndComplete) {
  SurfaceTracer tracer;
  tracer.setMesh(makeSplitCube());
  for (uint32_t t = 0; t < 12; ++t) {
    TriangleNeighbours n;
    ASSERT_TRUE(tracer.getTriangleNeighbours(t, n));
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(n.neighbour[k], 0) << "triangle " << t << " edge " << k;
      TriangleNeighbours back;
      ASSERT_TRUE(tracer.getTriangleNeighbours(uint32_t(n.neighbour[k]), back));
      EXPECT_EQ(back.neighbour[n.edge[k]], int32_t(t));
      EXPECT_EQ(back.edge[n.edge[k]], k);
    }
  }
  TriangleNeighbours none;
  EXPECT_FALSE(tracer.getTriangleNeighbours(12, none));
}

TEST(SurfaceTracer, PositionPassJoinsSeamsAndSkipsSliversAndNonFiniteTriangles) {
  // Two triangles sharing an edge by position only, a sliver on the same edge, and a triangle
  // with a NaN corner on it: the mesh's own adjacency fails (NaN), the passes must answer.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0,       // 0: a
                                        1, 0, 0, 1, 1, 0, 0, 1, 0,       // 1: b, shares edge 1-2 of a
                                        1, 0, 0, 0, 1, 0, 1.00005f, 0, 0,  // 2: sliver on that edge
                                        1, 0, 0, nan, 0, 0, 0, 1, 0};    // 3: NaN corner
  const std::vector<uint32_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  SurfaceTracer tracer;
  tracer.setMesh(makeMesh(positions, indices));
  TriangleNeighbours n;
  ASSERT_TRUE(tracer.getTriangleNeighbours(0, n));
  EXPECT_EQ(n.neighbour[0], -1);
  EXPECT_EQ(n.neighbour[1], 1);
  EXPECT_EQ(n.edge[1], 2);  // b's corners 2 (0,1,0) and 0 (1,0,0)
  EXPECT_EQ(n.neighbour[2], -1);
  ASSERT_TRUE(tracer.getTriangleNeighbours(3, n));
  EXPECT_EQ(n.neighbour[0], -1);
  EXPECT_EQ(n.neighbour[1], -1);
  EXPECT_EQ(n.neighbour[2], -1);
}

TEST(SurfaceTracer, WalkOverACubeFoldEndsOnTheSideFace) {
  SurfaceTracer tracer;
  tracer.setMesh(makeSplitCube());
  Vector4 direction{1, 0, 0, 0};
  const std::vector<TracePoint> path = tracer.trace(kCubeTopA, {0.05f, -0.05f, 0.5f, 1}, direction, 1.2f);
  ASSERT_GE(path.size(), 3u);
  const TracePoint& end = path.back();
  EXPECT_NEAR(end.point.x, 0.5f, 3e-2f);
  EXPECT_NEAR(end.point.y, -0.05f, 3e-2f);
  EXPECT_NEAR(end.point.z, -0.25f, 3e-2f);
  EXPECT_NEAR(end.travelled, 1.2f, 1e-4f);
  EXPECT_NEAR(direction.z, -1.0f, 1e-2f);  // turned down the +x face
  EXPECT_NEAR(end.normal.x, 1.0f, 1e-5f);
  int folds = 0;
  for (size_t i = 1; i < path.size(); ++i) folds += std::fabs(path[i].normal.x - path[1].normal.x) > 0.5f ? 1 : 0;
  EXPECT_GE(folds, 1);
  EXPECT_EQ(path[0].travelled, 0.0f);
  EXPECT_EQ(path[0].normal.x, 0.0f);
}

TEST(SurfaceTracer, WalksThatCannotStartOnlyHoldTheStart) {
  SurfaceTracer tracer;
  tracer.setMesh(makeSplitCube());
  struct Case {
    Vector4 direction;
    float distance;
  } cases[] = {{{0, 0, 1, 0}, 1.0f}, {{1, 0, 0, 0}, 0.0f}, {{1, 0, 0, 0}, -1.0f}, {{NAN, 0, 0, 0}, 1.0f}};
  for (const Case& c : cases) {
    Vector4 d = c.direction;
    EXPECT_EQ(tracer.trace(kCubeTopA, {0.05f, -0.05f, 0.5f, 1}, d, c.distance).size(), 1u);
  }
  Vector4 d{1, 0, 0, 0};
  EXPECT_EQ(tracer.trace(99, {0, 0, 0, 1}, d, 1.0f).size(), 1u);
}

TEST(SurfaceTracer, BorderEndsTheWalkOnTheEdge) {
  SurfaceTracer tracer;
  tracer.setMesh(makeGrid(4, 1.0f));
  Vector4 direction{1, 0.1f, 0, 0};
  const std::vector<TracePoint> path = tracer.trace(0, {-0.8f, -0.9f, 0, 1}, direction, 10.0f);
  const TracePoint& end = path.back();
  EXPECT_NEAR(end.point.x, 1.0f, 1e-4f);
  EXPECT_LT(end.travelled, 10.0f);
  EXPECT_GT(direction.x, 0.99f);
}

TEST(SurfaceTracer, LongWalkRoundACylinderStopsAtTheStepLimit) {
  SurfaceTracer tracer;
  tracer.setMesh(makeCylinder(96));
  Vector4 direction{1, 0, 0, 0};
  const std::vector<TracePoint> path = tracer.trace(0, {0.03f, -0.5f, 1.0f, 1}, direction, 100.0f);
  EXPECT_EQ(path.size(), 101u);
  // The walk drifts a little along the axis at every crossing (the points are nudged towards
  // the triangles' centres), but every point stays on the surface, one unit from the axis.
  EXPECT_NEAR(std::hypot(path.back().point.x, path.back().point.z), 1.0f, 2e-3f);
  EXPECT_GT(distance3(path.back().point, path.front().point), 0.1f);
}

TEST(SurfaceTracer, NearlyCoincidentCornersAcrossPositionCellsAreNeighbours) {
  // Two quads whose shared edge is off by 1e-5 in x (within the position tolerance) and lies
  // on a 1e-3 cell boundary, so the matching corners fall in different cells; the mesh's own
  // adjacency (exact positions) cannot join them.
  const float x0 = 0.001f, x1 = 0.001f + 1e-5f;
  const std::vector<float> positions = {-1, 0, 0, x0, 0, 0, x0, 1, 0,  // left triangle, edge 1 at x0
                                        x1, 1, 0, x1, 0, 0, 2, 0, 0};  // right triangle, edge 0 at x1
  SurfaceTracer tracer;
  tracer.setMesh(makeMesh(positions, {0, 1, 2, 3, 4, 5}));
  TriangleNeighbours n;
  ASSERT_TRUE(tracer.getTriangleNeighbours(0, n));
  EXPECT_EQ(n.neighbour[1], 1);
  EXPECT_EQ(n.edge[1], 0);
  ASSERT_TRUE(tracer.getTriangleNeighbours(1, n));
  EXPECT_EQ(n.neighbour[0], 0);
  EXPECT_EQ(n.edge[0], 1);
}
