// Surfaces, grids and the patch tree of the adaptive mesh.
#include "mesh/subdivision/adaptivemesh.h"

#include <algorithm>

#include "core/log.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivisionowner.h"

namespace orvo {

// Turns the refinement levels into square grids of vertex pointers with a tree of patches over
// them, and answers corner, centre and usage queries on the result. setupSurfaceGrids counts
// surfaces, patches and slots and sizes the vectors before it links them, because they refer to
// each other by raw pointer. It ties patches to surfaces before buildPatchTree hands those ties
// down, and writes the grid corners before fillSurfaceGrid adds the points between them. The
// queries read a surface with a grid directly and a polygon surface through its sub-quads.
AdaptiveMesh::~AdaptiveMesh() { clear(false, false); }

// p_keepAll turns the call into a no-op. p_keepVertices leaves the records and vertexCount, while
// the grids and patches that refer to them still go.
bool AdaptiveMesh::clear(bool p_keepVertices, bool p_keepAll) {
  if (p_keepAll) return true;
  patches.clear();
  edgeLists.clear();
  surfaces.clear();
  baseInputLevel.reset();
  reductionThresholds.clear();
  vertexSurfaces.clear();
  vertexCorners.clear();
  gridSlots.clear();
  levelInfo.clear();
  patchCount = surfaceCount = maxEntries = levelCount = gridResolution = polygonCount = 0;
  if (!p_keepVertices) {
    vertices.clear();
    vertexCount = 0;
  }
  return true;
}

void AdaptiveMesh::attachPositions(Mesh& r_fullMesh) {
  float* positions = r_fullMesh.attribute(MESH_ATTR_POSITION);
  for (AdaptiveVertex& v : vertices) v.position = positions + size_t(v.vertexIndex) * 3;
}

bool AdaptiveMesh::vertexIsUsed(const AdaptiveSurface& p_surface, int32_t p_col, int32_t p_row) const {
  const AdaptiveVertex* v = p_surface.at(p_col, p_row);
  if (!v) {
    logWarning("AdaptiveMesh::vertexIsUsed - No fused vertex at %i %i", int(p_col), int(p_row));
    logWarning("AdaptiveMesh::vertexIsUsed - No unique vertex at %i %i", int(p_col), int(p_row));
    return false;
  }
  // A mark on the fused record counts for every record fused to it, so one copy of a point is used
  // as soon as its fused vertex is.
  return v->used || vertices[v->fusedIndex].used;
}

// numEdges is filled in only for polygons of more than four corners. A triangle is counted through
// its child links: 0 to 2 are set and the fourth is missing, which gives 3.
uint32_t AdaptiveMesh::cornerCount(const AdaptiveSurface& p_surface) const {
  if (p_surface.hasGrid()) return 4;
  const AdaptiveQuadPatch* patch = p_surface.patch;
  if (patch->numEdges > 4) return patch->numEdges;
  uint32_t n = 0;
  while (n < 4 && patch->child(n)) ++n;
  return n;
}

// Meant for surfaces without a grid: below a base quad the child patches carry the quad's own
// surface, not one of their own.
AdaptiveSurface* AdaptiveMesh::subQuadSurface(const AdaptiveSurface& p_surface, uint32_t p_k) const {
  AdaptiveQuadPatch* child = p_surface.patch ? p_surface.patch->subQuad(p_k) : nullptr;
  return child ? child->surface : nullptr;
}

AdaptiveVertex* AdaptiveMesh::cornerVertex(const AdaptiveSurface& p_surface, uint32_t p_k) const {
  if (p_surface.hasGrid()) return p_surface.gridCorner(p_k);
  const AdaptiveSurface* sub = subQuadSurface(p_surface, p_k);
  if (!sub || !sub->hasGrid()) return nullptr;
  // A sub-quad's slot (0, 0) is the polygon's centre, and the opposite slot (e, e) is the
  // polygon's corner.
  const int32_t e = int32_t(sub->gridResolution) - 1;
  return sub->at(e, e);
}

AdaptiveVertex* AdaptiveMesh::centreVertex(const AdaptiveSurface& p_surface) const {
  if (p_surface.hasGrid()) {
    // A base quad's resolution is odd, so the middle slot is exact: 5 gives 2.
    const int32_t c = int32_t(p_surface.gridResolution - 1) / 2;
    return p_surface.at(c, c);
  }
  const AdaptiveSurface* sub = subQuadSurface(p_surface, 0);
  return sub && sub->hasGrid() ? sub->at(0, 0) : nullptr;
}

namespace {

struct GridFill {
  AdaptiveMesh& mesh;
  AdaptiveSurface& surface;
  const SubDivLevelList& levels;
  bool uv;

