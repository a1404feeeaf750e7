// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "paint/stickersolver.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "surfacefixtures.h"

using namespace orvo;
using namespace orvo::surftest;

class StickerSolving : public ::testing::Test {
 protected:
  SubMeshSceneObject* addObject(SmartReference<Mesh> p_mesh, float p_scale = 1.0f) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    object->mesh = p_mesh;
    object->setScale({p_scale, p_scale, p_scale});
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub, false);
    sub->setup(nullptr, 0, p_mesh->numIndices(), 0, 0);
    return sub.get();
  }
  static float distance3(const Vector4& a, const Vector4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }

  // Every corner's sticker coordinate is its position seen straight down from the start, the
  // square's half size mapped onto 0..1 around it.
  static void expectOrthogonalLayout(const StickerSolver& p_solver, const Vector4& p_start, float p_half) {
    ASSERT_GT(p_solver.result.size(), 8u);
    for (const StickerTriangle& t : p_solver.result)
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(t.sticker[k].x, 0.5f + 0.5f * (t.position[k].x - p_start.x) / p_half, 2e-2f) << t.triangle;
        EXPECT_NEAR(t.sticker[k].y, 0.5f + 0.5f * (t.position[k].y - p_start.y) / p_half, 2e-2f) << t.triangle;
      }
  }

  SmartReference<Scene> scene{new Scene(false)};
};

TEST_F(StickerSolving, FlatGridGetsTheOrthogonalProjection) {
  SubMeshSceneObject* sub = addObject(makeGrid(10, 1.0f));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.05f, 0.03f, 0, 1};
  const float half = 0.3f;
  // The quad at x 0..0.2, y 0..0.2 is quad (5, 5): triangles 2 x 55 and 2 x 55 + 1.
  solver.solve(sub, half, 110, start, {1, 0, 0, 0}, 30);
  expectOrthogonalLayout(solver, start, half);
  // The square is covered: triangles reach past every side of it.
  float lo = 1, hi = 0;
  for (const StickerTriangle& t : solver.result)
    for (const Vector4& s : t.sticker) {
      lo = std::min(lo, s.x);
      hi = std::max(hi, s.x);
    }
  EXPECT_LE(lo, 0.0f);
  EXPECT_GE(hi, 1.0f);
  EXPECT_EQ(solver.result.front().generation >= 0, true);
}

// A grid whose faces are not all wound one way (as a mesh joined from parts may be): every
// third triangle turns the other way. Its neighbours are laid beside it across their shared
// edge, not folded back over it, so the layout is the flat grid's.
//
//   d---c      wound a, b, c and a, c, d, or c, b, a and d, c, a
//   | / |
//   a---b
TEST_F(StickerSolving, FacesWoundTheOtherWayLieFlatBesideTheirNeighbours) {
  const uint32_t n = 10;
  const float half = 1.0f;
  std::vector<float> positions, uv;
  std::vector<uint32_t> indices;
  for (uint32_t j = 0; j <= n; ++j)
    for (uint32_t i = 0; i <= n; ++i) {
      positions.insert(positions.end(), {-half + 2 * half * float(i) / float(n), -half + 2 * half * float(j) / float(n), 0.0f});
      uv.insert(uv.end(), {float(i) / float(n), float(j) / float(n)});
    }
  for (uint32_t j = 0; j < n; ++j)
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      const uint32_t first = uint32_t(indices.size() / 3);
      if (first % 3 == 1) indices.insert(indices.end(), {c, b, a});
      else indices.insert(indices.end(), {a, b, c});
      if ((first + 1) % 3 == 1) indices.insert(indices.end(), {d, c, a});
      else indices.insert(indices.end(), {a, c, d});
    }
  SubMeshSceneObject* sub = addObject(makeMesh(positions, indices, uv));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.05f, 0.03f, 0, 1};
  // Triangle 110 (quad (5, 5)'s first) is wound as the grid faces +z.
  solver.solve(sub, 0.3f, 110, start, {1, 0, 0, 0}, 30);
  expectOrthogonalLayout(solver, start, 0.3f);
  size_t reversed = 0;
  for (const StickerTriangle& t : solver.result) reversed += t.triangle % 3 == 1 ? 1 : 0;
  EXPECT_GT(reversed, 4u) << "the sticker reaches faces wound the other way";
}

