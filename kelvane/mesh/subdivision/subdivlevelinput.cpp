// Level 0 from a triangle mesh, and the valence, neighbour, corner and seam tables of a level.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/systemmemory.h"
#include "mesh/subdivision/fusedmanifoldsolver.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"
#include "mesh/subdivision/wireframesubdivision.h"

namespace orvo {

namespace {

// The mesh's stream in a slot when it has exactly the expected component count.
const float* stream(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_components) {
  // A stream with another component count is answered as null, so callers handle a four-component
  // texture coordinate exactly like a missing one.
  return p_mesh.components(p_slot) == p_components ? p_mesh.attribute(p_slot) : nullptr;
}

const float* colourStream(const Mesh& p_mesh, uint32_t& r_components) {
  // Any other component count sets r_components to 0 and answers null, so the count and the
  // pointer agree that there are no colours.
  uint32_t components = p_mesh.components(MESH_ATTR_COLOR);
  r_components = (components == 3 || components == 4) ? components : 0;
  return r_components ? p_mesh.attribute(MESH_ATTR_COLOR) : nullptr;
}

bool sameTexcoord(const float* p_texcoords, uint32_t p_a, uint32_t p_b) {
  // Without a stream every pair counts as equal, so the texture topology then falls together with
  // the position topology. Otherwise the comparison is exact, with no tolerance.
  if (!p_texcoords) return true;
  return p_texcoords[size_t(p_a) * 2] == p_texcoords[size_t(p_b) * 2] &&
         p_texcoords[size_t(p_a) * 2 + 1] == p_texcoords[size_t(p_b) * 2 + 1];
}

// Per vertex the directed edges leaving it, {end vertex, polygon} in the order they were
// appended. A vertex's row holds as many slots as corners of the polygons start at it (each
// corner starts one edge), and the rows are stored back to back: rows as wide as the largest
// valence would make a fan of many triangles around one vertex cost the square of its size.
struct HalfEdgeRegistry {
  std::vector<uint32_t> start;  // vertex count + 1 prefix sums of the row widths
  std::vector<uint32_t> count;
  std::vector<uint32_t> entries;  // 2 words per slot