  void set(int32_t p_col, int32_t p_row, uint32_t p_vertex) {
    // Slots are stored row by row. An index beyond the vertex array leaves the slot null, a case
    // vertexIsUsed has to test for.
    if (p_vertex < mesh.vertexCount) surface.grid[size_t(p_row) * surface.gridResolution + size_t(p_col)] = &mesh.vertices[p_vertex];
  }

  // The square of size p_size at (p_x, p_y) covers quad p_quad of level p_level, whose corner m
  // sits at square corner (m + p_rotation) mod 4.
  void fill(int32_t p_x, int32_t p_y, int32_t p_size, uint32_t p_level, uint32_t p_quad, uint32_t p_rotation) {
    if (p_size < 2 || p_level >= levels.size()) return;
    const SubDivLevel& level = *levels[p_level];
    const uint32_t start = level.faceStart(p_quad), n = level.faceSize(p_quad);
    if (n != 4) return;
    const std::vector<uint32_t>& edges = uv && !level.uvEdgeDstVertices.empty() ? level.uvEdgeDstVertices : level.edgeDstVertices;
    const int32_t h = p_size / 2;
    set(p_x + h, p_y + h, level.numVertices + p_quad);
    // Side j carries the edge point of the quad edge starting at the corner at square corner j.
    const int32_t mids[4][2] = {{p_x + h, p_y}, {p_x + p_size, p_y + h}, {p_x + h, p_y + p_size}, {p_x, p_y + h}};
    for (uint32_t m = 0; m < 4; ++m) {
      // With rotation 3, quad corner 0 sits at square corner 3, so its edge point goes to side 3,
      // the left one.
      const uint32_t j = (m + p_rotation) % 4;
      set(mids[j][0], mids[j][1], edges[start + m]);
    }
    if (p_size <= 3) return;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t p = (k + p_rotation) % 4;  // the quadrant of the square corner of quad corner k
      const int32_t qx = p_x + (p == 1 || p == 2 ? h : 0), qy = p_y + (p >= 2 ? h : 0);
      // Level 0 faces differ in size, so their sub-quads are numbered by corner. Later levels hold
      // four per quad, so corner 2 of quad 5 gives 22.
      const uint32_t child = p_level == 0 ? start + k : p_quad * 4 + k;
      // A sub-quad has its corner 0 at the parent's centre and its corner 2 at the parent's
      // corner. For quadrant 1 the rotation is 3, and corner 2 lands on (2 + 3) mod 4 = 1, the
      // outer corner.
      fill(qx, qy, h, p_level + 1, child, (p + 2) % 4);
    }
  }
};

}  // namespace

// Writes only the points between the corners, so the caller must set the four corner slots, in the
// order that rotation 0 assumes. Resolution 5 starts as a square of size 4.
void AdaptiveMesh::fillSurfaceGrid(AdaptiveSurface& r_surface, const SubDivLevelList& p_levels, bool p_uv, uint32_t p_level,
                                   uint32_t p_quad) {
  GridFill fill{*this, r_surface, p_levels, p_uv};
  fill.fill(0, 0, int32_t(r_surface.gridResolution) - 1, p_level, p_quad, 0);
}

