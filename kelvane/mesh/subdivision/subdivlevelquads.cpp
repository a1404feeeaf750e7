// Destination numbering of the level below, its sub-quads and their neighbours.
//
// Vertex v of a level becomes destination v below, face f becomes numVertices + f, and edge
// points follow in order of first numbering; the two faces beside an edge meet its copy
// reversed and must agree on one number.
#include <algorithm>

#include "core/log.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

// Finds the position of the edge that runs from p_a to p_b in that direction, counting the closing
// edge from the last corner to the first. In the loop {5, 7, 9} the edge 9 to 5 is found at 2,
// while 5 to 9 is not found at all. The first match wins, and r_position is left untouched when
// there is none.
bool findEdgeIndex(uint32_t p_a, uint32_t p_b, const uint32_t* p_loop, uint32_t p_length, uint32_t& r_position) {
  for (uint32_t i = 0; i < p_length; ++i) {
    if (p_loop[i] == p_a && p_loop[(i + 1) % p_length] == p_b) {
      r_position = i;
      return true;
    }
  }
  logWarning("findEdgeIndex no matching edge %i %i", int(p_a), int(p_b));
  for (uint32_t i = 0; i < p_length; ++i) logWarning("%i - %i", int(i), int(p_loop[i]));
  // The dump ends with corner 0 again, so that the closing edge can be read from it too.
  if (p_length > 0) logWarning("%i - %i", 0, int(p_loop[0]));
  return false;
}

// p_neighbour is a face number plus 1. Both quads walk the shared edge in opposite directions, so
// the edge p_a to p_b is looked up as p_b to p_a. Sub-quad k of quad g sits at corner k and has
// the number 4 * g + k; the slots hold that number plus 1. For p_neighbour 3 with the edge found
// at i = 3, g is 2, p_a lies at corner 0 and p_b at corner 3, which gives the slots 9 and 12.
bool getNeighboringQuadSubQuads(uint32_t p_neighbour, const uint32_t* p_quads, uint32_t p_a, uint32_t p_b,
                                uint32_t& r_slotA, uint32_t& r_slotB) {
  const uint32_t g = p_neighbour - 1;
  uint32_t i = 0;
  if (!findEdgeIndex(p_b, p_a, p_quads + size_t(g) * 4, 4, i)) {
    logWarning("getNeighboringQuadSubQuads - !findEdgeIndex");
    // Slot value 0 means border, so a failed lookup leaves no link to a wrong sub-quad.
    r_slotA = r_slotB = 0;
    return false;
  }
  r_slotA = 4 * g + (i + 1) % 4 + 1;
  r_slotB = 4 * g + i + 1;
  return true;
}

// The numbering is the same for polygons and quads, as faceStart and faceSize hide the difference;
// the name passed on only appears in the log.
bool SubDivLevel::assignSharedDstVerticesPolys(const MeshSubdivisionDescriptor& p_desc) {
  return assignSharedDstVertices(p_desc, "SubDivLevel::assignSharedDstVerticesPolys");
}

bool SubDivLevel::assignSharedDstVerticesAllQuads(const MeshSubdivisionDescriptor& p_desc) {
  return assignSharedDstVertices(p_desc, "SubDivLevel::assignSharedDstVerticesAllQuads");
}

