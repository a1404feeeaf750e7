/*
 * Recovers polygons from a triangle mesh by comparing its triangle edges with its wireframe lines:
 * an edge without a line is a diagonal inside a polygon. Extraction fuses vertices by position,
 * builds a graph of the lines, classifies the triangles and then groups consecutive ones, first as
 * quads and then as fans. A group is an index start and a triangle count, and getPolygonIndices
 * turns such a run into one corner loop. That method and checkPolygonTriangles both walk the
 * triangles in pairs, so a change to the walk in one has to be made in the other.
 */
#include "mesh/subdivision/wireframesubdivision.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "mesh/positionsearch.h"

namespace orvo {

namespace {

// Compares the 12 bytes of the three floats, not their values: 0.0 and -0.0 count as different,
// and a NaN equals another with the same bits.
bool samePosition(const float* p_positions, uint32_t p_a, uint32_t p_b) {
  return std::memcmp(p_positions + size_t(p_a) * 3, p_positions + size_t(p_b) * 3, 12) == 0;
}

// Whether two vertices are the same by index or, with p_byPosition, by position.
bool sameVertex(const float* p_positions, uint32_t p_a, uint32_t p_b, bool p_byPosition) {
  return p_byPosition ? samePosition(p_positions, p_a, p_b) : p_a == p_b;
}

// Whether polygon B (p_count corners) has an edge from p_from to p_to.
bool hasEdge(const float* p_positions, const uint32_t* p_b, uint32_t p_count, uint32_t p_from, uint32_t p_to,
             bool p_byPosition) {
  for (uint32_t i = 0; i < p_count; ++i) {
    // Direction counts. Neighbouring faces with the same winding walk a shared edge in opposite
    // directions, so callers pass its two ends swapped.
    if (sameVertex(p_positions, p_b[i], p_from, p_byPosition) &&
        sameVertex(p_positions, p_b[(i + 1) % p_count], p_to, p_byPosition)) {
      return true;
    }
  }
  return false;
}

// The rotation that makes edge p_edge of a quad its closing edge (corner 3 to corner 0).
void rotateQuad(uint32_t* r_quad, int32_t p_edge) {
  // The copy is needed because source and target are the same array. Edge 1 of {a, b, c, d} runs
  // from b to c, and the result {c, d, a, b} has it from corner 3 to corner 0; edge 3 changes
  // nothing.
  uint32_t q[4];
  for (int32_t i = 0; i < 4; ++i) q[i] = r_quad[(p_edge + 1 + i) % 4];
  std::memcpy(r_quad, q, sizeof(q));
}

// The wireframe as adjacency lists per fused vertex, stored back to back; entries hold
// neighbour + 1 so that 0 marks an unused slot.
struct WireGraph {
  std::vector<uint32_t> start;  // vertex count + 1 prefix sums of the degrees
  std::vector<uint32_t> entries;