  // Sizes the rows for one corner array, and the same array must then be registered. Triangles
  // (0,1,2) and (2,1,3) start 1, 2, 2 and 1 edges at vertices 0 to 3, which gives start = 0, 1, 3,
  // 5, 6 and 12 words of entries.
  void reset(const SubDivLevel& p_level, const uint32_t* p_corners) {
    const uint32_t vertices = p_level.numVertices;
    start.assign(size_t(vertices) + 1, 0);
    for (uint32_t p = 0; p < p_level.polySize.size(); ++p) {
      const uint32_t first = p_level.polyStart[p], size = p_level.polySize[p];
      for (uint32_t i = 0; i < size; ++i) {
        const uint32_t a = p_corners[first + i];
        // Counting one place to the right lets the running sum below turn the widths into row
        // starts in place, with the total in the last element.
        if (a < vertices) ++start[size_t(a) + 1];
      }
    }
    for (uint32_t v = 0; v < vertices; ++v) start[size_t(v) + 1] += start[v];
    count.assign(vertices, 0);
    entries.assign(size_t(start[vertices]) * 2, 0);
  }
  uint32_t width(uint32_t p_vertex) const { return start[size_t(p_vertex) + 1] - start[p_vertex]; }
  const uint32_t* row(uint32_t p_vertex) const { return entries.data() + size_t(start[p_vertex]) * 2; }
  void append(uint32_t p_vertex, uint32_t p_end, uint32_t p_polygon) {
    // A full row drops the edge silently. Rows sized from the corner array being registered have
    // one slot per corner, so they cannot fill up early.
    if (count[p_vertex] >= width(p_vertex)) return;
    uint32_t* slot = entries.data() + (size_t(start[p_vertex]) + count[p_vertex]++) * 2;
    slot[0] = p_end, slot[1] = p_polygon;
  }
  // The polygon + 1 of the first edge from p_vertex to p_end, 0 when there is none.
  uint32_t find(uint32_t p_vertex, uint32_t p_end) const {
    // Scans the filled part of the row in order of appending, so among equal edges the earliest
    // registered polygon is answered. The added 1 keeps 0 free to mean a border.
    const uint32_t* slot = row(p_vertex);
    for (uint32_t i = 0; i < count[p_vertex]; ++i) {
      if (slot[i * 2] == p_end) return slot[i * 2 + 1] + 1;
    }
    return 0;
  }
};

// Enters the edges of every polygon in polygon order. With r_duplicates it also collects edges
// that several polygons run through in the same direction; neighbours of consistent winding use a
// shared edge in opposite directions and do not match here.
void registerPolygons(const SubDivLevel& p_level, const uint32_t* p_corners, HalfEdgeRegistry& r_registry,
                      std::vector<DuplicateEdge>* r_duplicates) {
  for (uint32_t p = 0; p < p_level.polySize.size(); ++p) {
    const uint32_t start = p_level.polyStart[p], size = p_level.polySize[p];
    for (uint32_t i = 0; i < size; ++i) {
      uint32_t a = p_corners[start + i], b = p_corners[start + (i + 1) % size];
      if (r_duplicates) {
        // The row is searched before the edge is appended, otherwise each edge would match itself.
        const uint32_t* slot = r_registry.row(a);
        uint32_t matches = 0, earlier = 0;
        for (uint32_t s = 0; s < r_registry.count[a]; ++s) {
          if (slot[s * 2] != b) continue;
          r_duplicates->push_back({a, b, p});
          earlier = slot[s * 2 + 1];
          ++matches;
        }
        // On the first repetition the polygon that registered the edge earlier is listed too. If
        // polygons 3, 5 and 8 all use a to b, polygon 5 adds entries for 5 and then 3; polygon 8
        // finds two matches, so 3 is not added again.
        if (matches == 1) r_duplicates->push_back({a, b, earlier});
      }
      r_registry.append(a, b, p);
    }
  }
}

// Neighbours across every corner edge, the half-edge counts and, with p_mark, the corners of
// polygons whose two edges at the corner are both borders.
void findNeighbours(const SubDivLevel& p_level, const uint32_t* p_corners, const HalfEdgeRegistry& p_registry,
                    bool p_mark, std::vector<uint32_t>& r_neighbours, uint32_t& r_inner, uint32_t& r_border,
                    std::vector<float>& r_weights, std::vector<uint32_t>& r_cornerList) {
  // The position and texture corner arrays have equal length, so this size serves both. The two
  // half-edge counters are only added to, so the caller must zero them first.
  r_neighbours.assign(p_level.polyCorners.size(), 0);
  for (uint32_t p = 0; p < p_level.polySize.size(); ++p) {
    const uint32_t start = p_level.polyStart[p], size = p_level.polySize[p];
    bool border = false;
    for (uint32_t i = 0; i < size; ++i) {
      uint32_t a = p_corners[start + i], b = p_corners[start + (i + 1) % size];
      // The face across an edge runs through it backwards, hence the search from b to a.
      r_neighbours[start + i] = p_registry.find(b, a);
      if (r_neighbours[start + i]) {
        ++r_inner;
      } else {
        ++r_border;
        border = true;
      }
    }
    // A polygon with no border edge cannot have a corner between two of them, so the second pass
    // is skipped.
    if (!p_mark || !border) continue;
    for (uint32_t i = 0; i < size; ++i) {
      // Slot i holds the edge leaving corner i, and the slot before it the edge arriving there.
      // For corner 0 of a quad that is (0 + 3) % 4 = 3. A triangle standing alone gets all three
      // corners marked.
      if (r_neighbours[start + i] == 0 && r_neighbours[start + (i + size - 1) % size] == 0) {
        r_weights[p_corners[start + i]] = 1.0f;
        // The list may name a vertex more than once: two triangles that touch only at one vertex
        // each add it.
        r_cornerList.push_back(p_corners[start + i]);
      }
    }
  }
}

// Keeps the level-0 polygons listed in p_order, in that order.
void keepPolygons(SubDivLevel& r_level, const std::vector<uint32_t>& p_order) {
  std::vector<uint32_t> start, size, source, corners, uvCorners, meshCorners;
  const bool uv = !r_level.polyUVCorners.empty();
  for (uint32_t p : p_order) {
    const uint32_t from = r_level.polyStart[p], n = r_level.polySize[p];
    // Taken before the corners are inserted, so it is the polygon's first corner in the packed
    // arrays. Sizes 3 and 4 kept in the order 1, 0 give starts 0 and 4.
    start.push_back(uint32_t(corners.size()));
    size.push_back(n);
    source.push_back(r_level.polySourceTriangle[p]);
    corners.insert(corners.end(), r_level.polyCorners.begin() + from, r_level.polyCorners.begin() + from + n);
    if (uv) uvCorners.insert(uvCorners.end(), r_level.polyUVCorners.begin() + from, r_level.polyUVCorners.begin() + from + n);
    meshCorners.insert(meshCorners.end(), r_level.polyMeshCorners.begin() + from,
                       r_level.polyMeshCorners.begin() + from + n);
  }
  r_level.polyStart.swap(start);
  r_level.polySize.swap(size);
  r_level.polySourceTriangle.swap(source);
  r_level.polyCorners.swap(corners);
  r_level.polyUVCorners.swap(uvCorners);
  r_level.polyMeshCorners.swap(meshCorners);
}

}  // namespace

// Fills level 0 from the mesh. The record keeps raw pointers into the mesh's streams, so something
// other than p_mesh must keep the mesh alive while the level is in use. r_polygonMaterials
// receives the sub-mesh index of each kept polygon, in the final polygon order.
bool SubDivLevel::setupInput(MeshSubdivisionDescriptor& r_desc, SmartReference<Mesh> p_mesh,
                             std::vector<uint32_t>& r_polygonMaterials) {
  // A repeated call leaves r_polygonMaterials untouched.
  if (isSetUp) return true;  // the reference to the mesh is released on return
  if (r_desc.baseSubMeshRanges.empty()) {
    logWarning("SubDivLevel::setupInput - no submeshes?");
    return false;
  }
  if (!p_mesh || !stream(*p_mesh, MESH_ATTR_POSITION, 3) || p_mesh->numVertices() == 0) {
    logWarning("SubDivLevel::setupInput - mesh has no positions");
    return false;
  }
  Mesh& mesh = *p_mesh;
  level = 0;
  positions = mesh.attribute(MESH_ATTR_POSITION);
  numVertices = mesh.numVertices();
  // Zeroed ahead of extractPolygons, which may already set weights to 1.0 at hard edges; clearing
  // later would lose them.
  cornerWeights.assign(numVertices, 0.0f);
  // The texture coordinates have to be in place before extractPolygons, which compares them to
  // build the texture topology.
  if (r_desc.separateUVTopology) {
    texcoords0 = stream(mesh, MESH_ATTR_TEXCOORD0, 2);
    texcoords1 = stream(mesh, MESH_ATTR_TEXCOORD1, 2);
    extraStream = colourStream(mesh, extraComponents);
    uvCornerWeights.assign(numVertices, 0.0f);
  }
  const size_t materials = r_desc.subMeshRanges.size();
  materialFirstPoly.assign(materials, 0);
  materialPolyCount.assign(materials, 0);
  materialFirstSubQuad.assign(materials, 0);
  materialSubQuadCount.assign(materials, 0);

  std::vector<PolyGroup> groups;
  if (!extractPolygons(r_desc, mesh, groups)) return false;
  if (groups.empty()) {
    logWarning("SubDivLevel::setupInput - no polygons left to subdivide (every triangle is degenerate)");
    return false;
  }

  // Sub-mesh of every polygon: the first whose index range holds the polygon's first triangle,
  // whatever order, gaps or empty ranges a plugin gave the sub-meshes. A polygon in no range is
  // drawn by no sub-mesh and is left out. The rest are ordered by sub-mesh, each keeping its
  // mesh order, so that a sub-mesh's polygons, sub-quads and output triangles form one block.
  const uint32_t rangeCount = uint32_t(std::min(materials, r_desc.baseSubMeshRanges.size()));
  const uint32_t none = ~0u;
  std::vector<uint32_t> owner(groups.size(), none);
  for (size_t p = 0; p < groups.size(); ++p) {
    for (uint32_t m = 0; m < rangeCount; ++m) {
      const SubMeshRange& range = r_desc.baseSubMeshRanges[m];
      // Only the first triangle decides. A group starting at index 12 belongs to the range 12 to
      // 29 even if its later triangles reach past it. The 64-bit sum keeps a range ending near the
      // 32-bit limit from wrapping to a small number.
      if (groups[p].indexStart >= range.indexStart &&
          groups[p].indexStart < uint64_t(range.indexStart) + range.indexCount) {
        owner[p] = m;
        break;
      }
    }
  }
  std::vector<uint32_t> order;
  for (uint32_t p = 0; p < uint32_t(groups.size()); ++p) {
    if (owner[p] != none) order.push_back(p);
  }
  if (order.empty()) {
    logWarning("SubDivLevel::setupInput - no polygon lies in a sub-mesh's index range");
    return false;
  }
  // Stability keeps the mesh order inside a sub-mesh: owners 1, 0, 1, 0 give the order 1, 3, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return owner[a] < owner[b]; });
  keepPolygons(*this, order);
  const uint32_t polygons = uint32_t(order.size());
  r_polygonMaterials.assign(polygons, 0);
  for (uint32_t p = 0; p < polygons; ++p) {
    // The owner array still uses the polygon numbers from before keepPolygons, so the new number p
    // is translated through order.
    r_polygonMaterials[p] = owner[order[p]];
    ++materialPolyCount[owner[order[p]]];
  }
  // Running sum of the counts: 2, 0 and 3 polygons give first polygons 0, 2 and 2, so an empty
  // sub-mesh shares its start with the next one.
  for (size_t m = 1; m < materials; ++m) materialFirstPoly[m] = materialFirstPoly[m - 1] + materialPolyCount[m - 1];

  sharpenCorners = r_desc.sharpenCorners ? 1 : 0;
  markUVCorners = 1;
  if (!generateValenceInfo(r_desc)) logWarning("SubDivLevel::generateValenceInfo - !");
  // The order of these steps matters: the edge search uses the largest valence in its memory
  // estimate, and the seam search reads both the texture valence lists and the texture neighbours.
  if (!findEdgeNeighborsAndCorners(r_desc)) return false;
  if (r_desc.separateUVTopology && !findUVSeamEnds()) return false;
  if (!assignSharedDstVerticesPolys(r_desc)) return false;
  if (!generatePolygonSubQuads(r_desc, mesh.isDynamic())) return false;
  isSetUp = 1;
  return true;
}

// Turns the triangles into polygons in triangle order and appends one entry to r_groups for each,
// so groups and polygons share their numbering until setupInput reorders the polygons. In PN
// triangle mode no groups are used and every triangle stands alone.
bool SubDivLevel::extractPolygons(const MeshSubdivisionDescriptor& p_desc, Mesh& r_mesh, std::vector<PolyGroup>& r_groups) {
  const bool pnMode = p_desc.mode == SUBDIVISION_PN_TRIANGLES;
  if (r_mesh.polyGroups.empty() && !pnMode) {
    // The groups are stored in the mesh itself, so a later call finds them there. The mesh gets a
    // new id only if this added groups.
    WireframeSubdivision::extractPolysFromMesh(r_mesh);
    if (!r_mesh.polyGroups.empty()) r_mesh.newUniqueId();
  }
  std::vector<PolyGroup> sorted;
  // A copy is sorted, which leaves the group order in the mesh as it was. The walk below depends
  // on ascending start indices.
  if (!pnMode) sorted = r_mesh.polyGroups;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const PolyGroup& a, const PolyGroup& b) { return a.indexStart < b.indexStart; });

  const uint32_t vertexCount = r_mesh.numVertices();
  std::vector<uint32_t> fused(vertexCount);
  WireframeSubdivision::getFusedVertices(positions, vertexCount, fused.data());
  const float* normals = stream(r_mesh, MESH_ATTR_NORMAL, 3);
  if (p_desc.keepHardEdges && normals) {
    uint32_t examined = 0, unfused = 0;
    for (uint32_t v = 0; v < vertexCount; ++v) {
      // fused[v] is the vertex that stands for v; a vertex that stands for itself has nothing to
      // be split from.
      uint32_t h = fused[v];
      if (h == v) continue;
      ++examined;
      const float* a = normals + size_t(v) * 3;
      const float* b = normals + size_t(h) * 3;
      // Any dot product below 1.0 splits, so unit normals at 0.999 already count as a hard edge.
      // The split vertex stands for itself from here on, and edges through it no longer join those
      // of h.
      if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < 1.0f) {
        fused[v] = v;
        ++unfused;
        if (p_desc.cornerHardEdges) cornerWeights[v] = cornerWeights[h] = 1.0f;
      }
    }
    logInfo("Unfused %i of %i indices", int(unfused), int(examined));
  }

  const uint32_t* indices = r_mesh.indices();
  const uint32_t triangleCount = r_mesh.numTriangles();
  // Every index is checked here because the lines below use the indices as subscripts into fused
  // without further tests.
  for (uint32_t i = 0; i < triangleCount * 3; ++i) {
    if (indices[i] >= vertexCount) {
      logWarning("SubDivLevel::setupInput - index %i of %i exceeds the vertex count %i", int(i), int(triangleCount * 3),
                 int(vertexCount));
      return false;
    }
  }
  std::vector<uint32_t> fusedIndices(size_t(triangleCount) * 3);
  for (size_t i = 0; i < fusedIndices.size(); ++i) fusedIndices[i] = fused[indices[i]];

  // Adds one polygon to all parallel arrays. The texture corners start as the mesh's own vertices
  // and are mapped to the texture topology once all polygons are known.
  auto appendPolygon = [&](const uint32_t* p_fused, const uint32_t* p_own, uint32_t p_size, uint32_t p_triangle,
                           PolyGroup p_group) {
    polyStart.push_back(uint32_t(polyCorners.size()));
    polySize.push_back(p_size);
    polySourceTriangle.push_back(p_triangle);
    polyCorners.insert(polyCorners.end(), p_fused, p_fused + p_size);
    polyUVCorners.insert(polyUVCorners.end(), p_own, p_own + p_size);
    polyMeshCorners.insert(polyMeshCorners.end(), p_own, p_own + p_size);
    r_groups.push_back(p_group);
  };
  std::vector<uint32_t> fusedLoop, ownLoop;
  size_t cursor = 0;
  uint32_t loneUntil = 0;  // triangles of a group that was passed over are taken alone
  for (uint32_t t = 0; t < triangleCount;) {
    while (cursor < sorted.size() && sorted[cursor].indexStart < t * 3) ++cursor;
    // Triangles and sorted groups are walked in step. A group starting at index 12 matches t = 4;
    // with two triangles, t moves on to 6, and any group starting below index 18 is then skipped.
    if (t >= loneUntil && cursor < sorted.size() && sorted[cursor].indexStart == t * 3) {
      const PolyGroup group = sorted[cursor++];
      const uint32_t count = group.triangleCount;
      bool taken = false;
      // Rejects empty groups and groups running past the last triangle; the 64-bit sum prevents a
      // huge count from wrapping.
      if (count >= 1 && uint64_t(t) + count <= triangleCount) {
        fusedLoop.assign(size_t(count) + 2, 0);
        ownLoop.assign(size_t(count) + 2, 0);
        uint32_t fusedLength =
            WireframeSubdivision::getPolygonIndices(positions, fusedLoop.data(), fusedIndices.data(), t, count, false);
        uint32_t ownLength = WireframeSubdivision::getPolygonIndices(positions, ownLoop.data(), indices, t, count, false);
        // A polygon of n triangles without inner vertices has n + 2 corners, so two triangles must
        // give four. Both loops must have that length, since fusing can merge corners that are
        // distinct in the mesh, and the corner arrays have to stay parallel.
        taken = fusedLength == count + 2 && ownLength == count + 2;
        for (uint32_t i = 0; taken && i < fusedLength; ++i) {
          // Two equal corners in a row would be an edge from a vertex to itself.
          taken = fusedLoop[i] != fusedLoop[(i + 1) % fusedLength];
        }
        if (taken) {
          appendPolygon(fusedLoop.data(), ownLoop.data(), fusedLength, t, group);
          t += count;
          continue;
        }
      }
      // A rejected group of three triangles at t = 4 sets this to 7, so triangles 4, 5 and 6 go in
      // singly, even if another group starts among them. The minimum of 1 covers a group with a
      // count of zero.
      loneUntil = t + std::max<uint32_t>(count, 1);
    }
    const uint32_t* f = fusedIndices.data() + size_t(t) * 3;
    // A triangle whose fused corners coincide has no area and is left out, which is why there can
    // be fewer polygons than triangles.
    if (f[0] != f[1] && f[1] != f[2] && f[0] != f[2]) appendPolygon(f, indices + size_t(t) * 3, 3, t, {t * 3, 1});
    ++t;
  }

  if (p_desc.separateUVTopology) {
    // Vertices fused by position keep apart where their first texture coordinates differ: each
    // maps to the first vertex of its position group with the same texture coordinate.
    std::vector<uint32_t> uvMap(vertexCount);
    // Buckets the vertices by the vertex they are fused into. With fused = 0, 0, 2, 0 groupStart
    // becomes 0, 3, 3, 4, 4 and members 0, 1, 3, 2.
    std::vector<uint32_t> groupStart(vertexCount + 1, 0), members(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) ++groupStart[fused[v] + 1];
    for (uint32_t v = 0; v < vertexCount; ++v) groupStart[v + 1] += groupStart[v];
    // A separate write position per group, so that groupStart still holds the group limits for the
    // search below.
    std::vector<uint32_t> fill(groupStart.begin(), groupStart.end() - 1);
    for (uint32_t v = 0; v < vertexCount; ++v) members[fill[fused[v]]++] = v;
    for (uint32_t v = 0; v < vertexCount; ++v) {
      uint32_t h = fused[v];
      uvMap[v] = v;
      if (h == v) continue;
      if (sameTexcoord(texcoords0, v, h)) {
        uvMap[v] = h;
        continue;
      }
      // Members are in ascending order, so the search can stop at v, and the first match is the
      // same for all vertices sharing that coordinate. If 0, 1 and 3 are fused and only 1 and 3
      // agree in texture coordinate, 1 keeps itself and 3 maps to 1.
      for (uint32_t k = groupStart[h]; k < groupStart[h + 1] && members[k] < v; ++k) {
        if (sameTexcoord(texcoords0, members[k], v)) {
          uvMap[v] = members[k];
          break;
        }
      }
    }
    for (uint32_t& corner : polyUVCorners) corner = uvMap[corner];
  }
  return true;
}