// Gives each edge one destination number, stored at the corner where the edge starts in both faces
// beside it. The value 0 means not numbered yet, which cannot clash with a real number: edge
// points start at numVertices + faces, and that is above 0 as soon as there is a face. Position
// and texture topology have separate counters that start at the same value.
bool SubDivLevel::assignSharedDstVertices(const MeshSubdivisionDescriptor& p_desc, const char* p_name) {
  const uint32_t faces = faceCount();
  const bool uv = p_desc.separateUVTopology && hasUVTopology();
  // The counters are 64 bits wide so that the range test below sees a count that no longer fits in
  // 32 bits.
  const uint64_t firstEdgePoint = uint64_t(numVertices) + faces;
  uint64_t next[2] = {firstEdgePoint, firstEdgePoint};
  edgeDstVertices.assign(numCorners, 0);
  if (uv) uvEdgeDstVertices.assign(numCorners, 0);
  for (int topology = 0; topology < (uv ? 2 : 1); ++topology) {
    const uint32_t* corners = topology ? uvCornerVertexArray() : cornerVertexArray();
    const uint32_t* neighbours = topology ? uvEdgeNeighbours : edgeNeighbours;
    std::vector<uint32_t>& dst = topology ? uvEdgeDstVertices : edgeDstVertices;
    for (uint32_t f = 0; f < faces; ++f) {
      const uint32_t s = faceStart(f), n = faceSize(f);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = s + i;
        // The face on the other side came first and has already written the number here.
        if (dst[c] != 0) continue;
        // A border edge has no second copy, so it takes a number of its own.
        if (neighbours[c] == 0) {
          dst[c] = uint32_t(next[topology]++);
          continue;
        }
        const uint32_t other = neighbours[c] - 1;
        uint32_t h = 0;
        // When the reversed edge is missing, the entry stays 0 and the scan at the end of the
        // method refuses the level.
        if (!findEdgeIndex(corners[s + (i + 1) % n], corners[c], corners + faceStart(other), faceSize(other), h)) {
          continue;
        }
        // Writing the number to both copies at once is what makes the two faces agree; a number
        // already present on the other side is taken over, not replaced.
        uint32_t& otherDst = dst[faceStart(other) + h];
        if (otherDst == 0) otherDst = uint32_t(next[topology]++);
        dst[c] = otherDst;
      }
    }
  }
  // An inner edge counts as two half-edges and a border edge as one. Two quads that share an edge
  // have 6 vertices, 2 faces, 6 border and 2 inner half-edges, so 6 + 2 + 6 + 2 / 2 = 15
  // destination vertices. With a texture topology its counts decide, because the output vertices
  // then follow that topology.
  const uint64_t inner = uv ? numUVInnerHalfEdges : numInnerHalfEdges;
  const uint64_t border = uv ? numUVBorderHalfEdges : numBorderHalfEdges;
  const uint64_t expected = firstEdgePoint + border + inner / 2;
  const uint64_t assigned = next[uv ? 1 : 0];
  // More numbers handed out than expected would write past the destination streams. Fewer are
  // accepted here, and the destination size stays at the expected count.
  if (expected < assigned || expected > 0xffffffffull) {
    logWarning("%s - BEWARE expectedUsedVertices %i numAssigned %i", p_name, int(expected), int(assigned));
    return false;
  }
  if (uv && next[0] > expected) {
    // The position edge points must fit the destination range too.
    logWarning("%s - BEWARE expectedUsedVertices %i numAssigned %i", p_name, int(expected), int(next[0]));
    return false;
  }
  numDstVertices = uint32_t(expected);
  // An edge whose reversed copy was not found in its neighbour has no edge point: the point
  // rules would write it over vertex 0, so the level stops here.
  for (int topology = 0; topology < (uv ? 2 : 1); ++topology) {
    const std::vector<uint32_t>& dst = topology ? uvEdgeDstVertices : edgeDstVertices;
    auto unnumbered = std::find(dst.begin(), dst.end(), 0u);
    if (unnumbered != dst.end()) {
      logWarning("%s - edge at corner %i has no destination vertex", p_name, int(unnumbered - dst.begin()));
      return false;
    }
  }
  return true;
}

// Level 0 has polygons of any size, the levels after it only quads. Level 0 builds its neighbour
// slots even when it is the last level; the others leave them out there.
bool SubDivLevel::getNeighboringSubQuads(const MeshSubdivisionDescriptor& p_desc, bool p_lastLevel) {
  const bool dynamic = p_desc.baseMesh && p_desc.baseMesh->isDynamic();
  return level == 0 ? generatePolygonSubQuads(p_desc, dynamic) : generateQuadSubQuads(p_desc, !p_lastLevel);
}