  // Each line is stored at both of its ends, so the order of the arguments does not matter. p_a
  // must be below the vertex count, since it indexes the prefix sums.
  bool linked(uint32_t p_a, uint32_t p_b) const {
    for (uint32_t i = start[p_a]; i < start[p_a + 1]; ++i) {
      if (entries[i] == p_b + 1) return true;
    }
    return false;
  }
};

// Builds the lists in two passes, first the degrees and then the entries. Both passes must skip
// the same lines, or the second would write outside the room the first has counted. A line given
// twice gets two entries, which does no harm to linked.
void buildWireGraph(const uint32_t* p_wire, uint32_t p_wireCount, const uint32_t* p_fused, uint32_t p_vertexCount,
                    WireGraph& r_graph) {
  r_graph.start.assign(size_t(p_vertexCount) + 1, 0);
  auto valid = [&](uint32_t p_pair) { return p_wire[p_pair] < p_vertexCount && p_wire[p_pair + 1] < p_vertexCount; };
  for (uint32_t i = 0; i + 1 < p_wireCount; i += 2) {
    if (!valid(i)) continue;
    // Degrees are counted one place up, so that the running sum turns them into starts. Degrees 1,
    // 2 and 1 are stored as {0, 1, 2, 1} and become {0, 1, 3, 4}, the last value being the number
    // of entries.
    ++r_graph.start[p_fused[p_wire[i]] + 1];
    ++r_graph.start[p_fused[p_wire[i + 1]] + 1];
  }
  for (uint32_t v = 0; v < p_vertexCount; ++v) r_graph.start[v + 1] += r_graph.start[v];
  r_graph.entries.assign(r_graph.start[p_vertexCount], 0);
  // The next free slot of each vertex. It is a copy because the starts themselves must survive the
  // filling.
  std::vector<uint32_t> fill(r_graph.start.begin(), r_graph.start.end() - 1);
  for (uint32_t i = 0; i + 1 < p_wireCount; i += 2) {
    if (!valid(i)) continue;
    uint32_t a = p_fused[p_wire[i]], b = p_fused[p_wire[i + 1]];
    r_graph.entries[fill[a]++] = b + 1;
    r_graph.entries[fill[b]++] = a + 1;
  }
}

// What the extraction knows about one triangle. Non-wire edges are kept as start and end in the
// triangle's winding, so two triangles share a diagonal when one pair is the reverse of the other.
struct WireTriangle {
  uint32_t corners[3];    // fused
  uint8_t wireEdges = 0;  // 0 to 3
  // Set once the triangle is in a group or stands alone with three wire edges.
  bool used = false;
  // The first non-wire edge in corner order; it equals lastNonWire when the triangle has only one.
  uint32_t nonWire[2] = {0, 0};
  uint32_t lastNonWire[2] = {0, 0};  // the last non-wire edge in the same order
};

// Puts p_count corners into the outline r_loop (p_length corners) along its edge from p_from
// to p_to, between those two, and returns the new length; 0 when the outline has no such edge.
// The piece added last touches the outline on any of its edges, not only on the closing one
// (an ear-clipped concave polygon adds its pieces along its whole outline): appending its
// corners at the end would cross the outline over itself.
uint32_t insertAlongEdge(const float* p_positions, uint32_t* r_loop, uint32_t p_length, uint32_t p_from, uint32_t p_to,
                         const uint32_t* p_corners, uint32_t p_count) {
  // Indices are tried along the whole outline before positions, so an exact match wins over a
  // vertex that merely lies at the same place.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < p_length; ++i) {
      if (!sameVertex(p_positions, r_loop[i], p_from, pass == 1) ||
          !sameVertex(p_positions, r_loop[(i + 1) % p_length], p_to, pass == 1)) {
        continue;
      }
      // The tail moves up to make room, so r_loop must have space for p_count more corners.
      // Putting {4, 5} between 1 and 2 of {0, 1, 2, 3} gives {0, 1, 4, 5, 2, 3}; on the closing
      // edge from 3 to 0 nothing moves and they land at the end.
      std::memmove(r_loop + i + 1 + p_count, r_loop + i + 1, sizeof(uint32_t) * (p_length - i - 1));
      std::memcpy(r_loop + i + 1, p_corners, sizeof(uint32_t) * p_count);
      return p_length + p_count;
    }
  }
  return 0;
}

}  // namespace

// Puts a vertex into the first free slot of a row with p_maxEntries slots. Entries are vertex + 1
// because 0 marks a free slot, so the table must be zero-filled before its first use. With 8
// entries per row, row 3 starts at slot 24. A full row is left as it is and the call answers
// false.
bool WireframeSubdivision::registerEdge(uint32_t* r_table, uint32_t p_maxEntries, uint32_t p_row, uint32_t p_vertex) {
  uint32_t* row = r_table + size_t(p_row) * p_maxEntries;
  for (uint32_t i = 0; i < p_maxEntries; ++i) {
    if (row[i] == 0) {
      row[i] = p_vertex + 1;
      return true;
    }
  }
  logWarning("WireframeSubdivision::registerEdge - maxEntries %i exceeded", int(p_maxEntries));
  return false;
}