// Patches are stored by level: the base polygons, then the sub-quads of each refinement in turn.
// The base patches need their widths and surfaces beforehand, since the patches below quads take
// theirs from the parent.
void AdaptiveMesh::buildPatchTree(const SubDivLevel& p_level0, const SubDivLevelList& p_levels) {
  const uint32_t P = polygonCount;
  const uint32_t w = (gridResolution - 1) / 2 + 1;
  static const uint8_t halfBits[4] = {0, kPatchHighX, kPatchHighX | kPatchHighY, kPatchHighY};
  for (uint32_t i = 0; i < P; ++i) {
    AdaptiveQuadPatch& parent = patches[i];
    const uint32_t n = p_level0.polySize[i];
    parent.depth = 0;
    if (n != 4) parent.wireFlags |= kPatchPolygon;
    if (n > 4) {
      parent.edges = uint32_t(edgeLists.size());
      parent.numEdges = n;
      edgeLists.resize(edgeLists.size() + n, 0);
    }
    for (uint32_t k = 0; k < n; ++k) {
      // The same number that setupSurfaceGrids stores as a sub-quad surface's patchIndex, so patch
      // and surface meet.
      const uint32_t c = P + p_level0.polyStart[i] + k;
      if (c >= patchCount) {
        logWarning("Invalid subquad index %i exceeds total adaptive quads %i", int(c), int(patchCount));
        continue;
      }
      AdaptiveQuadPatch& child = patches[c];
      child.depth = 1;
      if (n == 4) {
        child.gridWidth = uint16_t(parent.gridWidth / 2);
        child.gridHeight = uint16_t(parent.gridHeight / 2);
        child.surface = parent.surface;
        child.patchFlags = halfBits[k];
      } else {
        // setupSurfaceGrids gave this patch the width of a base quad. A sub-quad's grid is half as
        // wide, 2 instead of 4 at gridResolution 5. Its surface stays its own.
        child.gridWidth = child.gridHeight = uint16_t(w - 1);
        child.patchFlags = 0;
        if (n > 4) edgeLists[parent.edges + k] = c;
      }
      if (k < 4) parent.children[k] = c;
    }
  }
  uint32_t offset = P;
  for (uint32_t l = 1; l < levelCount; ++l) {
    const uint32_t quads = p_levels[l]->numQuads;
    for (uint32_t m = 0; m < quads; ++m) {
      AdaptiveQuadPatch& parent = patches[offset + m];
      for (uint32_t k = 0; k < 4; ++k) {
        const size_t c = size_t(offset) + quads + size_t(m) * 4 + k;
        if (c >= patchCount) {
          logWarning("Invalid subquad index %i exceeds total adaptive quads %i", int(c), int(patchCount));
          continue;
        }
        AdaptiveQuadPatch& child = patches[c];
        child.depth = uint8_t(l + 1);
        child.surface = parent.surface;
        child.patchFlags = halfBits[k];
        child.gridWidth = uint16_t(parent.gridWidth / 2);
        child.gridHeight = uint16_t(parent.gridHeight / 2);
        parent.children[k] = uint32_t(c);
      }
    }
    offset += quads;
  }
}