bool SubDivLevel::generateValenceInfo(const MeshSubdivisionDescriptor& p_desc) {
  maxValence = maxUVValence = 0;
  return p_desc.separateUVTopology ? generateVertexAndUVsValenceInfo() : generateVertexValenceInfo();
}

// The lists are stored back to back, each as long as its vertex's valence: a fixed stride of the
// largest valence would make a fan of many triangles around one vertex cost the square of its
// size. The manifold solver, which gives a split-off vertex the polygons of the vertex it came
// from in place, has the position lists rebuilt with that stride first (findEdgeNeighborsAndCorners).
bool SubDivLevel::generateVertexValenceInfo() { return buildValenceTables(false, false); }

bool SubDivLevel::generateVertexAndUVsValenceInfo() {
  if (!buildValenceTables(false, false)) return false;
  // At level 0 missing texture corners are an error only if there are position corners; a level
  // without polygons passes.
  if (level == 0 ? polyUVCorners.empty() && !polyCorners.empty() : uvQuads == nullptr) {
    logWarning("SubDivLevel::generateVertexAndUVsValenceInfo - error setting entries in buffer");
    return false;
  }
  return buildValenceTables(true, false);
}

// Works in two passes: the first counts the faces at each vertex, the second writes each face and
// the corner at which it meets the vertex. With p_fixedStride every vertex gets room for the
// largest valence instead of its own.
bool SubDivLevel::buildValenceTables(bool p_uv, bool p_fixedStride) {
  const uint32_t* corners = p_uv ? uvCornerVertexArray() : cornerVertexArray();
  std::vector<uint32_t>& count = p_uv ? uvValence : valence;
  std::vector<uint32_t>& start = p_uv ? uvVertexFaceStart : vertexFaceStart;
  std::vector<uint32_t>& faces = p_uv ? uvVertexFaces : vertexFaces;
  uint32_t& maximum = p_uv ? maxUVValence : maxValence;
  const uint32_t faceTotal = faceCount();
  count.assign(numVertices, 0);
  maximum = 0;
  for (uint32_t f = 0; f < faceTotal; ++f) {
    for (uint32_t i = 0, s = faceStart(f); i < faceSize(f); ++i) {
      uint32_t v = corners[s + i];
      if (v >= numVertices) {
        logWarning("SubDivLevel::generateValenceInfo - corner vertex %i exceeds %i", int(v), int(numVertices));
        return false;
      }
      maximum = std::max(maximum, ++count[v]);
    }
  }
  start.assign(numVertices, 0);
  uint64_t total = 0;
  for (uint32_t v = 0; v < numVertices; ++v) {
    start[v] = uint32_t(total);
    // Valences 3, 1 and 2 give starts 0, 3 and 4 with a total of 6; with the fixed stride of 3
    // they give 0, 3 and 6 with a total of 9.
    total += p_fixedStride ? maximum : count[v];
  }
  // Starts are stored in 32 bits but summed in 64, so an overflow is caught here before any start
  // is used or memory allocated.
  if (total > 0xffffffffull) {
    logWarning("SubDivLevel::generateVertexAndUVsValenceInfo - error setting entries in buffer");
    return false;
  }
  faces.assign(total, 0);
  // Level 0 polygons can have any number of corners and need full words; a quad's corner is 0 to 3
  // and fits a byte.
  if (level == 0) {
    (p_uv ? uvVertexFaceCorners : vertexFaceCorners).assign(total, 0);
  } else {
    (p_uv ? uvVertexFaceCornerBytes : vertexFaceCornerBytes).assign(total, 0);
  }
  // The counts are reused as write positions and grow back to the same valences during the second
  // pass.
  std::fill(count.begin(), count.end(), 0);
  for (uint32_t f = 0; f < faceTotal; ++f) {
    for (uint32_t i = 0, s = faceStart(f); i < faceSize(f); ++i) {
      uint32_t v = corners[s + i];
      uint32_t entry = start[v] + count[v]++;
      faces[entry] = f;
      if (level == 0) {
        (p_uv ? uvVertexFaceCorners : vertexFaceCorners)[entry] = i;
      } else {
        (p_uv ? uvVertexFaceCornerBytes : vertexFaceCornerBytes)[entry] = uint8_t(i);
      }
    }
  }
  return true;
}