// Maps each vertex to the lowest vertex at the same position. The map starts as the identity, so
// vertices that the search does not merge keep their own number.
bool WireframeSubdivision::getFusedVertices(const float* p_positions, uint32_t p_vertexCount, uint32_t* r_map) {
  for (uint32_t v = 0; v < p_vertexCount; ++v) r_map[v] = v;
  PositionSearch search;
  if (!fuseVertexIndices(search, p_positions, p_vertexCount)) return true;
  // The search keeps equal positions adjacent in ascending vertex order: each run maps to its
  // first vertex, which is what a search for every vertex in order would find.
  const PositionSearch::Point* points = search.points();
  for (uint32_t i = 0; i < search.size();) {
    uint32_t end = i + 1;
    while (end < search.size() && PositionSearch::samePosition(points[i], points[end])) ++end;
    // A position with a NaN is not merged; its vertices keep their own numbers and are only
    // logged.
    if (PositionSearch::hasNaN(points[i])) {
      for (uint32_t k = i; k < end; ++k) {
        logWarning("WireframeSubdivision::getFusedVertices - No search hit for vertex %i of %i", int(points[k].vertex),
                   int(p_vertexCount));
      }
    } else {
      // With vertices 2, 5 and 9 at one position, 5 and 9 map to 2.
      for (uint32_t k = i + 1; k < end; ++k) r_map[points[k].vertex] = points[i].vertex;
    }
    i = end;
  }
  return true;
}

// Joins two triangles along a shared edge. The first triangle is turned so that this edge runs
// from r_quad[2] to r_quad[0], and the free corner of the second one becomes r_quad[3]. {0, 1, 2}
// and {0, 2, 3} give {0, 1, 2, 3}; {0, 1, 2} and {1, 0, 3} give {1, 2, 0, 3}.
bool WireframeSubdivision::trisToQuad(const float* p_positions, const uint32_t* p_tris, uint32_t* r_quad,
                                      bool p_messages) {
  const uint32_t* a = p_tris;
  const uint32_t* b = p_tris + 3;
  bool shared[3] = {false, false, false};
  bool any = false;
  // The pass by position runs only if no edge matches by index. It joins triangles whose common
  // corners are stored as separate vertices.
  for (int pass = 0; pass < 2 && !any; ++pass) {
    for (int e = 0; e < 3; ++e) {
      shared[e] = hasEdge(p_positions, b, 3, a[(e + 1) % 3], a[e], pass == 1);
      any = any || shared[e];
    }
  }
  if (!any) {
    if (p_messages) logWarning("WireframeSubdivision::trisToQuad - tris share no edge");
    return false;
  }
  // Only a single shared edge can decide the rotation. If it is already the closing edge, or if
  // several are shared, the first triangle keeps its order.
  int count = int(shared[0]) + int(shared[1]) + int(shared[2]);
  if (count == 1 && shared[0]) {
    r_quad[0] = a[1], r_quad[1] = a[2], r_quad[2] = a[0];
  } else if (count == 1 && shared[1]) {
    r_quad[0] = a[2], r_quad[1] = a[0], r_quad[2] = a[1];
  } else {
    r_quad[0] = a[0], r_quad[1] = a[1], r_quad[2] = a[2];
  }
  // Compared by position even after a match by index, so that a duplicate of one of the shared
  // ends is not taken for the fourth corner.
  auto offEdge = [&](uint32_t p_v) {
    return !samePosition(p_positions, p_v, r_quad[0]) && !samePosition(p_positions, p_v, r_quad[2]);
  };
  if (offEdge(b[0])) {
    r_quad[3] = b[0];
  } else if (offEdge(b[1])) {
    r_quad[3] = b[1];
  } else if (offEdge(b[2])) {
    r_quad[3] = b[2];
  } else {
    if (p_messages) {
      logWarning("WireframeSubdivision::trisToQuad - 2nd tri is degenerate single edge");
      logWarning("Error matching open edge 02 for %i %i %i", int(r_quad[0]), int(r_quad[1]), int(r_quad[2]));
      logWarning("Next tri is %i %i %i", int(b[0]), int(b[1]), int(b[2]));
    }
    return false;
  }
  return true;
}