// A sticker reads as seen from the side the faces' normals point to, whichever way the faces
// are wound: on a grid wound against its +z normals it lies as on the grid wound towards them
// (it came out mirrored), and on a grid wound towards +z with -z normals as seen from -z.
TEST_F(StickerSolving, FacesWoundAgainstTheirNormalsReadFromTheNormalsSide) {
  const uint32_t n = 10;
  for (const bool reversed : {true, false}) {
    SCOPED_TRACE(reversed ? "wound towards -z, normals +z" : "wound towards +z, normals -z");
    SmartReference<Mesh> mesh = makeGrid(n, 1.0f);
    uint32_t* index = mesh->indices();
    if (reversed)
      for (uint32_t t = 0; t < mesh->numIndices() / 3; ++t) std::swap(index[3 * t + 1], index[3 * t + 2]);
    float* normal = mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
    for (uint32_t v = 0; v < (n + 1) * (n + 1); ++v) {
      normal[3 * v] = normal[3 * v + 1] = 0.0f;
      normal[3 * v + 2] = reversed ? 1.0f : -1.0f;
    }
    SubMeshSceneObject* sub = addObject(mesh);
    StickerSolver& solver = sharedStickerSolver();
    Vector4 start{0.05f, 0.03f, 0, 1};
    solver.solve(sub, 0.3f, 110, start, {1, 0, 0, 0}, 30);
    ASSERT_GT(solver.result.size(), 8u);
    const float side = reversed ? 1.0f : -1.0f;  // the y axis as seen from the normals' side
    for (const StickerTriangle& t : solver.result)
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(t.sticker[k].x, 0.5f + 0.5f * (t.position[k].x - start.x) / 0.3f, 2e-2f) << t.triangle;
        EXPECT_NEAR(t.sticker[k].y, 0.5f + 0.5f * side * (t.position[k].y - start.y) / 0.3f, 2e-2f) << t.triangle;
      }
  }
}

// A sticker hundreds of triangles across, on a dense grid, is wrapped out to its square's
// corners: its growth takes many more rings than a small one's, and its last rings, reaching
// only into the corners, add few triangles to the many already placed.
TEST_F(StickerSolving, LargeStickerOnADenseGridReachesItsCorners) {
  const uint32_t n = 300;
  SubMeshSceneObject* sub = addObject(makeGrid(n, 1.0f));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.001f, 0.002f, 0, 1};
  const float half = 0.95f;
  // Quad (150, 150) holds the start: triangle 2 x (150 x 300 + 150).
  solver.solve(sub, half, 2 * (150 * n + 150), start, {1, 0, 0, 0}, 30);
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    bool reached = false;
    for (const StickerTriangle& t : solver.result) {
      float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
      for (const Vector4& st : t.sticker) {
        lo[0] = std::min(lo[0], st.x), hi[0] = std::max(hi[0], st.x);
        lo[1] = std::min(lo[1], st.y), hi[1] = std::max(hi[1], st.y);
      }
      reached |= lo[0] <= c[0] && c[0] <= hi[0] && lo[1] <= c[1] && c[1] <= hi[1];
    }
    EXPECT_TRUE(reached) << "corner " << c[0] << ", " << c[1];
  }
  // Every grid triangle inside the square is placed: the square holds 2 x 285 x 285 of them.
  EXPECT_GE(solver.result.size(), size_t(2 * 285 * 285));
}

// Faces a few millimetres across (a model kept in metres) are laid out and slid over in their
// own plane, as the same grid a hundred times larger is.
TEST_F(StickerSolving, SmallFacesKeepTheirOwnPlane) {
  SubMeshSceneObject* sub = addObject(makeGrid(10, 0.01f));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.0005f, 0.0003f, 0, 1};
  const float half = 0.003f;
  solver.solve(sub, half, 110, start, {1, 0, 0, 0}, 30);
  expectOrthogonalLayout(solver, start, half);
  StickerSolver own;
  matrix frame = matrix::identity();
  frame.m[12] = 0.0005f;
  frame.m[13] = 0.0003f;
  int32_t triangle = 110;
  Vector4 uv{9, 9, 0, 0};
  Vector4 by{0, 0.001f, 0, 0};
  own.slideFrame(sub, by, triangle, frame, uv);
  EXPECT_NEAR(by.y, 0.001f, 1e-7f) << "a drag within the face's plane is kept whole";
  EXPECT_NEAR(frame.m[13], 0.0013f, 1e-5f);
  EXPECT_NEAR(uv.y, 0.565f, 1e-3f);
}