// Splits a polygon of m corners into m sub-quads, one per corner, using the edge points that
// assignSharedDstVertices has numbered, so that must have run before. Slot e of a sub-quad belongs
// to its edge from q[e] to q[(e + 1) % 4]: slots 0 and 3 lie inside the polygon, slots 1 and 2 on
// its outline.
bool SubDivLevel::generatePolygonSubQuads(const MeshSubdivisionDescriptor& p_desc, bool p_dynamic) {
  const uint32_t polygons = uint32_t(polySize.size());
  const bool uv = p_desc.separateUVTopology && hasUVTopology();
  nextNumInnerHalfEdges = nextNumBorderHalfEdges = 0;
  nextNumUVCorners = nextNumUVInnerHalfEdges = nextNumUVBorderHalfEdges = 0;
  std::vector<uint32_t> firstSubQuad(polygons);
  uint64_t total = 0;
  // Sub-quads are numbered polygon by polygon: sizes 3, 4 and 5 give the first sub-quads 0, 3 and
  // 7 and a total of 12.
  for (uint32_t p = 0; p < polygons; ++p) {
    firstSubQuad[p] = uint32_t(total);
    total += polySize[p];
  }
  numSubQuads = uint32_t(total);
  nextNumCorners = numSubQuads * 4;
  if (uv) nextNumUVCorners = nextNumCorners;
  subQuadOrigins.clear();
  // Only a dynamic base mesh gets the polygon number of each sub-quad; otherwise the list stays
  // empty.
  if (p_dynamic) {
    subQuadOrigins.resize(numSubQuads);
    for (uint32_t p = 0; p < polygons; ++p) {
      std::fill_n(subQuadOrigins.begin() + firstSubQuad[p], polySize[p], p);
    }
  }
  bool ok = true;
  for (int topology = 0; topology < (uv ? 2 : 1); ++topology) {
    const uint32_t* corners = topology ? polyUVCorners.data() : polyCorners.data();
    const uint32_t* neighbours = topology ? uvEdgeNeighbours : edgeNeighbours;
    const std::vector<uint32_t>& dst = topology ? uvEdgeDstVertices : edgeDstVertices;
    std::vector<uint32_t>& slots = topology ? uvSubQuadNeighbours : subQuadNeighbours;
    std::vector<uint32_t>& quadsOut = topology ? uvSubQuads : subQuads;
    uint32_t& inner = topology ? nextNumUVInnerHalfEdges : nextNumInnerHalfEdges;
    uint32_t& border = topology ? nextNumUVBorderHalfEdges : nextNumBorderHalfEdges;
    slots.assign(size_t(numSubQuads) * 4, 0);
    quadsOut.assign(size_t(numSubQuads) * 4, 0);
    for (uint32_t p = 0; p < polygons; ++p) {
      const uint32_t s = firstSubQuad[p], m = polySize[p], start = polyStart[p];
      // Each of the m sub-quads has two edges that end at the face point, and both are inner.
      inner += 2 * m;
      for (uint32_t k = 0; k < m; ++k) {
        uint32_t* slot = slots.data() + size_t(s + k) * 4;
        // Inside the polygon the neighbours are the previous and the next sub-quad, stored plus 1.
        // For a triangle with s = 0, sub-quad 0 gets 3 in slot 0 and 2 in slot 3.
        slot[0] = s + (k + m - 1) % m + 1;
        slot[3] = s + (k + 1) % m + 1;
        uint32_t* q = quadsOut.data() + size_t(s + k) * 4;
        // The order is face point, edge point before the corner, the corner itself, edge point
        // after it. This keeps the winding of the polygon and always puts the old vertex at q[2].
        q[0] = numVertices + p;
        q[1] = dst[start + (k + m - 1) % m];
        q[2] = corners[start + k];
        q[3] = dst[start + k];
      }
      for (uint32_t k = 0; k < m; ++k) {
        // The edge from corner k to k + 1 is cut in two at its edge point. The first half is slot
        // 2 of the sub-quad at corner k, the second half is slot 1 of the sub-quad at corner k +
        // 1.
        uint32_t* here = slots.data() + size_t(s + k) * 4;
        uint32_t* after = slots.data() + size_t(s + (k + 1) % m) * 4;
        const uint32_t neighbour = neighbours[start + k];
        if (neighbour == 0) {
          here[2] = after[1] = 0;
          border += 2;
          continue;
        }
        // Only this side's two halves are counted; the neighbour adds its own two when its turn
        // comes.
        inner += 2;
        const uint32_t n = neighbour - 1;
        uint32_t h = 0;
        if (!findEdgeIndex(corners[start + (k + 1) % m], corners[start + k], corners + polyStart[n], polySize[n], h)) {
          logWarning("getNeighboringSubQuads - !findEdgeIndex");
          here[2] = after[1] = 0;
          ok = false;
          continue;
        }
        // The neighbour's edge h starts at our corner k + 1 and ends at our corner k, so its
        // sub-quad h + 1 faces our first half and its sub-quad h the second. With firstSubQuad 4,
        // size 4 and h = 3 the slots become 5 and 8.
        here[2] = firstSubQuad[n] + (h + 1) % polySize[n] + 1;
        after[1] = firstSubQuad[n] + h + 1;
      }
    }
  }
  (void)ok;  // a failed lookup leaves a border; the numbering step has already refused such levels
  return generateSubQuadIndices();
}