// Answers the first edge e of A, from corner e to the next, that B has in reverse, or -1. For A
// {0, 1, 2, 3} and B {3, 2, 5, 4} that is edge 2. B must have 3 or 4 corners, otherwise nothing
// matches.
int32_t WireframeSubdivision::getMatchingEdge(const float* p_positions, const uint32_t* p_a, const uint32_t* p_b,
                                              uint32_t p_cornersA, uint32_t p_cornersB, bool p_messages) {
  if (p_cornersB == 3 || p_cornersB == 4) {
    const uint32_t edges = (p_cornersA == 3 || p_cornersA == 4) ? p_cornersA : 2;
    // All edges are tried by index before any is tried by position.
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t e = 0; e < edges; ++e) {
        uint32_t from = p_a[e], to = p_a[(e + 1) % p_cornersA];
        if (hasEdge(p_positions, p_b, p_cornersB, to, from, pass == 1)) return int32_t(e);
      }
    }
  }
  if (p_messages) {
    logWarning("WireframeSubdivision::getMatchingEdge - No matching edge for %i and %i", int(p_cornersA),
               int(p_cornersB));
  }
  return -1;
}

// Turns the quad so that the edge it shares with the other polygon is its closing one; without a
// shared edge the quad is unchanged.
bool WireframeSubdivision::rotateQuadToEdge(const float* p_positions, uint32_t* r_quad, const uint32_t* p_other,
                                            uint32_t p_otherCorners, bool p_messages) {
  const int32_t edge = getMatchingEdge(p_positions, r_quad, p_other, 4, p_otherCorners, p_messages);
  if (edge < 0) return false;
  rotateQuad(r_quad, edge);
  return true;
}

