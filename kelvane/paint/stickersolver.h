// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// StickerSolver: wraps a square brush image over the surface around a point like a decal. The
// mesh's triangles around the point are unfolded into the sticker's plane, first along rays
// walked over the surface from the centre (SurfaceTracer), then ring by ring across shared
// edges until they cover the square. The result lists mesh triangles with their world corner
// positions, their attributes and, per corner, the place on the sticker ((0, 0) to (1, 1)
// across the square, (0.5, 0.5) at the centre). Records whose sticker coordinates come out
// non-finite (degenerate triangles) are dropped.
//
// placeByRay finds the surface under a stamp frame and wraps the sticker there; slideFrame drags
// a placed sticker frame over the surface and rebuilds it from the mesh's tangent space.
// Frames are stored as rows x axis, y axis, z axis, position (the matrix layout); the z axis of a
// stamp frame points away from the surface. Sizes are half sizes (centre to edge middle).
// Main thread only; the shared solver serves one stamp at a time.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "core/vector.h"
#include "paint/surfacetracer.h"

namespace orvo {

class SubMeshSceneObject;

struct StickerTriangle {
  Vector4 position[3] = {};     // world space, w 1
  Vector4 texcoord[3] = {};     // (u, v, -, 1)
  Vector4 normal[3] = {};       // object space, as stored in the mesh
  Vector4 tangent[3] = {};
  Vector4 bitangent[3] = {};
  int32_t triangle = -1;        // mesh triangle number
  int32_t generation = 9999;    // unfolding steps from the start
  Vector4 sticker[3] = {};      // (s, t, 0, 1)
  // The triangle's corners run against the start triangle's turn (a face wound the other way,
  // as meshes put together from parts may hold), so it is laid out with its normal reversed.
  bool mirrored = false;
};

class StickerSolver : public SmartReferenceObject {
 public:
  static constexpr int32_t kLayerPainterRays = 30;
  static constexpr int32_t kPlaceByRayRays = 60;

  StickerSolver() = default;
  ~StickerSolver() override = default;

  // Wraps a sticker of half size p_halfSize (object units) centred on r_start (object space;
  // moved inside the start triangle when outside, and written back) with its s axis along
  // p_uDirection. The result replaces the last one.
  void solve(SubMeshSceneObject* p_subMesh, float p_halfSize, uint32_t p_startTriangle, Vector4& r_start,
             const Vector4& p_uDirection, int32_t p_rayCount);
  void reset();

  // Resets the shared solver and wraps the sticker on the nearest sub-mesh under the stamp
  // frame (60 rays); r_hit (when given) gets that sub-mesh, or null.
  static void placeByRay(const std::vector<SubMeshSceneObject*>& p_subMeshes, float p_halfSize, const matrix& p_frame,
                         SubMeshSceneObject** r_hit = nullptr);
  // Drags the frame over the surface by the displacement (projected onto the start triangle's
  // plane and written back); on success the triangle, frame and texture coordinate change.
  void slideFrame(SubMeshSceneObject* p_subMesh, Vector4& r_displacement, int32_t& r_triangle, matrix& r_frame,
                  Vector4& r_uv);

  static StickerTriangle buildStickerTriangle(const matrix& p_world, const Mesh& p_mesh, uint32_t p_triangle,
                                              const Vector4& p_origin, const Vector4& p_originSticker,
                                              const Vector4& p_x, const Vector4& p_rotation, float p_scale,
                                              bool* r_ok = nullptr, const matrix* p_metric = nullptr,
                                              bool p_mirrored = false);
  // p_metric (when given) takes object-space directions to the space the sticker is laid flat
  // in: an object scaled unevenly is measured as in the world, so its sticker stays square there.
  static StickerTriangle unfoldAcrossEdge(const Mesh& p_mesh, const matrix& p_world, const StickerTriangle& p_parent,
                                          uint32_t p_neighbour, int p_edge, const matrix* p_metric = nullptr);
  static bool overlapsUnitSquare(const StickerTriangle& p_record);
  static float stickerArea(const StickerTriangle& p_record);
  void grow(SubMeshSceneObject* p_subMesh, std::vector<StickerTriangle>& r_list, size_t p_first);
  void finalize();
  int32_t findOrAddVertex(const Vector4& p_position);

  std::vector<StickerTriangle> result;  // by triangle number
  std::vector<StickerTriangle> working;
  std::vector<Vector4> vertices;
  std::vector<Vector4> vertexSticker;
  std::map<uint32_t, uint8_t> reached;
  std::map<uint64_t, int32_t> vertexLookup;
  std::vector<std::vector<TracePoint>> paths;
  SurfaceTracer tracer;

 private:
  matrix m_world = matrix::identity();
  // Set by a solve on an object whose world transform scales its axes unevenly or shears them:
  // the world transform's linear part over its mean scale.
  bool m_uneven = false;
  matrix m_metric = matrix::identity();
  // The listed vertices by cell of a fine grid, for findOrAddVertex (emptied with them).
  std::unordered_map<uint64_t, std::vector<int32_t>> m_vertexCells;
  // grow's per-triangle "expanded in this step" flags, one per triangle of the mesh, all 0
  // between steps (a step clears those it set), and the triangles it set them for.
  std::vector<uint8_t> m_expanded;
  std::vector<uint32_t> m_expandedList;
};

// The program's one solver for stamps, made on first use and kept for the run.
StickerSolver& sharedStickerSolver();

}  // namespace orvo