// Positions within 1e-7 of a listed vertex are that vertex, also across the lookup's grid cells
// (of 1e-6) and for a zero of the other sign; anything farther, or not finite, is a new one.
TEST_F(StickerSolving, VertexLookupJoinsNearPositionsOnly) {
  StickerSolver solver;
  const int32_t origin = solver.findOrAddVertex({0, 0, 0, 1});
  EXPECT_EQ(solver.findOrAddVertex({-0.0f, 0, -0.0f, 1}), origin);
  const int32_t below = solver.findOrAddVertex({0.99999e-6f, 2, 0, 1});
  EXPECT_NE(below, origin);
  EXPECT_EQ(solver.findOrAddVertex({1.00004e-6f, 2, 0, 1}), below) << "across a cell's side";
  EXPECT_NE(solver.findOrAddVertex({1.2e-6f, 2, 0, 1}), below);
  const int32_t far = solver.findOrAddVertex({3e20f, -3e20f, 1, 1});
  EXPECT_EQ(solver.findOrAddVertex({3e20f, -3e20f, 1, 1}), far);
  const int32_t nan = solver.findOrAddVertex({std::nanf(""), 0, 0, 1});
  EXPECT_NE(nan, origin);
  EXPECT_EQ(solver.vertices.size(), 5u);
  solver.reset();
  EXPECT_EQ(solver.findOrAddVertex({1.00004e-6f, 2, 0, 1}), 0);
}

// A small sticker on the last triangles of a long index list (a million empty triangles ahead of
// a 4 x 4 grid) costs what it costs on the grid alone: sixteen stamps in well under a second,
// where each one went over the whole list.
TEST_F(StickerSolving, SmallStickerOnALongMeshStaysCheap) {
  const uint32_t skipped = 1000000;
  std::vector<float> positions;
  std::vector<uint32_t> indices(size_t(skipped) * 3, 0u);
  for (uint32_t j = 0; j <= 4; ++j)
    for (uint32_t i = 0; i <= 4; ++i) positions.insert(positions.end(), {-1 + 0.5f * float(i), -1 + 0.5f * float(j), 0.0f});
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t a = j * 5 + i, b = a + 1, c = a + 6, d = a + 5;
      indices.insert(indices.end(), {a, b, c, a, c, d});
    }
  SubMeshSceneObject* sub = addObject(makeMesh(positions, indices));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.1f, 0.1f, 0, 1};
  solver.solve(sub, 0.2f, skipped + 20, start, {1, 0, 0, 0}, 30);  // builds the tracer's tables
  ASSERT_FALSE(solver.result.empty());
  const auto begin = std::chrono::steady_clock::now();
  for (int stamp = 0; stamp < 16; ++stamp) {
    start = {0.1f, 0.1f, 0, 1};
    solver.solve(sub, 0.2f, skipped + 20, start, {1, 0, 0, 0}, 30);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 0.5);
  EXPECT_GE(solver.result.front().triangle, int32_t(skipped));
}

TEST_F(StickerSolving, CylinderWrapsWithoutStretch) {
  SubMeshSceneObject* sub = addObject(makeCylinder(48));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.02f, 0.1f, 0.999f, 1};
  const float half = 0.5f;
  solver.solve(sub, half, 0, start, {1, 0, 0, 0}, 30);
  ASSERT_GT(solver.result.size(), 4u);
  int checked = 0;
  for (const StickerTriangle& t : solver.result)
    for (int k = 0; k < 3; ++k) {
      const float world = distance3(t.position[k], t.position[(k + 1) % 3]);
      const float flat = distance3(t.sticker[k], t.sticker[(k + 1) % 3]);
      if (t.generation > 3) continue;  // near the centre, where rays and rings agree
      EXPECT_NEAR(flat, world * 0.5f / half, 0.03f * world * 0.5f / half) << t.triangle;
      ++checked;
    }
  EXPECT_GT(checked, 6);
}