// Merges a run of triangles into one outline and answers its number of corners, or 0 if the run is
// empty or does not hang together. Triangles are taken in pairs as quads, with a single one left
// over when the count is odd. Each triangle after the first adds one corner, so r_loop needs room
// for p_triangleCount + 2 entries.
uint32_t WireframeSubdivision::getPolygonIndices(const float* p_positions, uint32_t* r_loop, const uint32_t* p_indices,
                                                 uint32_t p_firstTriangle, uint32_t p_triangleCount, bool p_messages) {
  const uint32_t* tris = p_indices + size_t(p_firstTriangle) * 3;
  if (p_triangleCount == 0) return 0;
  if (p_triangleCount == 1) {
    std::memcpy(r_loop, tris, 12);
    return 3;
  }
  uint32_t q[4];
  if (!trisToQuad(p_positions, tris, q, p_messages)) {
    if (p_triangleCount == 2) return 0;
    if (p_messages) {
      logWarning("WireframeSubdivision::getPolygonIndices Polyfan start %i with triangle count %i - can't link first 2 tris",
                 int(p_firstTriangle), int(p_triangleCount));
      logWarning("Indices: %i %i %i %i %i %i", int(tris[0]), int(tris[1]), int(tris[2]), int(tris[3]), int(tris[4]),
                 int(tris[5]));
    }
    return 0;
  }
  if (p_triangleCount == 2) {
    std::memcpy(r_loop, q, sizeof(q));
    return 4;
  }
  // m is the length of the outline so far, while q is the quad attached last. The next piece has
  // to share an edge with q, not just with some part of the outline.
  uint32_t m = 4;
  for (uint32_t i = 2; i < p_triangleCount; i += 2) {
    if (i + 1 < p_triangleCount) {
      uint32_t n[4];
      if (!trisToQuad(p_positions, tris + size_t(i) * 3, n, p_messages)) return 0;
      // The outline is started only here, once the second piece is known, so that it begins with
      // the shared edge as its closing one.
      if (i == 2) {
        int32_t k = getMatchingEdge(p_positions, q, n, 4, 4, p_messages);
        if (k < 0) {
          if (p_messages) logWarning("WireframeSubdivision::getPolygonIndices Can't init polygon fan - second quad not adjacent");
          return 0;
        }
        rotateQuad(q, k);
        std::memcpy(r_loop, q, sizeof(q));
      }
      int32_t k = getMatchingEdge(p_positions, n, q, 4, 4, p_messages);
      if (k < 0) {
        if (p_messages) {
          logWarning("WireframeSubdivision::getPolygonIndices Can't create polygon fan - no matching edges between quadtris group");
        }
        return 0;
      }
      // N's shared edge runs n[k] -> n[k + 1]; the outline holds it the other way round.
      const uint32_t off[2] = {n[(k + 2) % 4], n[(k + 3) % 4]};
      // For the hexagon fan (0,1,2) (0,2,3) (0,3,4) (0,4,5), q is {0, 1, 2, 3}, n is {0, 3, 4, 5}
      // and k is 0. The corners 4 and 5 go between 3 and 0, and the outline becomes {0, 1, 2, 3,
      // 4, 5}.
      m = insertAlongEdge(p_positions, r_loop, m, n[(k + 1) % 4], n[k], off, 2);
      if (!m) return 0;
      // The following piece is matched against this quad.
      std::memcpy(q, n, sizeof(q));
    } else {
      const uint32_t* t = tris + size_t(i) * 3;
      if (i == 2) {
        int32_t k = getMatchingEdge(p_positions, q, t, 4, 3, p_messages);
        if (k < 0) {
          logWarning("WireframeSubdivision::getPolygonIndices Can't init polygon fan - last tri not adjacent");
          return 0;
        }
        rotateQuad(q, k);
        std::memcpy(r_loop, q, sizeof(q));
      }
      int32_t k = getMatchingEdge(p_positions, t, q, 3, 4, p_messages);
      if (k < 0) {
        if (p_messages) logWarning("WireframeSubdivision:: Can't close polygon fan - no matching edges between quadtris group");
        return 0;
      }
      // The last triangle of an odd count adds only the corner opposite the shared edge. After {0,
      // 1, 2, 3} the triangle (0,3,4) has k = 0, so corner 4 goes between 3 and 0.
      const uint32_t off = t[(k + 2) % 3];
      m = insertAlongEdge(p_positions, r_loop, m, t[(k + 1) % 3], t[k], &off, 1);
      if (!m) return 0;
    }
  }
  return m;
}

// Makes the pairwise walk of getPolygonIndices without building an outline or logging, and tells
// whether each piece shares an edge with the one before it. No triangle or a single one passes. It
// takes the corners directly, which lets the extraction test a candidate polygon with fused
// vertices.
bool WireframeSubdivision::checkPolygonTriangles(const float* p_positions, const uint32_t* p_tris, uint32_t p_count) {
  if (p_count <= 1) return true;
  uint32_t q[4];
  if (!trisToQuad(p_positions, p_tris, q, false)) return false;
  for (uint32_t k = 2; k < p_count; k += 2) {
    if (k + 1 < p_count) {
      uint32_t r[4];
      if (!trisToQuad(p_positions, p_tris + size_t(k) * 3, r, false)) return false;
      if (k == 2) {
        int32_t e = getMatchingEdge(p_positions, q, r, 4, 4, false);
        if (e < 0) return false;
        rotateQuad(q, e);
      }
      if (getMatchingEdge(p_positions, r, q, 4, 4, false) < 0) return false;
      // As in getPolygonIndices, the chain goes on from the newest quad.
      std::memcpy(q, r, sizeof(q));
    } else {
      const uint32_t* t = p_tris + size_t(k) * 3;
      if (k == 2) {
        int32_t e = getMatchingEdge(p_positions, q, t, 4, 3, false);
        if (e < 0) return false;
        rotateQuad(q, e);
      }
      if (getMatchingEdge(p_positions, t, q, 3, 4, false) < 0) return false;
    }
  }
  return true;
}