// Registers all directed edges, lets the manifold solver separate edges used more than once, then
// looks up the neighbours. Both weight arrays keep the values they already have, and corners are
// only added to them.
bool SubDivLevel::findEdgeNeighborsAndCorners(const MeshSubdivisionDescriptor& p_desc) {
  if (level != 0) {
    logWarning("SubDivLevel::findEdgeNeighborsAndCorners not used for levels > 0");
    return false;
  }
  cornerVertices.clear();
  uvCornerVertices.clear();
  numInnerHalfEdges = numBorderHalfEdges = numUVInnerHalfEdges = numUVBorderHalfEdges = 0;
  numCorners = numUVCorners = 0;
  // One corner per polygon edge, so this is also the number of half-edges, inner and border
  // together.
  for (uint32_t size : polySize) numCorners += size;
  HalfEdgeRegistry registry;
  registry.reset(*this, polyCorners.data());
  duplicateEdges.clear();
  registerPolygons(*this, polyCorners.data(), registry, &duplicateEdges);
  const bool uv = p_desc.separateUVTopology && !polyUVCorners.empty();
  HalfEdgeRegistry uvRegistry;
  if (uv) {
    uvRegistry.reset(*this, polyUVCorners.data());
    registerPolygons(*this, polyUVCorners.data(), uvRegistry, nullptr);
    numUVCorners = numCorners;
  }
  if (!duplicateEdges.empty()) {
    // The solver's lists have the stride of the largest valence: a vertex of high valence in a
    // large mesh can make them larger than the memory there is, which would end the process.
    const uint64_t needed = uint64_t(numVertices) * maxValence * 2 * sizeof(uint32_t);
    // Each slot takes two words, the face and its corner. One million vertices with a largest
    // valence of 1000 need 8,000,000,000 bytes, logged as 7629 MB.
    const uint64_t available = availableProcessMemory();
    if (needed > available) {
      logWarning("SubDivLevel::findEdgeNeighborsAndCorners - not enough memory for the edges used by more than one polygon: "
                 "%llu MB needed, %llu MB available",
                 static_cast<unsigned long long>(needed >> 20), static_cast<unsigned long long>(available >> 20));
      return false;
    }
    if (!buildValenceTables(false, true)) return false;
    FusedManifoldSolver::reAssignCoplanarVertices(*this);
    // The registry was filled from the corners as they were before the solver ran, so it is
    // rebuilt from the current ones. Duplicates are not collected a second time.
    duplicateEdges.clear();
    registry.reset(*this, polyCorners.data());
    registerPolygons(*this, polyCorners.data(), registry, nullptr);
  }
  findNeighbours(*this, polyCorners.data(), registry, sharpenCorners != 0, ownEdgeNeighbours, numInnerHalfEdges,
                 numBorderHalfEdges, cornerWeights, cornerVertices);
  // Points into this record's own vector, so it has to be set again whenever that vector is
  // reassigned.
  edgeNeighbours = ownEdgeNeighbours.data();
  if (uv) {
    findNeighbours(*this, polyUVCorners.data(), uvRegistry, markUVCorners != 0, ownUVEdgeNeighbours,
                   numUVInnerHalfEdges, numUVBorderHalfEdges, uvCornerWeights, uvCornerVertices);
    uvEdgeNeighbours = ownUVEdgeNeighbours.data();
  }
  return true;
}