TEST_F(StickerSolving, LoneTriangleAndAStartOutsideIt) {
  SubMeshSceneObject* sub = addObject(makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{2, 2, 0, 1};
  solver.solve(sub, 0.2f, 0, start, {1, 0, 0, 0}, 30);
  ASSERT_EQ(solver.result.size(), 1u);
  EXPECT_EQ(solver.result[0].triangle, 0);
  // Clamped and normalised to (0, 0.5, 0.5), then 0.1 % towards the centre.
  EXPECT_NEAR(start.x, 0.5f * 0.999f + 0.0001f * 3.333f, 1e-3f);
  EXPECT_NEAR(start.x + start.y, 1.0f, 2e-3f);
  EXPECT_LT(start.x + start.y, 1.0f);
}

TEST_F(StickerSolving, DegenerateAndMissingInputsGiveNothingNonFinite) {
  SubMeshSceneObject* sub = addObject(makeMesh({0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 3}));
  StickerSolver& solver = sharedStickerSolver();
  Vector4 start{0.5f, 0, 0, 1};
  solver.solve(sub, 0.5f, 0, start, {1, 0, 0, 0}, 12);
  for (const StickerTriangle& t : solver.result)
    for (const Vector4& s : t.sticker) EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
  solver.solve(sub, 0.5f, 7, start, {1, 0, 0, 0}, 12);
  EXPECT_TRUE(solver.result.empty());
  solver.solve(nullptr, 0.5f, 0, start, {1, 0, 0, 0}, 12);
  EXPECT_TRUE(solver.result.empty());
}

TEST_F(StickerSolving, PlaceByRayTakesTheNearerHitAndTheObjectScale) {
  SubMeshSceneObject* far = addObject(makeGrid(4, 1.0f));
  SubMeshSceneObject* near = addObject(makeGrid(4, 1.0f), 2.0f);
  // Both planes lie in z = 0; a stamp above them at the same height hits the first listed.
  matrix frame = matrix::identity();
  frame.m[12] = 0.1f;
  frame.m[13] = 0.1f;
  frame.m[14] = 1.0f;
  SubMeshSceneObject* hit = nullptr;
  StickerSolver::placeByRay({far, near}, 0.4f, frame, &hit);
  EXPECT_EQ(hit, far);
  EXPECT_FALSE(sharedStickerSolver().result.empty());
  StickerSolver::placeByRay({near}, 0.4f, frame, &hit);
  ASSERT_EQ(hit, near);
  // Scaled by 2 the object half size is 0.2: sticker edges are 0.5 / 0.2 times object edges.
  const StickerTriangle& t = sharedStickerSolver().result.front();
  const float world = distance3(t.position[0], t.position[1]);
  EXPECT_NEAR(distance3(t.sticker[0], t.sticker[1]), world / 2.0f * 0.5f / 0.2f, 2e-2f);
  frame.m[12] = 50.0f;
  StickerSolver::placeByRay({far, near}, 0.4f, frame, &hit);
  EXPECT_EQ(hit, nullptr);
  EXPECT_TRUE(sharedStickerSolver().result.empty());
}

TEST_F(StickerSolving, SlideFrameFollowsTheSurfaceAndDropsTheNormalPart) {
  SmartReference<Mesh> mesh = makeSplitCube();
  const float n[3] = {0, 0, 1}, t[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, n);
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3, t);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3, b);
  SubMeshSceneObject* sub = addObject(mesh);
  StickerSolver solver;
  matrix frame = matrix::identity();
  frame.m[12] = 0.05f;
  frame.m[13] = -0.05f;
  frame.m[14] = 0.5f;
  int32_t triangle = 8;
  Vector4 uv{9, 9, 0, 0};
  Vector4 along{0, 0, 3, 0};
  solver.slideFrame(sub, along, triangle, frame, uv);
  EXPECT_EQ(along.z, 0.0f);
  EXPECT_EQ(triangle, 8);
  Vector4 by{1.2f, 0, 0.7f, 0};
  solver.slideFrame(sub, by, triangle, frame, uv);
  EXPECT_EQ(by.z, 0.0f);
  EXPECT_NEAR(frame.m[12], 0.5f, 3e-2f);
  EXPECT_NEAR(frame.m[14], -0.25f, 3e-2f);
  EXPECT_TRUE(triangle == 0 || triangle == 1);
  EXPECT_EQ(uv.x, 0.0f);  // the fixture has no texture coordinates
}