// Finds the groups in three steps: classify the triangles by their wire edges, pair up quads, then
// cut the remaining runs into fans. The groups are added to r_groups without clearing it, and the
// sort at the end covers what was there before as well. Only triangles that follow each other in
// the index list can end up in one group.
bool WireframeSubdivision::extractPolysFromWireframe(const uint32_t* p_indices, uint32_t p_indexCount,
                                                     const uint32_t* p_wire, uint32_t p_wireCount,
                                                     const float* p_positions, uint32_t p_vertexCount,
                                                     std::vector<PolyGroup>& r_groups) {
  const uint32_t triangleCount = p_indexCount / 3;
  std::vector<uint32_t> fused(p_vertexCount);
  getFusedVertices(p_positions, p_vertexCount, fused.data());
  WireGraph graph;
  buildWireGraph(p_wire, p_wireCount, fused.data(), p_vertexCount, graph);

  std::vector<WireTriangle> tris(triangleCount);
  for (uint32_t t = 0; t < triangleCount; ++t) {
    WireTriangle& tri = tris[t];
    for (int c = 0; c < 3; ++c) {
      uint32_t v = p_indices[t * 3 + c];
      // An index outside the vertex range is kept as it is; the test below then treats its edges
      // as non-wire without looking them up.
      tri.corners[c] = v < p_vertexCount ? fused[v] : v;
    }
    bool found = false;
    for (int c = 0; c < 3; ++c) {
      uint32_t a = tri.corners[c], b = tri.corners[(c + 1) % 3];
      bool wire = a < p_vertexCount && b < p_vertexCount && graph.linked(a, b);
      tri.wireEdges += wire ? 1 : 0;
      // For a triangle whose edges are wire, diagonal, diagonal, nonWire gets edge 1 and
      // lastNonWire edge 2.
      if (!wire && !found) {
        tri.nonWire[0] = a, tri.nonWire[1] = b;
        found = true;
      }
      if (!wire) tri.lastNonWire[0] = a, tri.lastNonWire[1] = b;
    }
  }

  uint32_t freeTriangles = 0;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    WireTriangle& tri = tris[t];
    // Lines on all three sides mean the triangle is a polygon by itself. It is marked as used and
    // gets no group.
    if (tri.wireEdges == 3) {
      tri.used = true;
      ++freeTriangles;
      continue;
    }
    // A quad is two successive triangles with one diagonal each, where the diagonals are the same
    // edge reversed: (0,1,2) and (0,2,3) have 2 to 0 and 0 to 2. Testing prev.used keeps a
    // triangle out of two quads.
    if (t == 0 || tri.wireEdges != 2) continue;
    WireTriangle& prev = tris[t - 1];
    if (prev.used || prev.wireEdges != 2) continue;
    if (prev.nonWire[0] == tri.nonWire[1] && prev.nonWire[1] == tri.nonWire[0]) {
      prev.used = tri.used = true;
      r_groups.push_back({(t - 1) * 3, 2});
    }
  }
  const size_t groupsAfterQuads = r_groups.size();

  // Fans among the runs of consecutive unused triangles.
  std::vector<uint32_t> polygon;  // fused corners of the current polygon's triangles
  // Quads and single triangles are already used and so separate the runs; no fan can reach across
  // them.
  for (uint32_t t = 0; t < triangleCount;) {
    if (tris[t].used) {
      ++t;
      continue;
    }
    uint32_t runEnd = t;
    while (runEnd < triangleCount && !tris[runEnd].used) ++runEnd;
    uint32_t first = t;
    // A run opens with up to three triangles without a test; the checks below start with the
    // fourth.
    uint32_t count = std::min<uint32_t>(3, runEnd - t);
    for (uint32_t j = t + count; j < runEnd; ++j) {
      // A fan of more than three triangles (a hexagon and up) shares each further diagonal with
      // the last non-wire edge of a middle triangle (one wire edge, two diagonals), not with its
      // first: that one is tried too, or such a polygon would be cut after its third triangle.
      auto reversed = [&](uint32_t p_other) {
        // A triangle before the run belongs to a quad or stands alone, so it cannot be extended.
        if (p_other < t) return false;
        const WireTriangle &a = tris[j], &b = tris[p_other];
        return (a.nonWire[0] == b.nonWire[1] && a.nonWire[1] == b.nonWire[0]) ||
               (b.wireEdges == 1 && a.nonWire[0] == b.lastNonWire[1] && a.nonWire[1] == b.lastNonWire[0]);
      };
      // The new triangle may continue from the last triangle or from the one before it.
      bool extend = reversed(j - 1) || (j >= 2 && reversed(j - 2));
      if (extend) {
        // A shared diagonal alone is not enough. The pairing depends on where the polygon starts,
        // so the whole candidate, including the new triangle, is walked again from its first
        // triangle.
        polygon.clear();
        for (uint32_t k = first; k <= j; ++k) polygon.insert(polygon.end(), tris[k].corners, tris[k].corners + 3);
        extend = checkPolygonTriangles(p_positions, polygon.data(), j - first + 1);
      }
      if (extend) {
        ++count;
      } else {
        // The polygon ends before triangle j, and j starts the next one. A group that starts at
        // triangle 5 has the index start 15.
        r_groups.push_back({first * 3, count});
        first = j;
        count = 1;
      }
    }
    // The loop only writes a group when the next one begins, so the last group of the run is added
    // here.
    r_groups.push_back({first * 3, count});
    for (uint32_t k = t; k < runEnd; ++k) tris[k].used = true;
    t = runEnd;
  }
  // Quads were added before fans, so sorting by index start brings the groups back into triangle
  // order.
  std::stable_sort(r_groups.begin(), r_groups.end(),
                   [](const PolyGroup& a, const PolyGroup& b) { return a.indexStart < b.indexStart; });

  uint32_t stray = 0;
  for (const WireTriangle& tri : tris) stray += tri.used ? 0 : 1;
  if (stray == 0) return true;
  logWarning("WireframeSubdivision::extractPolysFromWireframe - Found %i free triangles, %i quads, %i triangle fans",
             int(freeTriangles), int(groupsAfterQuads), int(r_groups.size() - groupsAfterQuads));
  logWarning("numStrayTriangles %i", int(stray));
  return false;
}

// Runs the extraction on the mesh's own arrays and adds to its polyGroups, which the caller has to
// clear first if it wants only the new groups. Positions are read three floats at a time, hence
// the test of the component count.
bool WireframeSubdivision::extractPolysFromMesh(Mesh& r_mesh) {
  const float* positions = r_mesh.attribute(MESH_ATTR_POSITION);
  if (!positions || r_mesh.components(MESH_ATTR_POSITION) < 3) {
    logWarning("WireframeSubdivision::extractPolysFromMesh - mesh has no positions");
    return false;
  }
  return extractPolysFromWireframe(r_mesh.indices(), r_mesh.numIndices(), r_mesh.wireframeIndices(),
                                   r_mesh.numWireframeIndices(), positions, r_mesh.numVertices(), r_mesh.polyGroups);
}

}  // namespace orvo
