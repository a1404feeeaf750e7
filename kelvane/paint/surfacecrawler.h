// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SurfaceCrawler: the triangles of a set of sub-meshes as GPU tables that compute passes use to
// walk across the surface from triangle to triangle, and the border edges of every UV island.
//
// Tables (little-endian records, one per triangle, numbered from 0 over the distinct parent
// meshes of the list in first-seen order, each mesh's triangles in index order):
//   triangleUVs           24 bytes  u, v of corners 0, 1, 2 (first texture coordinates)
//   trianglePosNeighbors  64 bytes  corner 0 position (3 floats), neighbour 0 (int32), corner 1,
//                                   neighbour 1, corner 2, neighbour 2, edge code (uint32), 3 zeros
//   trislandIDsBuffer      4 bytes  island identifier
// Neighbour i is the triangle across edge i (corner i to corner i + 1), -1 for none; the edge
// code is 9 f(e0) + 3 f(e1) + f(e2) with e_i the neighbour's shared edge (f: 0 for e <= 0 or no
// neighbour, 1 for 1, 2 for 2). Positions are object space.
//
// Islands are sets of triangles connected through UV-continuous edges (a flood fill over the
// mesh's position-welded adjacency); their border edges (16 bytes: u, v of both ends, values
// above 1 wrapped by fmod) are the seams and open edges plus the edges where two triangles
// fold over each other in UV. Only islands with border edges get an entry in the offsets; an
// island identifier is its label in flood order plus the islands with edges of earlier meshes,
// so identifiers and offsets agree only while no island without edges comes first: consumers
// bound their lookups by the offset count.
//
// Main thread; the build runs on the CPU, the tables are then uploaded. Does not: apply the
// mesh objects' transforms, or keep the meshes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "mesh/mesh.h"
#include "paint/paintmeshlist.h"

namespace orvo {

// One mesh as the crawler reads it: the mesh and the index ranges (first index, index count)
// of the listed sub-meshes that use it.
struct CrawlerMeshInput {
  SmartReference<Mesh> mesh;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

struct CrawlerBorderEdge {
  float u0, v0, u1, v1;
};
static_assert(sizeof(CrawlerBorderEdge) == 16, "border edges are 16-byte records");

// The working record of one triangle (88 bytes).
struct CrawlerTriangleRecord {
  float uv[6];
  float position[9];
  uint32_t island;
  int32_t neighbours[3];
  int32_t neighbourEdges[3];
};
static_assert(sizeof(CrawlerTriangleRecord) == 88, "triangle records are 88 bytes");

// The three tables in their upload form.
struct CrawlerTables {
  std::vector<float> uvs;              // 6 per triangle
  std::vector<uint32_t> posNeighbours;  // 16 words per triangle
  std::vector<uint32_t> islands;       // 1 per triangle
  uint32_t triangleCount() const { return uint32_t(islands.size()); }
};

class SurfaceCrawler : public SmartReferenceObject {
 public:
  SurfaceCrawler() = default;
  ~SurfaceCrawler() override = default;

  // The meshes and ranges of a sub-mesh list (sub-meshes under another kind of parent are
  // logged and skipped; a subdivided object gives its original mesh and ranges).
  static std::vector<CrawlerMeshInput> inputsFor(const PaintSubMeshList& p_subMeshes);
  // Records, islands, border edges and the three buffers for the list; always true (buffer
  // failures are logged and leave that buffer invalid).
  bool generateTrianglePatchBuffer(const PaintSubMeshList& p_subMeshes);
  bool generateFromInputs(const std::vector<CrawlerMeshInput>& p_inputs);
  // The CPU half alone: records, border edges and offsets, and the tables (no GPU needed).
  void buildTables(const std::vector<CrawlerMeshInput>& p_inputs, CrawlerTables& r_tables);

  // "bTriangleUVs", "bTrianglePosNeighbors".
  void bind() const;
  // Releases the UV and position buffers and empties the border edges and offsets.
  void clear();

  static uint32_t edgeCode(const int32_t p_neighbourEdges[3]);

  const std::vector<CrawlerBorderEdge>& borderEdges() const { return mBorderEdges; }
  const std::vector<uint32_t>& islandEdgeOffsets() const { return mIslandEdgeOffsets; }
  // The island identifier of each entry of the offsets (islands merged away or without border
  // edges have none, so identifiers and entries need not line up).
  const std::vector<uint32_t>& islandEdgeIdentifiers() const { return mIslandEdgeIdentifiers; }
  // Per island identifier i (entry i - 1) its border edges as (first, end) indices into the
  // border edges; (0, 0) for an identifier without edges. Entries up to the largest identifier.
  std::vector<uint32_t> edgeRangesByIdentifier() const;
  cpr::Buffer& trislandIDsBuffer() { return mTrislandIDsBuffer; }
  cpr::Buffer& triangleUVs() { return mTriangleUVs; }
  cpr::Buffer& trianglePosNeighbors() { return mTrianglePosNeighbors; }
  const cpr::Buffer& trislandIDsBuffer() const { return mTrislandIDsBuffer; }
  const cpr::Buffer& triangleUVs() const { return mTriangleUVs; }
  const cpr::Buffer& trianglePosNeighbors() const { return mTrianglePosNeighbors; }
  uint64_t trislandIDsBytes() const { return mTrislandIDsBuffer.valid() ? mTrislandIDsBuffer.getDesc().size : 0; }

 private:
  void buildTriangleRecords(const std::vector<CrawlerMeshInput>& p_inputs, std::vector<CrawlerTriangleRecord>& r_records);
  void buildMeshTriangles(const CrawlerMeshInput& p_input, uint32_t p_triangleOffset, uint32_t& r_islandCounter,
                          std::vector<CrawlerTriangleRecord>& r_records);

  cpr::Buffer mTrislandIDsBuffer;
  cpr::Buffer mTriangleUVs;
  cpr::Buffer mTrianglePosNeighbors;
  std::vector<CrawlerBorderEdge> mBorderEdges;
  std::vector<uint32_t> mIslandEdgeOffsets;
  std::vector<uint32_t> mIslandEdgeIdentifiers;
};

}  // namespace orvo