bool AdaptiveMesh::setupSurfaceGrids(MeshSubdivisionDescriptor& r_desc, const SubDivLevelList& p_levels,
                                     const uint32_t* p_fusedMap) {
  levelCount = uint32_t(p_levels.size());
  if (levelCount == 0) {
    logWarning("AdaptiveMesh::setupSurfaceGrids - 0 levels!");
    return false;
  }
  if (!r_desc.fullSubdivisionMesh) {
    logWarning("AdaptiveMesh::setupSurfaceGrids - no mesh");
    return false;
  }
  const SubDivLevel& level0 = *p_levels[0];
  const uint32_t P = uint32_t(level0.polySize.size());
  uint32_t count = 0;
  for (uint32_t n : level0.polySize) count += n == 4 ? 1 : n + 1;
  surfaces.assign(count, AdaptiveSurface{});
  surfaceCount = count;
  polygonCount = P;
  maxEntries = level0.maxValence;

  // A polygon's sub-quad surfaces directly follow it. generateIndices steps over them by corner
  // count and relies on this.
  uint32_t at = 0;
  for (uint32_t i = 0; i < P; ++i) {
    const uint32_t n = level0.polySize[i];
    const uint32_t material = i < r_desc.polygonMaterials.size() ? r_desc.polygonMaterials[i] : 0;
    AdaptiveSurface& first = surfaces[at++];
    first.patchIndex = first.polygonIndex = i;
    first.materialBlock = material;
    first.sourceTriangle = level0.polySourceTriangle[i];
    if (n == 4) continue;
    first.adaptive = 0;
    for (uint32_t j = 0; j < n; ++j) {
      AdaptiveSurface& sub = surfaces[at++];
      sub.patchIndex = P + level0.polyStart[i] + j;
      sub.polygonIndex = i;
      sub.materialBlock = material;
      sub.sourceTriangle = level0.polySourceTriangle[i];
    }
    maxEntries = std::max(maxEntries, n);
  }

  // Per level 0 sub-quad, 5^(L-1) is an upper bound for the patches of all levels, 1 + 4 + ... +
  // 4^(L-1): with three levels 25 against 21.
  uint64_t power5 = 1;
  for (uint32_t l = 1; l < levelCount; ++l) power5 *= 5;
  patchCount = uint32_t(P + uint64_t(level0.numSubQuads) * power5);
  uint32_t u = 2;
  for (uint32_t l = 0; l < levelCount; ++l) u = 2 * u - 1;
  gridResolution = u;
  const uint32_t w = (u - 1) / 2 + 1;
  size_t slots = 0;
  for (const AdaptiveSurface& s : surfaces) {
    if (s.adaptive) slots += s.patchIndex < P ? size_t(u) * u : size_t(w) * w;
  }
  gridSlots.assign(slots, nullptr);

  Mesh& full = *r_desc.fullSubdivisionMesh;
  vertexCount = full.numVertices();
  vertices.assign(vertexCount, AdaptiveVertex{});
  for (uint32_t i = 0; i < vertexCount; ++i) {
    AdaptiveVertex& v = vertices[i];
    v.vertexIndex = i;
    v.fusedIndex = p_fusedMap ? p_fusedMap[i] : i;
    if (!p_fusedMap) v.reducedIndex = i;
  }
  attachPositions(full);
  // Emptied first so that resize builds fresh patches, with no child links from an earlier run.
  patches.clear();
  patches.resize(patchCount);
  edgeLists.clear();

  for (AdaptiveSurface& s : surfaces) {
    s.patch = &patches[s.patchIndex];
    if (s.adaptive) s.gridResolution = s.patchIndex < P ? u : w;
    s.patch->gridWidth = s.patch->gridHeight = uint16_t(u - 1);
    s.patch->gridX = s.patch->gridY = 0;
    s.patch->surface = &s;
    s.mesh = this;
  }
  buildPatchTree(level0, p_levels);

  const bool uv = r_desc.separateUVTopology;
  size_t slot = 0;
  for (AdaptiveSurface& s : surfaces) {
    const bool subQuad = s.patchIndex >= P;
    const uint32_t* table = nullptr;
    if (subQuad) {
      const uint32_t q = s.patchIndex - P;
      // Level 1's quads are level 0's sub-quads in the same order, so either table takes the
      // number q.
      if (levelCount > 1) {
        const SubDivLevel& l1 = *p_levels[1];
        table = (uv && l1.uvQuads ? l1.uvQuads : l1.quads) + size_t(q) * 4;
      } else {
        table = (uv && !level0.uvSubQuads.empty() ? level0.uvSubQuads : level0.subQuads).data() + size_t(q) * 4;
      }
    } else {
      table = (uv && !level0.polyUVCorners.empty() ? level0.polyUVCorners : level0.polyCorners).data() +
              level0.polyStart[s.patchIndex];
    }
    // Polygon surfaces own no slots, and the corner loop below reads four entries, more than a
    // triangle has in its table.
    if (!s.adaptive) continue;
    for (int k = 0; k < 4; ++k) s.patch->corners[k] = table[k] < vertexCount ? table[k] : AdaptiveQuadPatch::kNone;
    s.grid = gridSlots.data() + slot;
    slot += size_t(s.gridResolution) * s.gridResolution;
    const int32_t e = int32_t(s.gridResolution) - 1;
    const int32_t cols[4] = {0, e, e, 0}, rows[4] = {0, 0, e, e};
    for (int k = 0; k < 4; ++k) s.grid[size_t(rows[k]) * s.gridResolution + size_t(cols[k])] = s.patch->corner(k);
    // A sub-quad is itself the result of level 0, so its filling starts at level 1. With one level
    // its 2 x 2 grid is corners only.
    if (subQuad) {
      if (levelCount > 1) fillSurfaceGrid(s, p_levels, uv, 1, s.patchIndex - P);
    } else {
      fillSurfaceGrid(s, p_levels, uv, 0, s.patchIndex);
    }
  }
  // Vertex caches and blend shapes move the base mesh every frame: their grids are smoothed
  // again, across grid borders.
  if (MeshSubdivision::ownerHasDeformer(r_desc, SUBDIVISION_VERTEX_CACHE_DEFORMER) ||
      MeshSubdivision::ownerHasDeformer(r_desc, SUBDIVISION_BLEND_SHAPE_DEFORMER))
    setupSurfaceNeighbors(r_desc);
  return true;
}

}  // namespace orvo