// Counts the sub-quads of each material and where they start. Polygons must be stored material by
// material, because only their position decides the material. Polygon counts {2, 0, 1} with sizes
// 4, 4 and 3 give the sub-quad counts {8, 0, 3} and the starts {0, 8, 8}. Both result arrays are
// written in place and must already have an entry per material.
bool SubDivLevel::generateSubQuadIndices() {
  const uint32_t materials = uint32_t(materialPolyCount.size());
  std::fill(materialSubQuadCount.begin(), materialSubQuadCount.end(), 0);
  if (materials == 0) return true;
  uint64_t runningEnd = materialPolyCount[0];
  uint32_t current = 0;
  bool reported = false;
  for (uint32_t p = 0; p < polySize.size(); ++p) {
    // A sub-mesh without polygons is passed over.
    while (p >= runningEnd) {
      // Polygons beyond the sum of the material counts go to the last material, with a single
      // warning for all of them.
      if (current + 1 >= materials) {
        if (!reported) {
          logWarning("generateSubQuadIndices - currentMaterial %i >= numMaterials %i", int(current + 1), int(materials));
          reported = true;
        }
        break;
      }
      ++current;
      runningEnd += materialPolyCount[current];
    }
    materialSubQuadCount[current] += polySize[p];
  }
  materialFirstSubQuad[0] = 0;
  for (uint32_t m = 1; m < materials; ++m) {
    materialFirstSubQuad[m] = materialFirstSubQuad[m - 1] + materialSubQuadCount[m - 1];
  }
  return true;
}

