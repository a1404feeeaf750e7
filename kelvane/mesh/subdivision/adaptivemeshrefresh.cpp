// Refreshing the full mesh from the grids: bilinear (Regular mode) and after base vertices
// moved, skin weights of the new vertices, normals and tangents.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "mesh/skinrig.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/tangentgenerator.h"

namespace orvo {

namespace {

// One vertex attribute to refresh, with its width in floats. Both pointers are borrowed, so the
// arrays must stay where they are while the stream is in use.
struct GridStream {
  float* full;
  const float* source;
  uint32_t components;
};

// The streams both meshes carry with the same component count, in the given slots.
std::vector<GridStream> sharedStreams(Mesh& r_full, const Mesh& p_base, std::initializer_list<uint32_t> p_slots) {
  std::vector<GridStream> streams;
  for (uint32_t slot : p_slots) {
    const uint32_t components = r_full.components(slot);
    if (components && components == p_base.components(slot) && r_full.attribute(slot) && p_base.attribute(slot)) {
      streams.push_back({r_full.attribute(slot), p_base.attribute(slot), components});
    }
  }
  return streams;
}

// Slot (col, row) of a grid = the bilinear blend of its corners, corners left alone.
void blendGrid(const AdaptiveSurface& p_surface, float* r_values, uint32_t p_components) {
  // The corners are read from r_values itself, so they must hold their final values before the
  // call. If one is missing, the grid is left as it was.
  const int32_t e = int32_t(p_surface.gridResolution) - 1;
  const float* c[4];
  for (uint32_t k = 0; k < 4; ++k) {
    const AdaptiveVertex* v = p_surface.gridCorner(k);
    if (!v) return;
    c[k] = r_values + size_t(v->vertexIndex) * p_components;
  }
  for (int32_t j = 0; j <= e; ++j) {
    for (int32_t i = 0; i <= e; ++i) {
      // Corners are inputs for every later slot and must not be overwritten. The skip also covers
      // a grid of one slot, where e is 0 and the division below would fail.
      if ((i == 0 || i == e) && (j == 0 || j == e)) continue;
      const AdaptiveVertex* v = p_surface.at(i, j);
      if (!v) continue;
      // At resolution 5, slot (1, 2) has s = 0.25 and t = 0.5, so corners 0 to 3 weigh 0.375,
      // 0.125, 0.125 and 0.375.
      const float s = float(i) / float(e), t = float(j) / float(e);
      float* out = r_values + size_t(v->vertexIndex) * p_components;
      for (uint32_t k = 0; k < p_components; ++k) {
        out[k] = c[0][k] * (1 - s) * (1 - t) + c[1][k] * s * (1 - t) + c[2][k] * s * t + c[3][k] * (1 - s) * t;
      }
    }
  }
}

// Halfway between two values. Each is halved before the sum, which is the same to the bit as
// halving the sum (halving is exact), except that ends near the float range do not overflow.
float midpoint(float p_a, float p_b) { return p_a * 0.5f + p_b * 0.5f; }

// In double precision, so that a vector whose squared length passes the float range (the cross
// product of edges far apart) still gives its direction.
void normalise(double* r_v) {
  const double length = std::sqrt(r_v[0] * r_v[0] + r_v[1] * r_v[1] + r_v[2] * r_v[2]);
  // A zero or non-finite length leaves the vector unchanged, so a degenerate input does not turn
  // into NaN through the division.
  if (length > 0.0 && std::isfinite(length)) r_v[0] /= length, r_v[1] /= length, r_v[2] /= length;
}

void normalise(float* r_v) {
  double v[3] = {r_v[0], r_v[1], r_v[2]};
  normalise(v);
  for (int c = 0; c < 3; ++c) r_v[c] = float(v[c]);
}

}  // namespace

// Copies the base values into the first vertices of the full mesh and interpolates the rest from
// them, for every shared stream. This is purely linear: blended normals and tangents come out
// shorter than unit length, and callers that need unit vectors normalise afterwards.
void AdaptiveMesh::refreshSurfaces(MeshSubdivisionDescriptor& r_desc) {
  if (!r_desc.baseMesh || !r_desc.fullSubdivisionMesh) {
    logWarning("AdaptiveMesh::refreshSurfaces - !srcMesh || !dstMesh");
    return;
  }
  if (!baseInputLevel) {
    logWarning("AdaptiveMesh::refreshSurfaces - !baseInputLevel");
    return;
  }
  Mesh& full = *r_desc.fullSubdivisionMesh;
  const Mesh& base = *r_desc.baseMesh;
  std::vector<GridStream> streams = sharedStreams(
      full, base,
      {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT, MESH_ATTR_TEXCOORD0, MESH_ATTR_TEXCOORD1,
       MESH_ATTR_COLOR});
  // The smaller count bounds the block copy in both meshes, and further down it also guards reads
  // from the source by vertex index.
  uint32_t n = std::min(base.numVertices(), full.numVertices());
  // A skinned mesh is subdivided in its bind pose: the skin's arrays are the source.
  uint32_t skinClusters = 0;
  const SkinRig* skin = baseInputLevel->clusterWeights.empty() ? nullptr : MeshSubdivision::ownerSkeleton(r_desc, skinClusters);
  // The bind pose is used only if all four arrays match the base mesh's vertex count, since they
  // are read with the same indices. Otherwise the streams keep the base mesh as their source.
  if (skin && skin->vertexCount == base.numVertices() && skin->restPositions.size() == size_t(skin->vertexCount) * 3 &&
      skin->restNormals.size() == skin->restPositions.size() && skin->restTangents.size() == skin->restPositions.size() &&
      skin->restBitangents.size() == skin->restPositions.size()) {
    const std::pair<uint32_t, const std::vector<float>*> arrays[4] = {{MESH_ATTR_POSITION, &skin->restPositions},
                                                                      {MESH_ATTR_NORMAL, &skin->restNormals},
                                                                      {MESH_ATTR_TANGENT, &skin->restTangents},
                                                                      {MESH_ATTR_BITANGENT, &skin->restBitangents}};
    for (const auto& [slot, values] : arrays) {
      if (full.components(slot) != 3 || !full.attribute(slot)) continue;
      // A copy of the slot: clang before 16 refuses to capture a structured binding.
      auto at = std::find_if(streams.begin(), streams.end(),
                             [&, s = slot](const GridStream& p_s) { return p_s.full == full.attribute(s); });
      if (at != streams.end()) {
        at->source = values->data();
      } else {
        streams.push_back({full.attribute(slot), values->data(), 3});
      }
    }
  }
  // This copy must precede the loop below, because blendGrid takes its corner values from the full
  // mesh.
  for (const GridStream& s : streams) std::memcpy(s.full, s.source, size_t(n) * s.components * 4);
  for (const AdaptiveSurface& surface : surfaces) {
    if (surface.hasGrid()) {
      for (const GridStream& s : streams) blendGrid(surface, s.full, s.components);
      continue;
    }
    const uint32_t corners = cornerCount(surface);
    // A polygon without a grid gets only its centre and edge midpoints here. These are corners of
    // its sub-quads, so the polygon has to come before them in surfaces, or their grids would
    // blend old values.
    AdaptiveVertex* centre = centreVertex(surface);
    if (!centre || corners == 0) continue;
    for (const GridStream& s : streams) {
      const uint32_t c = s.components;
      float* out = s.full + size_t(centre->vertexIndex) * c;
      std::fill_n(out, c, 0.0f);
      for (uint32_t k = 0; k < corners; ++k) {
        const AdaptiveVertex* v = cornerVertex(surface, k);
        if (!v || v->vertexIndex >= n) continue;
        // Each corner adds its share directly, so a triangle's centre is the sum of three thirds.
        // The sum needs the zero fill above, as the slot still holds the previous refresh.
        for (uint32_t i = 0; i < c; ++i) out[i] += s.source[size_t(v->vertexIndex) * c + i] / float(corners);
      }
      for (uint32_t k = 0; k < corners; ++k) {
        const AdaptiveVertex* a = cornerVertex(surface, k);
        const AdaptiveVertex* b = cornerVertex(surface, (k + 1) % corners);
        const AdaptiveSurface* here = subQuadSurface(surface, k);
        const AdaptiveSurface* next = subQuadSurface(surface, (k + 1) % corners);
        if (!a || !b || !here || !next || a->vertexIndex >= n || b->vertexIndex >= n) continue;
        const int32_t e = int32_t(here->gridResolution) - 1;
        // The middle of edge k is reached from both adjacent sub-quads, and the two slots may hold
        // different vertex records, so both are written.
        for (const AdaptiveVertex* mid : {here->at(0, e), next->at(int32_t(next->gridResolution) - 1, 0)}) {
          if (!mid) continue;
          for (uint32_t i = 0; i < c; ++i) {
            s.full[size_t(mid->vertexIndex) * c + i] =
                midpoint(s.source[size_t(a->vertexIndex) * c + i], s.source[size_t(b->vertexIndex) * c + i]);
          }
        }
      }
    }
  }
}

bool AdaptiveMesh::generateNormalsTangentsRegular(MeshSubdivisionDescriptor& r_desc) {
  if (!r_desc.fullSubdivisionMesh) {
    logWarning("AdaptiveMesh::generateNormalsTangents !fullMesh");
    return false;
  }
  refreshSurfaces(r_desc);
  Mesh& full = *r_desc.fullSubdivisionMesh;
  for (uint32_t slot : {MESH_ATTR_NORMAL, MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
    float* values = full.components(slot) == 3 ? full.attribute(slot) : nullptr;
    if (!values) continue;
    // Blending shortens directions: halfway between two perpendicular unit normals the length is
    // about 0.71. Vectors of zero length stay zero.
    for (uint32_t v = 0; v < full.numVertices(); ++v) normalise(values + size_t(v) * 3);
  }
  return true;
}

// Rebuilds normals from the current vertex positions rather than from the base mesh's normals,
// then has tangents generated on the result. Positions must therefore be final before this call.
bool AdaptiveMesh::generateNormalsTangentsCatmullClark(MeshSubdivisionDescriptor& r_desc) {
  if (!r_desc.fullSubdivisionMesh) {
    logWarning("AdaptiveMesh::generateNormalsTangents !fullMesh");
    return false;
  }
  Mesh& full = *r_desc.fullSubdivisionMesh;
  // The sums are kept per fused index, so copies of a vertex on different grids or across a seam
  // collect from the same cells and end with the same normal.
  std::vector<float> sums(size_t(full.numVertices()) * 3, 0.0f);
  for (const AdaptiveSurface& s : surfaces) {
    if (!s.hasGrid() || s.gridResolution < 2) continue;
    const int32_t r = int32_t(s.gridResolution);
    for (int32_t i = 0; i + 1 < r; ++i) {
      for (int32_t j = 0; j + 1 < r; ++j) {
        const AdaptiveVertex* q[4] = {s.at(i, j), s.at(i + 1, j), s.at(i + 1, j + 1), s.at(i, j + 1)};
        if (!q[0] || !q[1] || !q[2] || !q[3]) continue;
        // The normal of a cell is the cross product of its diagonals, which also works when its
        // four corners are not in one plane. For the unit cell (0,0), (1,0), (1,1), (0,1), the
        // diagonals (-1,-1,0) and (1,-1,0) give (0,0,2).
        double ac[3], bd[3], n[3];
        for (int c = 0; c < 3; ++c) {
          ac[c] = double(q[0]->position[c]) - q[2]->position[c];
          bd[c] = double(q[1]->position[c]) - q[3]->position[c];
        }
        n[0] = ac[1] * bd[2] - ac[2] * bd[1];
        n[1] = ac[2] * bd[0] - ac[0] * bd[2];
        n[2] = ac[0] * bd[1] - ac[1] * bd[0];
        // Normalising before the sum makes every cell count equally, whatever its area. A
        // collapsed cell adds a zero vector and so has no influence.
        normalise(n);
        for (const AdaptiveVertex* v : q) {
          for (int c = 0; c < 3; ++c) sums[size_t(v->fusedIndex) * 3 + c] += float(n[c]);
        }
      }
    }
  }
  float* normals = full.attribute(MESH_ATTR_NORMAL);
  for (const AdaptiveVertex& v : vertices) {
    float* out = normals + size_t(v.vertexIndex) * 3;
    // The shared sum is copied to each vertex's own slot and normalised there, leaving sums intact
    // for other vertices with the same fused index.
    std::memcpy(out, sums.data() + size_t(v.fusedIndex) * 3, 12);
    normalise(out);
  }
  // The owner's tangent convention (the base generator without an owner).
  SmartReference<TangentGenerator> generator = createTangentGenerator(MeshSubdivision::ownerTangentMethod(r_desc));
  SmartReference<Mesh> result = generator->generate(r_desc.fullSubdivisionMesh, false);
  // When the generator returns the full mesh itself, the frames are already in place and nothing
  // is copied.
  if (result && result.get() != r_desc.fullSubdivisionMesh.get()) copyFramesByCorner(*result, full);
  return true;
}

// A generator that makes a mesh of its own (MikkTSpace welds its corners again) numbers its
// vertices apart from the full mesh, whose numbering the vertex records and the displayed mesh
// hold: its frames come back to the full mesh through the corners the two index lists share, a
// vertex taking the frame of its first corner (a vertex the generator split on a mirrored seam
// keeps one of its frames).
void AdaptiveMesh::copyFramesByCorner(const Mesh& p_generated, Mesh& r_full) {
  const uint32_t count = r_full.numVertices();
  const uint32_t corners = std::min(p_generated.numIndices(), r_full.numIndices());
  const float* tangents = p_generated.components(MESH_ATTR_TANGENT) == 3 ? p_generated.attribute(MESH_ATTR_TANGENT) : nullptr;
  const float* bitangents =
      p_generated.components(MESH_ATTR_BITANGENT) == 3 ? p_generated.attribute(MESH_ATTR_BITANGENT) : nullptr;
  float* outT = r_full.setVertexAttribute(MESH_ATTR_TANGENT, 3);
  float* outB = r_full.setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  if (!tangents || !bitangents || !outT || !outB) return;
  const uint32_t* before = r_full.indices();
  const uint32_t* after = p_generated.indices();
  std::vector<uint8_t> done(count, 0);
  // Corner i must mean the same triangle corner in both index lists. If it is vertex 7 here and 12
  // in the generated mesh, 7 takes the frame of 12, and a later corner pairing 7 with 20 is
  // ignored. A vertex that no corner uses gets no frame from this loop.
  for (uint32_t i = 0; i < corners; ++i) {
    const uint32_t v = before[i], g = after[i];
    if (v >= count || done[v] || g >= p_generated.numVertices()) continue;
    done[v] = 1;
    std::memcpy(outT + size_t(v) * 3, tangents + size_t(g) * 3, 12);
    std::memcpy(outB + size_t(v) * 3, bitangents + size_t(g) * 3, 12);
  }
}

// Goes from each moved vertex through its fused index to the polygons around it, and appends their
// surfaces to r_surfaces without clearing it. It relies on the lists built by
// setupSurfaceNeighbors; while these are empty, no surface is found.
bool AdaptiveMesh::findAffectedSurfaces(const std::vector<uint32_t>& p_vertices, std::vector<uint32_t>& r_surfaces) {
  if (!baseInputLevel) {
    logWarning("AdaptiveMesh::findAffectedSurfaces - !baseInputLevel");
    return false;
  }
  // Marking polygons first means that repeated vertices, or several vertices of one polygon, still
  // add each surface once, in ascending order.
  std::vector<uint8_t> marked(polygonCount, 0);
  for (uint32_t v : p_vertices) {
    if (v >= vertexCount) continue;
    const uint32_t fused = vertices[v].fusedIndex;
    if (fused >= vertexSurfaces.size()) continue;
    for (uint32_t s : vertexSurfaces[fused]) marked[surfaces[s].polygonIndex] = 1;
  }
  for (uint32_t i = 0; i < surfaces.size(); ++i) {
    AdaptiveSurface& s = surfaces[i];
    if (s.patchIndex >= polygonCount || !marked[s.polygonIndex]) continue;
    r_surfaces.push_back(i);
    if (s.hasGrid()) AdaptiveQuadPatch::fillGridBilinear(s);
  }
  return true;
}

// Fills r_weights with one row of numClusters floats per vertex, indexed by vertexIndex: base rows
// are copied, the others are interpolated like the positions. With no clusters the buffer is not
// touched.
bool AdaptiveMesh::interpolateClusterWeights(MeshSubdivisionDescriptor& r_desc, float* r_weights) {
  if (!r_desc.baseMesh || !r_desc.fullSubdivisionMesh) {
    logWarning("AdaptiveMesh::interpolateClusterWeights - !srcMesh || !dstMesh");
    return false;
  }
  if (!baseInputLevel) {
    logWarning("AdaptiveMesh::interpolateClusterWeights - !baseInputLevel");
    return false;
  }
  const SubDivLevel& level0 = *baseInputLevel;
  const uint32_t clusters = level0.numClusters;
  const uint32_t n = std::min(r_desc.baseMesh->numVertices(), vertexCount);
  if (clusters == 0) return true;
  std::memcpy(r_weights, level0.clusterWeights.data(), std::min<size_t>(level0.clusterWeights.size(), size_t(n) * clusters) * 4);
  auto row = [&](const AdaptiveVertex* p_v) { return r_weights + size_t(p_v->vertexIndex) * clusters; };
  for (const AdaptiveSurface& s : surfaces) {
    if (s.polygonIndex >= level0.polyClusters.size()) continue;
    // Only the clusters listed for the polygon are computed. Other columns of grid and midpoint
    // rows keep what the buffer held on entry, so the caller must supply it in a defined state.
    const std::vector<uint32_t>& list = level0.polyClusters[s.polygonIndex];
    if (s.hasGrid()) {
      const int32_t e = int32_t(s.gridResolution) - 1;
      const AdaptiveVertex* c[4] = {s.gridCorner(0), s.gridCorner(1), s.gridCorner(2), s.gridCorner(3)};
      if (!c[0] || !c[1] || !c[2] || !c[3]) continue;
      for (int32_t j = 0; j <= e; ++j) {
        for (int32_t i = 0; i <= e; ++i) {
          if ((i == 0 || i == e) && (j == 0 || j == e)) continue;
          const AdaptiveVertex* v = s.at(i, j);
          if (!v) continue;
          const float u = float(i) / float(e), t = float(j) / float(e);
          for (uint32_t cl : list) {
            // The four factors add up to 1, so if the corner rows each sum to 1 and the list
            // covers all their clusters, the new row sums to 1 as well.
            row(v)[cl] = row(c[0])[cl] * (1 - u) * (1 - t) + row(c[1])[cl] * u * (1 - t) + row(c[2])[cl] * u * t +
                         row(c[3])[cl] * (1 - u) * t;
          }
        }
      }
      continue;
    }
    const uint32_t corners = cornerCount(s);
    AdaptiveVertex* centre = centreVertex(s);
    if (!centre || corners == 0) continue;
    // Unlike the other new rows, the centre accumulates over the corners, so its whole row starts
    // from zero.
    std::fill_n(row(centre), clusters, 0.0f);
    for (uint32_t k = 0; k < corners; ++k) {
      const AdaptiveVertex* a = cornerVertex(s, k);
      const AdaptiveVertex* b = cornerVertex(s, (k + 1) % corners);
      const AdaptiveSurface* here = subQuadSurface(s, k);
      const AdaptiveSurface* next = subQuadSurface(s, (k + 1) % corners);
      if (!a || !b || !here || !next) continue;
      const int32_t e = int32_t(here->gridResolution) - 1;
      for (uint32_t cl : list) {
        row(centre)[cl] += row(a)[cl] / float(corners);
        for (const AdaptiveVertex* mid : {here->at(0, e), next->at(int32_t(next->gridResolution) - 1, 0)}) {
          if (mid) row(mid)[cl] = (row(a)[cl] + row(b)[cl]) * 0.5f;
        }
      }
    }
  }
  return true;
}

// Recomputes positions after the base vertices moved: linear placement for every surface first,
// then in Catmull-Clark mode the smoothing levels, then normals and tangents. In other modes only
// positions change here.
bool AdaptiveMesh::refreshAllSurfaces(MeshSubdivisionDescriptor& r_desc) {
  if (!r_desc.baseMesh || !r_desc.fullSubdivisionMesh) {
    logWarning("AdaptiveMesh::refreshAllSurfaces - !srcMesh || !dstMesh");
    return false;
  }
  if (!baseInputLevel) {
    logWarning("AdaptiveMesh::refreshAllSurfaces - !baseInputLevel");
    return false;
  }
  Mesh& full = *r_desc.fullSubdivisionMesh;
  const Mesh& base = *r_desc.baseMesh;
  const uint32_t n = std::min(base.numVertices(), full.numVertices());
  std::memcpy(full.attribute(MESH_ATTR_POSITION), base.attribute(MESH_ATTR_POSITION), size_t(n) * 12);
  // The smoothing reaches across grids: it needs the neighbour links and the valence lookup,
  // which only deforming owners build with the grids.
  if (r_desc.mode == SUBDIVISION_CATMULL_CLARK && vertexSurfaces.empty()) setupSurfaceNeighbors(r_desc);
  std::vector<uint32_t> work;
  for (uint32_t i = 0; i < surfaces.size(); ++i) {
    AdaptiveSurface& s = surfaces[i];
    if (s.hasGrid()) {
      // Sub-quads are refilled but not queued; the polygon they belong to enters the work list
      // instead, at the end of the other branch.
      if (s.patchIndex < polygonCount) {
        AdaptiveQuadPatch::fillGridBilinear(s);
        work.push_back(i);
      } else {
        AdaptiveQuadPatch::fillGridBilinear(s);
      }
      continue;
    }
    const uint32_t corners = cornerCount(s);
    AdaptiveVertex* centre = centreVertex(s);
    if (!centre || corners == 0) continue;
    float sum[3] = {0, 0, 0};
    for (uint32_t k = 0; k < corners; ++k) {
      const AdaptiveVertex* v = cornerVertex(s, k);
      // Corner positions are read through the fused record, so all copies of a corner contribute
      // the same point.
      for (int c = 0; c < 3; ++c) sum[c] += vertices[v->fusedIndex].position[c] / float(corners);
    }
    std::memcpy(centre->position, sum, 12);
    for (uint32_t k = 0; k < corners; ++k) {
      const AdaptiveVertex* a = cornerVertex(s, k);
      const AdaptiveVertex* b = cornerVertex(s, (k + 1) % corners);
      const AdaptiveSurface* here = subQuadSurface(s, k);
      const AdaptiveSurface* next = subQuadSurface(s, (k + 1) % corners);
      if (!a || !b || !here || !next) continue;
      const int32_t e = int32_t(here->gridResolution) - 1;
      for (AdaptiveVertex* mid : {here->at(0, e), next->at(int32_t(next->gridResolution) - 1, 0)}) {
        if (!mid) continue;
        for (int c = 0; c < 3; ++c) {
          mid->position[c] = midpoint(vertices[a->fusedIndex].position[c], vertices[b->fusedIndex].position[c]);
        }
      }
    }
    work.push_back(i);
  }
  if (r_desc.mode == SUBDIVISION_CATMULL_CLARK) {
    // Levels run in ascending order over the complete work list, and the normals wait until the
    // last one has moved the vertices.
    for (uint32_t level = 0; level < levelCount; ++level) smoothSurfacesLevel(r_desc, work, level);
    generateNormalsTangentsCatmullClark(r_desc);
  }
  return true;
}

bool AdaptiveMesh::refreshFromExternalAnimation(MeshSubdivisionDescriptor& r_desc) {
  SmartReference<Mesh> displayed(MeshSubdivision::displayedMesh(r_desc));
  return refreshFromExternalAnimation(r_desc, displayed.get());
}

bool AdaptiveMesh::refreshFromExternalAnimation(MeshSubdivisionDescriptor& r_desc, Mesh* r_displayed) {
  std::vector<uint8_t> used(vertices.size());
  // The used flags are set aside and cleared, so the refresh runs with none set. They are restored
  // in the loop below, so an early return added in between would lose them.
  for (size_t i = 0; i < vertices.size(); ++i) used[i] = vertices[i].used, vertices[i].used = 0;
  refreshAllSurfaces(r_desc);
  Mesh* full = r_desc.fullSubdivisionMesh.get();
  for (size_t i = 0; i < vertices.size(); ++i) {
    AdaptiveVertex& v = vertices[i];
    v.used = used[i];
    // Only used vertices have a place in the displayed mesh, given by reducedIndex. Without a
    // displayed mesh the loop still has to run to restore the flags.
    if (!v.used || !r_displayed || !full || v.reducedIndex >= r_displayed->numVertices()) continue;
    // Positions are one per place; the frame of each copy split at a hard edge or a texture
    // seam is its own (a fused copy's frame would turn the copies of one face to another's).
    for (uint32_t slot : {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
      const float* from = full->attribute(slot);
      float* to = r_displayed->components(slot) == 3 ? r_displayed->attribute(slot) : nullptr;
      // A vertex with vertexIndex 9, fusedIndex 4 and reducedIndex 6 fills displayed slot 6 with
      // the position of full vertex 4 and the normal and tangents of full vertex 9.
      const uint32_t source = slot == MESH_ATTR_POSITION ? v.fusedIndex : v.vertexIndex;
      if (from && to) std::memcpy(to + size_t(v.reducedIndex) * 3, from + size_t(source) * 3, 12);
    }
  }
  return true;
}

}  // namespace orvo