// Looks for texture vertices at which two faces each have one border and one inner edge, with both
// border edges leading to the same position. There the two sides of a cut meet, as they do where a
// seam stops inside the surface.
bool SubDivLevel::findUVSeamEnds() {
  uvSeamVertices.clear();
  const uint32_t* uvCorners = uvCornerVertexArray();
  const uint32_t* corners = cornerVertexArray();
  // Without texture tables there are no seams to find, which counts as success with an empty list.
  if (!uvCorners || !uvEdgeNeighbours || uvValence.size() < numVertices) return true;
  for (uint32_t u = 0; u < numVertices; ++u) {
    UVSeamVertex record;
    uint32_t hits = 0;
    for (uint32_t e = uvVertexFaceStart[u], end = e + uvValence[u]; e < end; ++e) {
      const uint32_t f = uvVertexFaces[e];
      const uint32_t corner = level == 0 ? uvVertexFaceCorners[e] : uvVertexFaceCornerBytes[e];
      const uint32_t s = faceStart(f), n = faceSize(f);
      // The edge arriving at a corner is stored at the corner before it. In a triangle starting at
      // 6, corner 0 has its leaving edge at 6 and its arriving edge at 8.
      const uint32_t leaving = s + corner, arriving = s + (corner + n - 1) % n;
      const bool leavingBorder = uvEdgeNeighbours[leaving] == 0, arrivingBorder = uvEdgeNeighbours[arriving] == 0;
      // Two inner edges mean the face lies away from the seam at this vertex; two border edges
      // make a polygon corner, which findNeighbours handles.
      if (leavingBorder == arrivingBorder) continue;
      // The far end of the border edge and the corner at which that edge starts.
      const uint32_t edgeCorner = leavingBorder ? leaving : arriving;
      const uint32_t farCorner = leavingBorder ? s + (corner + 1) % n : arriving;
      const uint32_t farUV = uvCorners[farCorner], farPosition = corners[farCorner];
      if (hits == 0) {
        record.uvVertex = u;
        record.farUV1 = farUV, record.face1 = f, record.corner1 = edgeCorner;
        record.positionVertex = corners[s + corner];
        record.farPositionVertex = farPosition;
        hits = 1;
      } else if (hits == 1) {
        // Along a seam or an outer border the two border edges at a vertex normally lead to
        // different positions, so the second is passed over and the vertex is not recorded.
        if (farPosition != record.farPositionVertex) continue;
        record.farUV2 = farUV, record.face2 = f, record.corner2 = edgeCorner;
        hits = 2;
      } else {
        // Once a pair is found, any further face with a single border edge rules the vertex out,
        // wherever that edge leads.
        hits = 3;
        break;
      }
    }
    if (hits != 2) continue;
    // Keeps the seam end in place in the texture topology, as with the corners found by
    // findNeighbours.
    uvCornerWeights[u] = 1.0f;
    uvSeamVertices.push_back(record);
  }
  return true;
}

// Works on the level 0 polygon arrays. On failure r_uvVertex is left unchanged.
bool SubDivLevel::findUVCorner(uint32_t p_polygon, uint32_t p_vertex, uint32_t& r_uvVertex) const {
  if (p_polygon >= polySize.size() || polySize[p_polygon] == 0 || polyUVCorners.empty()) return false;
  for (uint32_t i = 0, s = polyStart[p_polygon]; i < polySize[p_polygon]; ++i) {
    // Position and texture corners are parallel, so the index found in one array is valid in the
    // other.
    if (polyCorners[s + i] == p_vertex) {
      r_uvVertex = polyUVCorners[s + i];
      return true;
    }
  }
  return false;
}

}  // namespace orvo