// The same split as for polygons with the size fixed at four, so no table of first sub-quads is
// needed: sub-quad k of quad f is 4 * f + k.
bool SubDivLevel::generateQuadSubQuads(const MeshSubdivisionDescriptor& p_desc, bool p_buildNeighbours) {
  const bool uv = p_desc.separateUVTopology && uvQuads != nullptr;
  numSubQuads = numQuads * 4;
  nextNumCorners = numSubQuads * 4;
  nextNumUVCorners = uv ? nextNumCorners : 0;
  nextNumInnerHalfEdges = nextNumBorderHalfEdges = nextNumUVInnerHalfEdges = nextNumUVBorderHalfEdges = 0;
  subQuadOrigins.clear();
  // A sub-quad inherits the origin of its quad, so the number is handed down unchanged from level
  // to level.
  if (quadOrigins) {
    subQuadOrigins.resize(numSubQuads);
    for (uint32_t f = 0; f < numQuads; ++f) std::fill_n(subQuadOrigins.begin() + size_t(f) * 4, 4, quadOrigins[f]);
  }
  for (int topology = 0; topology < (uv ? 2 : 1); ++topology) {
    const uint32_t* corners = topology ? uvQuads : quads;
    const uint32_t* neighbours = topology ? uvEdgeNeighbours : edgeNeighbours;
    const std::vector<uint32_t>& dst = topology ? uvEdgeDstVertices : edgeDstVertices;
    std::vector<uint32_t>& quadsOut = topology ? uvSubQuads : subQuads;
    std::vector<uint32_t>& slots = topology ? uvSubQuadNeighbours : subQuadNeighbours;
    uint32_t& inner = topology ? nextNumUVInnerHalfEdges : nextNumInnerHalfEdges;
    uint32_t& border = topology ? nextNumUVBorderHalfEdges : nextNumBorderHalfEdges;
    quadsOut.resize(size_t(numSubQuads) * 4);
    for (uint32_t f = 0; f < numQuads; ++f) {
      const uint32_t* w = corners + size_t(f) * 4;
      const uint32_t* e = dst.data() + size_t(f) * 4;
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t* q = quadsOut.data() + (size_t(f) * 4 + k) * 4;
        q[0] = numVertices + f, q[1] = e[(k + 3) % 4], q[2] = w[k], q[3] = e[k];
      }
    }
    slots.clear();
    // Without neighbours the slots stay empty and the half-edge counts for the next level stay 0.
    if (!p_buildNeighbours) continue;
    slots.assign(size_t(numSubQuads) * 4, 0);
    for (uint32_t f = 0; f < numQuads; ++f) {
      const uint32_t* w = corners + size_t(f) * 4;
      inner += 8;
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t* slot = slots.data() + (size_t(f) * 4 + k) * 4;
        slot[0] = 4 * f + (k + 3) % 4 + 1;
        slot[3] = 4 * f + (k + 1) % 4 + 1;
      }
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t* here = slots.data() + (size_t(f) * 4 + k) * 4;
        uint32_t* after = slots.data() + (size_t(f) * 4 + (k + 1) % 4) * 4;
        const uint32_t neighbour = neighbours[size_t(f) * 4 + k];
        if (neighbour == 0) {
          here[2] = after[1] = 0;
          border += 2;
          continue;
        }
        inner += 2;
        // The sub-quad at corner k gets the neighbour's sub-quad at the same vertex, and likewise
        // for corner k + 1. On a failed lookup both slots are set to 0.
        getNeighboringQuadSubQuads(neighbour, corners, w[k], w[(k + 1) % 4], here[2], after[1]);
      }
    }
  }
  return true;
}

// Replaces the edge points on texture seams by the plain average of the edge's two ends, so the
// seam edges stay straight in texture space: ends at 0.2 and 0.6 give 0.4. It overwrites values in
// the output streams, so it has to run after the level's points are written, as processLevels
// does.
bool SubDivLevel::fixUVSeamMidpoints() {
  auto midpoint = [](const float* p_in, float* r_out, uint32_t p_components, uint32_t p_a, uint32_t p_b, uint32_t p_dst) {
    for (uint32_t c = 0; c < p_components; ++c) {
      r_out[size_t(p_dst) * p_components + c] =
          (p_in[size_t(p_a) * p_components + c] + p_in[size_t(p_b) * p_components + c]) * 0.5f;
    }
  };
  // Without a separate texture topology there are no texture edge points to correct, and the
  // lookups below would have nothing to index.
  if (uvEdgeDstVertices.empty()) return true;
  for (const UVSeamVertex& seam : uvSeamVertices) {
    const uint32_t dst1 = uvEdgeDstVertices[seam.corner1], dst2 = uvEdgeDstVertices[seam.corner2];
    const float* in[3] = {texcoords0, texcoords1, extraStream};
    float* out[3] = {texcoords0Out, texcoords1Out, extraStreamOut};
    const uint32_t components[3] = {2, 2, extraComponents};
    for (int s = 0; s < 3; ++s) {
      // A stream is corrected only if the level both reads and writes it; the extra stream can
      // also have no components.
      if (!in[s] || !out[s] || components[s] == 0) continue;
      midpoint(in[s], out[s], components[s], seam.uvVertex, seam.farUV1, dst1);
      midpoint(in[s], out[s], components[s], seam.uvVertex, seam.farUV2, dst2);
    }
  }
  return true;
}

}  // namespace orvo
