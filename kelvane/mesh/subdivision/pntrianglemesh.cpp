// PNTriangleMesh: set-up, control points, neighbours and the sampling pattern. Generation and
// evaluation into an output mesh are in pntrianglemeshgenerate.cpp.
#include "mesh/subdivision/pntrianglemesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivisionowner.h"
#include "mesh/subdivision/wireframesubdivision.h"
#include "mesh/vec3.h"

namespace orvo {

namespace {

// Thirds as the control points have always been computed with: two thirds one unit below the
// float nearest to 2/3, so stored surfaces evaluate as they always did.
constexpr float kOneThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666666f;

// p_v with each infinite component replaced by the largest float of its sign: a surface near the
// float range can bulge past it, and a control point there keeps the direction it leans in.
Vec3 withinFloatRange(Vec3 p_v) {
  const auto clamp = [](float c) {
    return std::isinf(c) ? std::copysign(std::numeric_limits<float>::max(), c) : c;
  };
  return {clamp(p_v.x), clamp(p_v.y), clamp(p_v.z)};
}

// Triangles around each key (vertex or fused vertex) as compressed rows: row k is
// r_list[r_start[k] .. r_start[k + 1]).
void trianglesAround(const std::vector<PNTriangle>& p_triangles, const uint32_t* p_key, uint32_t p_keys,
                     std::vector<uint32_t>& r_start, std::vector<uint32_t>& r_list) {
  r_start.assign(size_t(p_keys) + 1, 0);
  for (const PNTriangle& t : p_triangles) {
    // Counted one place further on, so that the running sum below turns counts into row starts:
    // rows of 2, 0 and 1 triangles give 0, 2, 2, 3. Each key must be below p_keys.
    for (uint32_t c = 0; c < 3; ++c) ++r_start[size_t(p_key[t.corners[c]]) + 1];
  }
  for (uint32_t k = 0; k < p_keys; ++k) r_start[k + 1] += r_start[k];
  r_list.resize(r_start[p_keys]);
  std::vector<uint32_t> fill(r_start.begin(), r_start.end() - 1);
  // Triangles are entered in ascending order, so findReversedEdge, which stops at its first match,
  // returns the lowest-numbered one. A triangle with two corners on the same key enters that row
  // twice.
  for (uint32_t i = 0; i < uint32_t(p_triangles.size()); ++i) {
    for (uint32_t c = 0; c < 3; ++c) r_list[fill[p_key[p_triangles[i].corners[c]]]++] = i;
  }
}

// The first triangle around key a that runs an edge from key b to key a: its number and the
// edge's, or false.
bool findReversedEdge(const std::vector<PNTriangle>& p_triangles, const uint32_t* p_key, const std::vector<uint32_t>& p_start,
                      const std::vector<uint32_t>& p_list, uint32_t p_a, uint32_t p_b, uint32_t& r_triangle,
                      uint32_t& r_edge) {
  const uint32_t ka = p_key[p_a], kb = p_key[p_b];
  for (uint32_t at = p_start[ka]; at < p_start[size_t(ka) + 1]; ++at) {
    const PNTriangle& t = p_triangles[p_list[at]];
    for (uint32_t e = 0; e < 3; ++e) {
      // Neighbours of consistent winding run their common edge in opposite directions: for an edge
      // 3 to 7 the search wants 7 to 3. A neighbour that also runs 3 to 7 is not found.
      if (p_key[t.corners[e]] == kb && p_key[t.corners[(e + 1) % 3]] == ka) {
        r_triangle = p_list[at];
        r_edge = e;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void PNTriangleMesh::clear() {
  triangles.clear();
  triangles.shrink_to_fit();
  controlPoints.clear();
  controlPoints.shrink_to_fit();
  triangleCount = 0;
}

// Reads just the three corners of the block and overwrites the other 21 floats, so it can be
// repeated on the same block after the smoothing or the normals change.
void PNTriangleMesh::computeControlPoints(float* r_block, const uint32_t* p_corners, const float* p_normals,
                                          float p_smoothing) {
  const Vec3 p[3] = {load(r_block), load(r_block + 3), load(r_block + 6)};
  // The centre and the edge points' average are summed in double precision, so that corners near
  // the float range give finite control points.
  const auto mean = [](const Vec3* p_points, uint32_t p_count) {
    double sum[3] = {};
    for (uint32_t i = 0; i < p_count; ++i) {
      sum[0] += p_points[i].x;
      sum[1] += p_points[i].y;
      sum[2] += p_points[i].z;
    }
    return Vec3{float(sum[0] / p_count), float(sum[1] / p_count), float(sum[2] / p_count)};
  };
  const Vec3 centre = mean(p, 3);
  // Edge points in block order E01, E10, E12, E21, E20, E02, each with the corner it leans to.
  Vec3 edge[6] = {p[0] * kTwoThirds + p[1] * kOneThird, p[0] * kOneThird + p[1] * kTwoThirds,
                  p[1] * kTwoThirds + p[2] * kOneThird, p[1] * kOneThird + p[2] * kTwoThirds,
                  p[2] * kTwoThirds + p[0] * kOneThird, p[2] * kOneThird + p[0] * kTwoThirds};
  static const uint32_t owner[6] = {0, 1, 1, 2, 2, 0};
  Vec3 n[3];
  for (uint32_t c = 0; c < 3; ++c) {
    const Vec3 raw = load(p_normals + size_t(p_corners[c]) * 3);
    const float l = length(raw);
    // A zero-length normal becomes the zero vector instead of dividing by zero; its corner's two
    // edge points then stay on the straight edges.
    n[c] = l > 0.0f ? raw * (p_smoothing / l) : Vec3{};
  }
  for (uint32_t k = 0; k < 6; ++k) {
    const Vec3 nk = n[owner[k]];
    // Projects the point onto the plane through its corner, perpendicular to the normal. With
    // corner (0, 0, 0), edge point (1, 0, 0) and normal (0.6, 0.8, 0) the dot product is -0.6 and
    // the point lands at (0.64, -0.48, 0); smoothing 0.5 moves it a quarter as far, to (0.91,
    // -0.12, 0).
    edge[k] = withinFloatRange(edge[k] + nk * dot(p[owner[k]] - edge[k], nk));
    store(r_block + 12 + k * 3, edge[k]);
  }
  // Must follow the loop, as it averages the projected edge points. The centre goes half as far
  // again beyond that average, measured from the corners' mean; with no projection the two agree
  // and it stays at the mean.
  const Vec3 average = mean(edge, 6);
  store(r_block + 9, withinFloatRange(centre + (average - centre) * 1.5f));
}

bool PNTriangleMesh::initFromMesh(MeshSubdivisionDescriptor& r_desc) {
  clear();
  if (!r_desc.baseMesh) {
    logWarning("PNTriangleMesh::initFromMesh - no base mesh");
    return false;
  }
  const Mesh& base = *r_desc.baseMesh;
  if (base.components(MESH_ATTR_POSITION) != 3 || base.components(MESH_ATTR_NORMAL) != 3) {
    logWarning("PNTriangleMesh::initFromMesh - the base mesh lacks positions or normals");
    return false;
  }
  if (!sourcePositions) {
    sourcePositions = base.attribute(MESH_ATTR_POSITION);
    sourceNormals = base.attribute(MESH_ATTR_NORMAL);
    sourceVertexCount = base.numVertices();
    // A skinned base mesh is evaluated from the deformer's rest pose, which skinning then poses.
    const float* restPositions = nullptr;
    const float* restNormals = nullptr;
    uint32_t restCount = 0;
    if (base.isDynamic() && r_desc.owner && r_desc.owner->skinRestArrays(restPositions, restNormals, restCount) &&
        restPositions && restNormals) {
      sourcePositions = restPositions;
      sourceNormals = restNormals;
      sourceVertexCount = restCount;
    }
  }
  const uint32_t count = base.numIndices() / 3;
  // Corner indices are used in the source arrays and, by findNeighbours, in the base mesh's vertex
  // arrays, so they must fit the smaller of the two.
  const uint32_t limit = std::min(sourceVertexCount, base.numVertices());
  const uint32_t* indices = base.indices();
  for (uint32_t i = 0; i < count * 3; ++i) {
    // Checked before anything is stored, so a refused mesh leaves the surface empty with
    // triangleCount 0.
    if (indices[i] >= limit) {
      logWarning("PNTriangleMesh::initFromMesh - triangle %u names vertex %u of %u", i / 3, indices[i], limit);
      return false;
    }
  }
  triangleCount = count;
  // clear has emptied the vector, so each element is new with its neighbours at 0; findNeighbours
  // relies on this, since it writes only the edges it matches.
  triangles.resize(count);
  controlPoints.assign(size_t(count) * kControlFloats, 0.0f);
  smoothing = r_desc.pnSmoothing;
  for (uint32_t t = 0; t < count; ++t) {
    PNTriangle& tri = triangles[t];
    float* block = controlPoints.data() + size_t(t) * kControlFloats;
    for (uint32_t c = 0; c < 3; ++c) {
      tri.corners[c] = indices[size_t(t) * 3 + c];
      store(block + c * 3, load(sourcePositions + size_t(tri.corners[c]) * 3));
    }
    computeControlPoints(block, tri.corners, sourceNormals, smoothing);
  }
  findNeighbours(base);
  return true;
}

// Searches twice with one helper: by fused keys, which join vertices at the same position, and by
// plain vertex indices. Needs every triangle's corners filled in.
void PNTriangleMesh::findNeighbours(const Mesh& p_base) {
  const uint32_t vertices = p_base.numVertices();
  std::vector<uint32_t> fused(vertices);
  WireframeSubdivision::getFusedVertices(p_base.attribute(MESH_ATTR_POSITION), vertices, fused.data());
  std::vector<uint32_t> identity(vertices);
  for (uint32_t v = 0; v < vertices; ++v) identity[v] = v;
  std::vector<uint32_t> fusedStart, fusedList, vertexStart, vertexList;
  trianglesAround(triangles, fused.data(), vertices, fusedStart, fusedList);
  trianglesAround(triangles, identity.data(), vertices, vertexStart, vertexList);
  for (uint32_t i = 0; i < triangleCount; ++i) {
    PNTriangle& tri = triangles[i];
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t a = tri.corners[k], b = tri.corners[(k + 1) % 3];
      uint32_t n = 0, e = 0;
      if (findReversedEdge(triangles, fused.data(), fusedStart, fusedList, a, b, n, e)) {
        tri.fusedNeighbour[k] = n + 1;
        tri.fusedNeighbourEdge[k] = e;
      }
      if (findReversedEdge(triangles, identity.data(), vertexStart, vertexList, a, b, n, e)) {
        tri.vertexNeighbour[k] = n + 1;
        tri.vertexNeighbourEdge[k] = e;
      }
    }
  }
  for (uint32_t i = 0; i < triangleCount; ++i) {
    PNTriangle& tri = triangles[i];
    tri.sharedEdges = tri.seamlessEdges = 0;
    for (uint32_t k = 0; k < 3; ++k) {
      // Only the higher-numbered side marks a shared edge: between triangles 2 and 5, triangle 5
      // sets the bit. The test also drops a triangle that found itself through two fused corners.
      if (!tri.fusedNeighbour[k] || tri.fusedNeighbour[k] - 1 >= i) continue;
      tri.sharedEdges |= 1u << k;
      const PNTriangle& other = triangles[tri.fusedNeighbour[k] - 1];
      const uint32_t e = tri.fusedNeighbourEdge[k];
      // The neighbour's edge runs backwards, so its start is compared with this edge's end. Edge 4
      // to 9 against 9 to 4 is seamless; against 12 to 4, with 12 fused to 9, it is shared only.
      if (other.corners[e] == tri.corners[(k + 1) % 3] && other.corners[(e + 1) % 3] == tri.corners[k]) {
        tri.seamlessEdges |= 1u << k;
      }
    }
  }
}

void PNTriangleMesh::updateSmoothing(const MeshSubdivisionDescriptor& p_desc) {
  smoothing = p_desc.pnSmoothing;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    computeControlPoints(controlPoints.data() + size_t(t) * kControlFloats, triangles[t].corners, sourceNormals,
                         smoothing);
  }
}

// Serves source arrays whose contents have changed. The corner indices are not checked again, so
// the arrays must still cover them.
bool PNTriangleMesh::refreshOriginalVertices() {
  if (!sourcePositions || controlPoints.empty()) {
    logWarning("PNTriangleMesh::refreshOriginalVertices - mesh not setup");
    return false;
  }
  for (uint32_t t = 0; t < triangleCount; ++t) {
    float* block = controlPoints.data() + size_t(t) * kControlFloats;
    for (uint32_t c = 0; c < 3; ++c) store(block + c * 3, load(sourcePositions + size_t(triangles[t].corners[c]) * 3));
    computeControlPoints(block, triangles[t].corners, sourceNormals, smoothing);
  }
  return true;
}

bool PNTriangleMesh::scaleControlPoints(float p_factor) {
  if (p_factor == 1.0f || !sourcePositions || controlPoints.empty()) {
    logWarning("PNTriangleMesh::scaleControlPoints - mesh not setup");
    return false;
  }
  for (uint32_t t = 0; t < triangleCount; ++t) {
    float* block = controlPoints.data() + size_t(t) * kControlFloats;
    // Scaling P0 to P2 is enough, as computeControlPoints derives the remaining points from them.
    for (uint32_t i = 0; i < 9; ++i) block[i] *= p_factor;
    computeControlPoints(block, triangles[t].corners, sourceNormals, smoothing);
  }
  return true;
}

void PNTriangleMesh::buildTessellationPattern(uint32_t p_level) {
  level = p_level;
  const uint32_t rows = p_level + 2;
  samplesPerTriangle = rows * (rows + 1) / 2;
  barycentrics.clear();
  barycentrics.reserve(size_t(samplesPerTriangle) * 3);
  // Rows from the edge of corners 0 and 2 (row L + 1) up to corner 1 (row 0).
  for (uint32_t j = rows; j-- > 0;) {
    const float u = 1.0f - float(j) / float(p_level + 1);
    const float d = 1.0f - u;
    for (uint32_t l = 0; l <= j; ++l) {
      // The apex row, j = 0, has a single sample at corner 1 and would divide by zero.
      const float v = j ? d * (1.0f - float(l) / float(j)) : 0.0f;
      const float w = j ? d * float(l) / float(j) : 0.0f;
      barycentrics.insert(barycentrics.end(), {u, v, w});
    }
  }
  patternTriangles.clear();
  patternWires.clear();
  uint32_t s0 = 0;
  // f is the sample count of the current row and s0 its first sample; the next row starts at s0 +
  // f. Level 1, with rows of 3, 2 and 1, gives (0, 3, 1), (1, 4, 2), (1, 3, 4) and (3, 5, 4),
  // wound like the base triangle.
  for (uint32_t f = rows; f >= 2; --f) {
    for (uint32_t m = 0; m + 2 <= f; ++m) {
      const uint32_t a = s0 + m, b = s0 + f + m, c = s0 + m + 1;
      patternTriangles.insert(patternTriangles.end(), {a, b, c});
      patternWires.insert(patternWires.end(), {a, b, b, c, c, a});
      if (m > 0) {
        const uint32_t left = s0 + f + m - 1;
        patternTriangles.insert(patternTriangles.end(), {a, left, b});
        patternWires.insert(patternWires.end(), {a, b, b, left, left, a});
      }
    }
    s0 += f;
  }
  bernsteinWeights.resize(size_t(samplesPerTriangle) * 10);
  for (uint32_t s = 0; s < samplesPerTriangle; ++s) {
    const float u = barycentrics[s * 3], v = barycentrics[s * 3 + 1], w = barycentrics[s * 3 + 2];
    float* b = bernsteinWeights.data() + size_t(s) * 10;
    // The order must match the control block, as evaluateBezier pairs them by position; v comes
    // first because it belongs to corner 0. The ten sum to 1: halfway along edge 0 they are 0.125,
    // 0.125, 0, 0, 0.375, 0.375 and four zeros.
    b[0] = std::pow(v, 3.0f);
    b[1] = std::pow(u, 3.0f);
    b[2] = std::pow(w, 3.0f);
    b[3] = 6.0f * u * v * w;
    b[4] = 3.0f * u * v * v;
    b[5] = 3.0f * u * u * v;
    b[6] = 3.0f * u * u * w;
    b[7] = 3.0f * u * w * w;
    b[8] = 3.0f * v * w * w;
    b[9] = 3.0f * v * v * w;
  }
  sampleEdges.assign(samplesPerTriangle, 0);
  for (uint32_t e = 0; e < 3; ++e) {
    // A corner sample collects two bits: sample 0 lies on edges 0 and 2 and gets 5.
    for (uint32_t s : edgeSampleOrder(p_level, e)) sampleEdges[s] |= uint8_t(1u << e);
  }
}

std::vector<uint32_t> PNTriangleMesh::edgeSampleOrder(uint32_t p_level, uint32_t p_edge) {
  const uint32_t rows = p_level + 2;
  // Start of each row in list order (row L + 1 first, rows of L + 2, L + 1, ... 1 samples).
  std::vector<uint32_t> start(rows);
  uint32_t at = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    start[r] = at;
    at += rows - r;
  }
  std::vector<uint32_t> order(rows);
  // Neighbours run a shared edge in opposite directions, so entry i on one side meets entry level
  // + 1 - i on the other. At level 1 the three edges give 0, 3, 5, then 5, 4, 2, then 2, 1, 0.
  for (uint32_t i = 0; i < rows; ++i) {
    if (p_edge == 0) {
      order[i] = start[i];
    } else if (p_edge == 1) {
      const uint32_t r = rows - 1 - i;  // apex row first
      order[i] = start[r] + (rows - r) - 1;
    } else {
      order[i] = rows - 1 - i;
    }
  }
  return order;
}

}  // namespace orvo
