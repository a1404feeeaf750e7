// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicMeshWrapper: one sample of a node's poly mesh or subdivision mesh in flat arrays, with
// checked lookups of the position, normal and texture coordinate of any polygon corner.
//
// Corners are handed out in reverse order (corner 0 is the polygon's last face-index entry), so
// polygons reach the program with their winding reversed. Normals and texture coordinates are
// per polygon corner when there are more of them than the position in the face-index list at
// which the last polygon begins, else per vertex. Every failed lookup is logged with the
// method's name and answers -1 or null. Built on the stack for one use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/alembic/abcgeom.h"

namespace orvo {

class AlembicReader;

class AlembicMeshWrapper {
 public:
  bool initMesh(const AlembicReader* p_reader, int32_t p_nodeIndex, float p_time);
  bool initSubDiv(const AlembicReader* p_reader, int32_t p_nodeIndex, float p_time);

  uint32_t GetPolygonCount() const;
  int32_t GetPolygonSize(int32_t p_poly) const;
  int64_t GetIndicesIndex(int32_t p_poly, int32_t p_corner) const;
  int32_t GetPolygonVertexIndex(int32_t p_poly, int32_t p_corner) const;
  int64_t TestGetPolygonNormalIndex(int32_t p_poly, int32_t p_corner) const;
  int64_t GetPolygonTexCoordIndex(int32_t p_poly, int32_t p_corner) const;
  const float* getVertex(int32_t p_poly, int32_t p_corner) const;
  const float* getNormal(int32_t p_poly, int32_t p_corner) const;
  const float* getTexCoord(int32_t p_poly, int32_t p_corner) const;

  double time = 0.0;
  abc::ISampleSelector selector;
  abc::MeshSample sample;                 // positions, face indices, face counts
  std::vector<float> _meshNormals;         // expanded, 3 per value
  std::vector<float> _meshUVs;             // expanded, 2 per value
  std::vector<int64_t> _faceStarts;        // first face-index entry of each polygon
  std::vector<uint32_t> _faceSetIndex;     // per polygon: ordinal of the child face set claiming it
  std::vector<std::string> _faceSetNames;
  // Per assignment (child ordinal): the name of that child when it is a face set, else empty.
  std::vector<std::string> _faceSetAssignmentNames;
  int32_t nodeIndex = -1;
  std::string nodeName;
  uint32_t numPositions = 0, numIndices = 0, numPolys = 0, numUVs = 0, numNormals = 0;
  bool hasNormals = false, hasUVs = false;
  bool useIndexedUVs = false, useIndexedNormals = false;
  int topologyVariance = 0;

  const float* positions() const { return sample.P(); }
  const int32_t* indices() const { return sample.indices.data<int32_t>(); }
  const int32_t* counts() const { return sample.counts.data<int32_t>(); }

 private:
  bool init(const AlembicReader* p_reader, int32_t p_nodeIndex, float p_time, bool p_subD);
};

}  // namespace orvo
