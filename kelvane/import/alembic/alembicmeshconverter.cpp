// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/alembic/alembicmeshconverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "anim/animationdeformer.h"
#include "scene/fourcc.h"
#include "import/alembic/alembicmeshwrapper.h"
#include "import/importedobjects.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "import/alembic/alembicreader.h"
#include "import/sharedbufferdata.h"
#include "import/vertexhashtable.h"
#include "material/materialcreate.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// One welded corner: two corners are one vertex exactly when their keys are byte-equal.
struct VertexKey {
  float position[3];
  // Keeps coincident points apart: two points at the same place with different numbers give two
  // vertices. A later frame may move them separately, and srcVertexIndex needs one source point
  // for each vertex.
  uint32_t positionIndex;
  // With normals by corner this is the corner's number in the face indices, so corners do not
  // share a vertex even when their normals are equal. Otherwise it repeats the point number and
  // splits nothing.
  uint32_t normalIndex;
  float normal[3];
  // These bytes stay zero, as do those of uv1. They are hashed and compared like the rest but,
  // being the same in each key, cannot split a vertex.
  float unused[2];
  float uv[2];
  float uv1[2];
  float colour[4];
  uint32_t uvSets;
};
// Keys are hashed and compared as raw bytes, so padding between fields would take part too. 19 * 4
// = 76 shows there is none; a new field must keep this true and change the count.
static_assert(sizeof(VertexKey) == 76, "the weld key is 19 four-byte values");

// The welded vertices of one conversion, numbered in order of first appearance.
class Welder {
 public:
  // Only a reference to the wrapper is kept, so the wrapper must outlive the welder. Two vertices
  // for each polygon is just a starting capacity.
  Welder(const AlembicMeshWrapper& p_wrapper, bool p_normals, bool p_uvs)
      : m_w(p_wrapper), m_normals(p_normals), m_uvs(p_uvs) {
    keys.reserve(size_t(p_wrapper.numPolys) * 2);
  }

  // The vertex numbers of polygon p's corners (reversed order) in r_corners; false when the
  // polygon is dropped (fewer than 3 corners, or a corner outside the face indices or points).
  bool weld(uint32_t p_poly, std::vector<uint32_t>& r_corners) {
    // Cleared before the first test, so a dropped polygon hands back an empty list and not the
    // corners of the one before it.
    r_corners.clear();
    const int32_t n = m_w.counts()[p_poly];
    if (n < 3) return false;
    // 64-bit, so that start + n cannot wrap past the test against numIndices when a damaged count
    // is huge.
    const int64_t start = m_w._faceStarts[p_poly];
    if (start + n > int64_t(m_w.numIndices)) return false;
    // All corners are checked before the first key is made. A polygon dropped here therefore
    // leaves no stray vertices, and callers may ignore the result without upsetting the numbering.
    for (int32_t k = 0; k < n; ++k) {
      const int32_t p = m_w.indices()[start + n - k - 1];
      if (p < 0 || uint32_t(p) >= m_w.numPositions) return false;
    }
    for (int32_t k = 0; k < n; ++k) {
      // Walks the corners from last to first, which flips the winding. With start 4 and n 4, k = 0
      // reads corner 7 and k = 3 reads corner 4. Values stored by corner must be looked up with
      // this i, not with k.
      const int64_t i = start + n - k - 1;
      const uint32_t p = uint32_t(m_w.indices()[i]);
      VertexKey key;
      std::memset(&key, 0, sizeof(key));
      std::memcpy(key.position, m_w.positions() + size_t(p) * 3, 12);
      key.positionIndex = p;
      key.normalIndex = (m_normals && m_w.useIndexedNormals) ? uint32_t(i) : p;
      // The bound also covers a normalIndex that is past the normals; the key's normal then stays
      // zero from the memset.
      if (m_normals && key.normalIndex < m_w.numNormals)
        std::memcpy(key.normal, m_w._meshNormals.data() + size_t(key.normalIndex) * 3, 12);
      if (m_uvs) {
        // The texture coordinate's number is not put in the key, only its value. Corners of one
        // point with equal coordinates still weld, while a seam with different values makes two
        // vertices.
        const uint32_t t = m_w.useIndexedUVs ? uint32_t(i) : p;
        if (t < m_w.numUVs) std::memcpy(key.uv, m_w._meshUVs.data() + size_t(t) * 2, 8);
        key.uvSets = 1;
      }
      key.colour[0] = key.colour[1] = key.colour[2] = key.colour[3] = 1.0f;
      // Summed in double, since the square of a large float coordinate can pass the float range.
      const double d = double(key.position[0]) * key.position[0] + double(key.position[1]) * key.position[1] +
                       double(key.position[2]) * key.position[2];
      if (d > farthest) farthest = d;
      const uint64_t hash = fnv1Hash64(&key, sizeof(key));
      const int64_t found = m_table.find(hash);
      // The hash only proposes a vertex; the bytes decide. When two different keys share a hash,
      // the table keeps the first and the second becomes a new vertex outside the table. The cost
      // is a possible duplicate later, never a wrong merge.
      if (found >= 0 && std::memcmp(&keys[size_t(found)], &key, sizeof(key)) == 0) {
        r_corners.push_back(uint32_t(found));
      } else {
        if (found < 0) m_table.insert(hash, uint32_t(keys.size()));
        r_corners.push_back(uint32_t(keys.size()));
        keys.push_back(key);
      }
    }
    return true;
  }

  // A key's place in this list is its vertex number, so entries must not be reordered or removed
  // once weld has handed numbers out.
  std::vector<VertexKey> keys;
  // Square of the greatest distance from the origin among the welded corners; the root is taken
  // once at the end.
  double farthest = 0.0;

 private:
  const AlembicMeshWrapper& m_w;
  bool m_normals, m_uvs;
  VertexHashTable m_table;
};

float distance2(const VertexKey& p_a, const VertexKey& p_b) {
  float sum = 0.0f;
  for (int c = 0; c < 3; ++c) sum += (p_a.position[c] - p_b.position[c]) * (p_a.position[c] - p_b.position[c]);
  return sum;
}

// Fills the maps of the data from the welded vertices (steps shared by both conversions).
void fillMaps(const Welder& p_welder, const AlembicMeshWrapper& p_wrapper, SharedBufferData& r_data,
              const char* p_method) {
  // Bad entries are only flagged in the loop, so a call logs each warning at most once however
  // many vertices are affected.
  bool badSource = false, badNormal = false;
  for (size_t v = 0; v < p_welder.keys.size(); ++v) {
    uint32_t source = p_welder.keys[v].positionIndex;
    if (source >= p_wrapper.numPositions) {
      badSource = true;
      source = 0;
    }
    r_data.srcVertexIndex[v] = source;
    // The normals map is optional; when the data has no such array, only the point map is filled.
    if (r_data.srcNormalsIndex) {
      uint32_t normal = p_welder.keys[v].normalIndex;
      if (normal >= p_wrapper.numNormals) {
        badNormal = true;
        normal = 0;
      }
      r_data.srcNormalsIndex[v] = normal;
    }
  }
  if (badSource) logWarning("%s - Invalid src index?", p_method);
  if (badNormal) logWarning("%s - Invalid src normal index?", p_method);
}

// What the conversion can read: a polygon it keeps (three corners or more, each inside the face
// indices and the points) must be there, and the normals and texture coordinates are read only
// when they reach every corner or point the kept polygons use; short ones are left out (normals
// are then made from the faces) with a warning. Damaged polygons are dropped wherever they are.
struct Coverage {
  // All false means there is nothing to convert, and both callers give up when polygons is false.
  bool polygons = false, normals = false, uvs = false;
};

// Applies the same tests to polygons as Welder::weld, so the two must change together. If they
// differed, normals could be judged by corners that are never welded, or the other way round.
Coverage readableParts(const AlembicMeshWrapper& p_wrapper, const char* p_method) {
  Coverage coverage;
  // The corners up to the last kept polygon's, and the points the kept polygons use.
  int64_t corners = 0, points = 0;
  for (uint32_t poly = 0; poly < p_wrapper.numPolys; ++poly) {
    const int32_t size = p_wrapper.counts()[poly];
    const int64_t start = p_wrapper._faceStarts[poly];
    if (size < 3 || start + size > int64_t(p_wrapper.numIndices)) continue;
    int64_t used = 0;
    for (int32_t k = 0; k < size && used >= 0; ++k) {
      const int32_t p = p_wrapper.indices()[start + k];
      // One past the highest point used so far, or -1 as soon as a point is out of range, which
      // ends the loop and skips the polygon. Points 4, 9 and 2 give 10.
      used = (p >= 0 && uint32_t(p) < p_wrapper.numPositions) ? std::max<int64_t>(used, int64_t(p) + 1) : -1;
    }
    if (used < 0) continue;
    // A kept triangle at 0 followed by a kept quad at 3 gives 3 + 4 = 7 corners. Seven normals by
    // corner are then enough, while six make all normals be left out.
    corners = start + size;
    points = std::max(points, used);
  }
  if (corners == 0) {
    logWarning("%s TestGetVertex failed", p_method);
    return coverage;
  }
  coverage.polygons = true;
  // Values by corner reach the last kept corner; values by point reach every point a face uses.
  auto reaches = [&](bool p_byCorner, uint32_t p_count) { return (p_byCorner ? corners : points) <= int64_t(p_count); };
  coverage.normals = p_wrapper.hasNormals && reaches(p_wrapper.useIndexedNormals, p_wrapper.numNormals);
  coverage.uvs = p_wrapper.hasUVs && reaches(p_wrapper.useIndexedUVs, p_wrapper.numUVs);
  if (p_wrapper.hasNormals && !coverage.normals)
    logWarning("Alembic mesh %s: its normals do not reach its last corners; normals are made from its faces",
               p_wrapper.nodeName.c_str());
  if (p_wrapper.hasUVs && !coverage.uvs)
    logWarning("Alembic mesh %s: its texture coordinates do not reach its last corners and are left out",
               p_wrapper.nodeName.c_str());
  return coverage;
}

}  // namespace

// Welds corners to vertices, triangulates in file order, then regroups the polygons into one index
// range per face-set assignment. Returns null when no polygon can be kept or the positions are not
// finite. With p_dynamic it also fills the maps from vertices back to file points and normals,
// which deformMesh needs for later frames.
SmartReference<Mesh> AlembicMeshConverter::loadAndIndexMeshData(const AlembicMeshWrapper& p_wrapper,
                                                                SharedBufferData& r_data, float p_scale,
                                                                bool p_dynamic, bool p_importMaterials) {
  const uint32_t polys = p_wrapper.GetPolygonCount();
  // Cleared before the first return, so the flags do not keep old values when the conversion gives
  // up.
  r_data.hasNormals = false;
  r_data.hasColours = false;
  if (polys == 0) return nullptr;
  const Coverage coverage = readableParts(p_wrapper, "AlembicMeshConverter::loadAndIndexMeshData");
  if (!coverage.polygons) return nullptr;

  Welder welder(p_wrapper, coverage.normals, coverage.uvs);
  struct Polygon {
    // Ranges in the file-order triangle and wire lists, before polygons are regrouped by section.
    uint32_t assignment, triStart, triCount, wireStart, wireCount;
    bool quad;
  };
  std::vector<Polygon> polygons;
  std::vector<uint32_t> triangles, wires;
  // Sized for quads: two triangles take 6 indices and four edges take 8. Larger polygons make the
  // lists grow.
  triangles.reserve(size_t(polys) * 6);
  wires.reserve(size_t(polys) * 8);
  std::vector<uint32_t> corners;
  corners.reserve(16);
  uint32_t dropped = 0;
  for (uint32_t p = 0; p < polys; ++p) {
    if (!welder.weld(p, corners)) {
      ++dropped;
      continue;
    }
    // Keeps index offsets within 32 bits, because the records and sections below store them as
    // uint32_t. The test comes before the polygon adds anything to the lists.
    if (triangles.size() + corners.size() * 3 > 0xFFFFFFF0u) {
      ++dropped;
      continue;
    }
    Polygon record{p_wrapper._faceSetIndex[p], uint32_t(triangles.size()), 0, uint32_t(wires.size()), 0,
                   corners.size() == 4};
    const size_t n = corners.size();
    if (n == 3) {
      triangles.insert(triangles.end(), {corners[0], corners[1], corners[2]});
    } else if (n == 4) {
      const auto& k = welder.keys;
      // Splits a quad along its shorter diagonal; a tie takes the diagonal from corner 1 to corner
      // 3. For (0,0), (2,0), (3,1), (0,1) the squared lengths are 10 and 5, so the triangles are
      // 0-1-3 and 1-2-3. Both branches keep the corner order, so the winding is the same.
      if (distance2(k[corners[0]], k[corners[2]]) < distance2(k[corners[1]], k[corners[3]]))
        triangles.insert(triangles.end(), {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
      else
        triangles.insert(triangles.end(), {corners[0], corners[1], corners[3], corners[1], corners[2], corners[3]});
    } else {
      // A fan around corner 0 gives n - 2 triangles: five corners make 0-1-2, 0-2-3 and 0-3-4.
      for (size_t c = 1; c + 1 < n; ++c) triangles.insert(triangles.end(), {corners[0], corners[c], corners[c + 1]});
    }
    // One index pair for each polygon edge, with the modulo closing the loop. Wires follow the
    // polygon's outline, so the diagonals added by triangulation do not show.
    for (size_t c = 0; c < n; ++c) wires.insert(wires.end(), {corners[c], corners[(c + 1) % n]});
    record.triCount = uint32_t(triangles.size()) - record.triStart;
    record.wireCount = uint32_t(wires.size()) - record.wireStart;
    polygons.push_back(record);
  }
  if (dropped) {
    logWarning("Alembic mesh %s: %u polygons were dropped", p_wrapper.nodeName.c_str(), dropped);
  }
  if (welder.keys.empty() || triangles.empty()) return nullptr;
  r_data.radius[0] = r_data.radius[1] = float(std::sqrt(welder.farthest));

  // Sections by face-set assignment, ascending; polygons keep their order within a section.
  struct Section {
    uint32_t assignment, indexStart, indexCount, wireStart, wireCount;
  };
  std::vector<Section> sections;
  MeshDesc desc;
  // The counts are final at this point: the section loop below only reorders the lists, placing
  // each recorded polygon once.
  desc.numIndices = uint32_t(triangles.size());
  desc.numVertices = uint32_t(welder.keys.size());
  desc.numWireframeIndices = uint32_t(wires.size());
  desc.dynamic = p_dynamic ? 1 : 0;
  SmartReference<Mesh> mesh(new Mesh(desc));
  // The map's key order gives the ascending sections. Polygons with assignments 1, 0, 1, all
  // quads, give section 0 with polygon 1 at indices 0 to 5, and section 1 with polygons 0 and 2 at
  // 6 to 17.
  std::map<uint32_t, std::vector<uint32_t>> members;
  for (uint32_t i = 0; i < polygons.size(); ++i) members[polygons[i].assignment].push_back(i);
  uint32_t at = 0, wireAt = 0;
  for (const auto& [assignment, list] : members) {
    Section section{assignment, at, 0, wireAt, 0};
    for (uint32_t i : list) {
      const Polygon& polygon = polygons[i];
      std::copy(triangles.begin() + polygon.triStart, triangles.begin() + polygon.triStart + polygon.triCount,
                mesh->indices() + at);
      std::copy(wires.begin() + polygon.wireStart, wires.begin() + polygon.wireStart + polygon.wireCount,
                mesh->wireframeIndices() + wireAt);
      // Recorded with the polygon's place in the regrouped index buffer; triStart refers to the
      // file-order list and would point at other triangles here.
      if (polygon.quad) mesh->polyGroups.push_back({at, 2});
      at += polygon.triCount;
      wireAt += polygon.wireCount;
    }
    section.indexCount = at - section.indexStart;
    section.wireCount = wireAt - section.wireStart;
    if (section.indexCount) sections.push_back(section);
  }
  std::sort(mesh->polyGroups.begin(), mesh->polyGroups.end(),
            [](const PolyGroup& a, const PolyGroup& b) { return a.indexStart < b.indexStart; });

  float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  // This method writes no values of its own to the tangent attributes; rebuild runs the tangent
  // steps on the mesh it gets back.
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  float* normals = mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
  float* uvs = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2);
  // Attributes the file lacks are written as zeros, because each key started from cleared memory.
  for (size_t v = 0; v < welder.keys.size(); ++v) {
    std::memcpy(positions + 3 * v, welder.keys[v].position, 12);
    std::memcpy(normals + 3 * v, welder.keys[v].normal, 12);
    std::memcpy(uvs + 2 * v, welder.keys[v].uv, 8);
  }
  r_data.hasNormals = coverage.normals;
  // Needs the positions and the index buffer, so it must follow both copies above.
  if (!coverage.normals) computeVertexNormals(mesh);
  if (p_scale != 1.0f) scaleMeshUniform(mesh, p_scale);
  // Points that are no numbers (or pass the float range once scaled) have no place to stand:
  // the mesh is refused. A texture coordinate or normal written as nan or inf keeps its place
  // as 0 (a normal left all zero points along +Z).
  if (!meshPositionsFinite(*mesh)) {
    logError("Alembic mesh %s holds positions that are not finite numbers", p_wrapper.nodeName.c_str());
    return nullptr;
  }
  repairNonFiniteAttributes(*mesh);

  r_data.sections.clear();
  for (size_t i = 0; i < sections.size(); ++i) {
    MeshSection out;
    // The face set whose polygons the section holds names it; the children are walked last
    // first, so the schema's list of face-set names is in another order than the assignments.
    const uint32_t assignment = sections[i].assignment;
    const std::vector<std::string>& names = p_wrapper._faceSetAssignmentNames;
    out.name = assignment < names.size() && !names[assignment].empty() ? names[assignment] : "Default";
    if (!p_importMaterials) {
      // Without material import, a face-set name is kept only if a material resource of that name
      // already exists. A resource of another type with the same name does not count.
      Resource* existing = findResource(out.name.c_str());
      if (!existing || existing->typeCode() != RESOURCE_MATERIAL) out.name = "Default";
    }
    out.material = createMaterial(out.name.c_str(), nullptr, true);
    out.indexStart = sections[i].indexStart;
    out.indexCount = sections[i].indexCount;
    out.wireframeStart = sections[i].wireStart;
    out.wireframeCount = sections[i].wireCount;
    r_data.sections.push_back(out);
  }

  if (p_dynamic) {
    // The arrays must exist before normalsCopy and the maps are written. The copy is taken this
    // late so that it holds the normals after they were computed, scaled and repaired.
    r_data.allocate(desc.numVertices, p_wrapper.numPositions, true, true, true, coverage.normals);
    std::memcpy(r_data.normalsCopy.get(), normals, size_t(desc.numVertices) * 12);
    fillMaps(welder, p_wrapper, r_data, "AlembicMeshConverter::loadAndIndexMeshData");
  }
  return mesh;
}

// Builds only the vertex maps, for a mesh that already exists. It welds with the same rules and
// order as loadAndIndexMeshData, so that vertex v means the same corner in both. When it returns
// false, the data it was given is unchanged.
bool AlembicMeshConverter::indexMeshData(const AlembicMeshWrapper& p_wrapper, SharedBufferData* r_data) {
  if (!r_data) {
    logWarning("AlembicMeshConverter::indexMeshData !sharedBufferData?");
    return false;
  }
  if (p_wrapper.GetPolygonCount() == 0) return false;
  const Coverage coverage = readableParts(p_wrapper, "AlembicMeshConverter::indexMeshData");
  if (!coverage.polygons) return false;
  r_data->hasColours = false;
  r_data->hasNormals = coverage.normals;
  Welder welder(p_wrapper, coverage.normals, coverage.uvs);
  std::vector<uint32_t> corners;
  // The corner lists are not needed, only the keys gathered in the welder. Dropped polygons add
  // none.
  for (uint32_t p = 0; p < p_wrapper.numPolys; ++p) welder.weld(p, corners);
  r_data->freeArrays();
  r_data->allocate(uint32_t(welder.keys.size()), p_wrapper.numPositions, false, false, true, coverage.normals);
  fillMaps(welder, p_wrapper, *r_data, "AlembicMeshConverter::indexMeshData");
  return true;
}

}  // namespace orvo

// ---- per-frame deformation ----

namespace orvo {

namespace {

bool s_reportVertexMap = true;  // "Invalid vertex map index": once per process

// The tangent frame of the object's convention; a new mesh is set on the object.
bool refreshTangents(MeshSceneObject& r_object) {
  // Holds a reference to the present mesh, so that it can still be compared after the generator
  // returns.
  SmartReference<Mesh> current = r_object.mesh;
  if (!current) return true;
  SmartReference<Mesh> generated = generateImportTangents(current, r_object.tangentMethod());
  // Getting the same mesh back means there is nothing to set on the object.
  if (generated.get() == current.get()) return true;
  // Without a GPU the object takes the mesh without a buffer (setMesh logs that).
  r_object.setMesh(generated, r_object.tangentMethod());
  if (r_object.mesh.get() != generated.get()) {
    logWarning("AlembicMeshConverter::deformMesh - error setting new mesh");
    return false;
  }
  return true;
}

// Used when the topology changes between samples: vertex maps from another frame would not fit, so
// the whole mesh and its sub-mesh objects are made anew for this time. Materials are not imported
// again but carried over from the present children.
bool rebuild(AlembicReader& r_reader, MeshSceneObject& r_object, float p_time, int32_t p_node, float p_scale) {
  AlembicMeshWrapper wrapper;
  if (!wrapper.initMesh(&r_reader, p_node, p_time)) return false;
  SharedBufferData local;
  SmartReference<Mesh> mesh = AlembicMeshConverter::loadAndIndexMeshData(wrapper, local, p_scale, true, false);
  if (!mesh) return false;
  sanitizeTangentFrame(mesh, true);
  mesh = generateImportTangents(mesh, r_object.tangentMethod());
  mesh->setDynamic(true);
  // The sub-meshes' materials and names go to the new sections in child order; extra children
  // land on the last section.
  if (!local.sections.empty()) {
    size_t section = 0;
    for (const SmartReference<SceneObject>& child : r_object.getChildren()) {
      // The type code must be checked before the cast, since children of other kinds may be
      // present.
      if (child->getTypeCode() != fourCC("SMHO")) continue;
      auto& sub = static_cast<SubMeshSceneObject&>(*child);
      local.sections[section].material = sub.getMaterial();
      local.sections[section].name = sub.name;
      // With two sections and three sub-meshes, the third overwrites what the second gave section
      // 1. With fewer sub-meshes than sections, the remaining sections keep the name and material
      // from the conversion.
      if (section + 1 < local.sections.size()) ++section;
    }
  }
  if (r_object.subdivision && r_object.subdivision->enabled) {
    r_object.subdivision->enabled = false;
    r_object.applySubdivisionEnabled();
    logWarning("Warning: Subdiv for resizing alembic meshes not yet supported - pending");
  }
  // A copy of the list, because removing children while walking the object's own list would change
  // it underfoot. The names and materials must have been read before this point.
  const std::vector<SmartReference<SceneObject>> children = r_object.getChildren();
  for (const SmartReference<SceneObject>& child : children) r_object.removeChild(child.get());
  r_object.setMesh(mesh, r_object.tangentMethod());
  if (r_object.mesh.get() != mesh.get()) return false;
  // Comes last: it needs the sections with their carried-over materials, and the old children must
  // be gone.
  local.createSubMeshObjects(r_object);
  return true;
}

}  // namespace

// Moves the object's mesh to the given time. Changing topology goes to rebuild; otherwise the
// vertex maps tell which file point and normal each vertex takes, blended from the two samples
// around the time. The sample checks all come before the first write, so a refused frame leaves
// the vertices as they were.
bool AlembicMeshConverter::deformMesh(AlembicReader* p_reader, MeshSceneObject* p_object, float p_time,
                                      int32_t p_nodeIndex) {
  if (!p_reader || !p_object) return false;
  // The negative test must come first, since the cast would turn -1 into a very large number.
  if (p_nodeIndex < 0 || uint32_t(p_nodeIndex) >= p_reader->nodeCount()) {
    logWarning("AlembicMeshConverter::deformMesh called with invalid node index %i  exceeds %i", p_nodeIndex,
               int(p_reader->nodeCount()));
    return false;
  }
  AlembicNode* node = p_reader->node(p_nodeIndex);
  if (!node || !node->polyMesh.valid()) {
    logWarning("AlembicMeshConverter::deformMesh no mesh?");
    return false;
  }
  // The caller's time counts from the start of the archive's animation; samples are looked up in
  // the archive's own time.
  const float t = p_time + p_reader->startTime;
  const float s = p_reader->deformScale;
  const abc::IPolyMeshSchema& schema = node->polyMesh.getSchema();
  if (schema.getTopologyVariance() == abc::kHeterogenousTopology) return rebuild(*p_reader, *p_object, t, p_nodeIndex, s);

  SharedBufferData* data = node->sharedBufferData.get();
  if (!data) {
    logWarning("AlembicMeshConverter::deformMesh no sharedBufferData?");
    return false;
  }
  // The maps are built on the first frame that needs them and reused afterwards, which is sound
  // only because the topology does not change on this path.
  if (!data->srcVertexIndex) {
    AlembicMeshWrapper wrapper;
    wrapper.initMesh(p_reader, p_nodeIndex, t);
    if (!indexMeshData(wrapper, data)) return false;
  }
  // The maps number the vertices of the unsubdivided mesh, so the points go to the base mesh when
  // there is one.
  Mesh* target = (p_object->subdivision && p_object->subdivision->baseMesh) ? p_object->subdivision->baseMesh.get()
                                                                            : p_object->mesh.get();
  if (!target) return false;
  // The loops below write by vertex number up to vertexCount, so a mesh of another size would be
  // written out of step or past its end.
  if (target->numVertices() != data->vertexCount) {
    logWarning("WARNING: AlembicMeshConverter::deformMesh node %i to %i vertices, mesh has %i vertices", p_nodeIndex,
               int(data->vertexCount), int(target->numVertices()));
    return false;
  }
  // Both start at t, so if the reader leaves them unchanged they count as a single sample.
  float d = t, e = t;
  p_reader->getTweenSampleTimes(p_nodeIndex, t, d, e);
  float f = 1.0f, g = 0.0f;
  // f is the weight of the sample at e and g that of the sample at d. With d = 1.0, e = 1.5 and t
  // = 1.125, f is 0.25 and g is 0.75. Equal times skip the division by zero.
  if (d != e) {
    f = (t - d) / (e - d);
    g = 1.0f - f;
  }
  abc::MeshSample atD, atE;
  schema.get(atD, abc::ISampleSelector::nearest(double(d)));
  schema.get(atE, abc::ISampleSelector::nearest(double(e)));
  const uint64_t countD = atD.numPositions(), countE = atE.numPositions();
  std::vector<float> normalsD, normalsE;
  const bool fileNormals = schema.getNormalsParam().valid();
  if (fileNormals) {
    schema.getNormalsParam().getExpanded(normalsD, abc::ISampleSelector::nearest(double(d)));
    schema.getNormalsParam().getExpanded(normalsE, abc::ISampleSelector::nearest(double(e)));
  }
  uint64_t normalCountD = normalsD.size() / 3;
  // A sample short of the points or normals the mesh reads: the frame is refused whole rather
  // than mixed into the last one; short normals are recomputed instead.
  uint64_t needed = 0, neededNormals = 0;
  for (uint32_t v = 0; v < data->vertexCount; ++v) {
    // One past the highest point read: a map of 0, 3, 2 needs 4 points. The sample may hold more
    // points than the mesh uses.
    needed = std::max<uint64_t>(needed, uint64_t(data->srcVertexIndex[v]) + 1);
    if (data->srcNormalsIndex) neededNormals = std::max<uint64_t>(neededNormals, uint64_t(data->srcNormalsIndex[v]) + 1);
  }
  if (countD < needed || !atD.P()) {
    if (!node->reportedShortSample) {
      // One flag serves the short-sample and non-finite warnings alike, so a node logs only the
      // first of them instead of one on each frame.
      node->reportedShortSample = true;
      logWarning("AlembicMeshConverter::deformMesh - the sample of %s at %g s holds %llu points, the mesh needs %llu; "
                 "the mesh keeps its last frame", node->name.c_str(), double(d), (unsigned long long)countD,
                 (unsigned long long)needed);
    }
    return false;
  }
  if (normalCountD > 0 && normalCountD < neededNormals) {
    if (!node->reportedShortSample) {
      node->reportedShortSample = true;
      logWarning("AlembicMeshConverter::deformMesh - the sample of %s at %g s holds %llu normals, the mesh needs %llu; "
                 "its normals are computed", node->name.c_str(), double(d), (unsigned long long)normalCountD,
                 (unsigned long long)neededNormals);
    }
    // Both lists are emptied so that their sizes agree in the interpolation test below; clearing
    // one alone would stop the positions from being blended.
    normalsD.clear();
    normalsE.clear();
    normalCountD = 0;
  }
  // Blending needs matching counts, which also lets the bounds checks on sample d cover sample e.
  // Otherwise positions and normals are both taken from d alone, so they stay from the same
  // instant.
  const bool interpolate = countD == countE && (!fileNormals || normalsD.size() == normalsE.size());
  // A sample whose points are no numbers, or pass the float range once scaled, is refused like a
  // short one; normals that are no numbers are computed instead.
  auto finite = [](const float* p_values, uint64_t p_count, float p_scale) {
    // Testing the largest magnitude once stands for scaling each value: 1e38 is finite, but with a
    // scale of 10 it passes the float range and the list is refused. An empty list gives 0 and
    // passes for a finite scale.
    float largest = 0.0f;
    for (uint64_t i = 0; i < p_count; ++i) {
      if (!std::isfinite(p_values[i])) return false;
      largest = std::max(largest, std::fabs(p_values[i]));
    }
    return std::isfinite(largest * p_scale);
  };
  // Sample e is checked only when it will be blended in; damage there does not refuse a frame that
  // uses d alone.
  if (!finite(atD.P(), countD * 3, s) || (interpolate && atE.P() && !finite(atE.P(), countE * 3, s))) {
    if (!node->reportedShortSample) {
      node->reportedShortSample = true;
      logWarning("AlembicMeshConverter::deformMesh - the sample of %s at %g s holds points that are not finite "
                 "numbers; the mesh keeps its last frame", node->name.c_str(), double(d));
    }
    return false;
  }
  const bool normalsFinite = finite(normalsD.data(), normalsD.size(), 1.0f) &&
                             (!interpolate || finite(normalsE.data(), normalsE.size(), 1.0f));
  if (normalCountD > 0 && !normalsFinite) {
    if (!node->reportedShortSample) {
      node->reportedShortSample = true;
      logWarning("AlembicMeshConverter::deformMesh - the sample of %s at %g s holds normals that are not finite "
                 "numbers; its normals are computed", node->name.c_str(), double(d));
    }
    normalsD.clear();
    normalsE.clear();
    // A zero count sends control to the branch that computes normals from the faces; the positions
    // are still blended.
    normalCountD = 0;
  }
  float* positions = target->attribute(MESH_ATTR_POSITION);
  float* normals = target->components(MESH_ATTR_NORMAL) >= 3 ? target->attribute(MESH_ATTR_NORMAL) : nullptr;
  if (!positions || target->components(MESH_ATTR_POSITION) < 3) return false;
  // Strides come from the component count, so an attribute with four floats per vertex keeps its
  // fourth value untouched.
  const uint32_t positionStride = target->components(MESH_ATTR_POSITION);
  const uint32_t normalStride = normals ? target->components(MESH_ATTR_NORMAL) : 0;
  const float* pd = atD.P();
  const float* pe = atE.P();
  auto writePosition = [&](uint32_t v, uint32_t p) {
    float* out = positions + size_t(v) * positionStride;
    for (int c = 0; c < 3; ++c) {
      // Starts from the file's points each time, not from the mesh's present ones, so the scale
      // does not build up from frame to frame.
      out[c] = interpolate ? s * (f * pe[size_t(p) * 3 + c] + g * pd[size_t(p) * 3 + c]) : s * pd[size_t(p) * 3 + c];
    }
  };
  if (data->srcNormalsIndex && normalCountD > 0 && normals) {
    for (uint32_t v = 0; v < data->vertexCount; ++v) {
      const uint32_t p = data->srcVertexIndex[v], n = data->srcNormalsIndex[v];
      if (p < countD) writePosition(v, p);
      else
        logWarning("AlembicMeshConverter::updateMeshObjectBufferData bad srcVertexIndex %i exceeds numSrcVertices %i",
                   int(p), int(countD));
      if (n < normalCountD) {
        float* out = normals + size_t(v) * normalStride;
        for (int c = 0; c < 3; ++c) {
          // Uses the same weights as the positions but no scale, since a normal is a direction.
          out[c] = interpolate ? g * normalsD[size_t(n) * 3 + c] + f * normalsE[size_t(n) * 3 + c]
                               : normalsD[size_t(n) * 3 + c];
        }
      } else {
        logWarning("AlembicMeshConverter::updateMeshObjectBufferData bad srcNormalsIndex %i exceeds numSrcNormals %i",
                   int(n), int(normalCountD));
      }
    }
  } else {
    if (!data->srcNormalsIndex && normalCountD > 0)
      logWarning("WARNING: AlembicMeshConverter::deformMesh got src normals but no srcDst map, re-generating normals");
    for (uint32_t v = 0; v < data->vertexCount; ++v) {
      const uint32_t p = data->srcVertexIndex[v];
      if (p < countD) {
        writePosition(v, p);
      } else if (s_reportVertexMap) {
        s_reportVertexMap = false;
        logWarning("AlembicMeshConverter::deformMesh Invalid vertex map index %i exceeds src %i", int(p), int(countD));
      }
    }
    // Must follow the whole position loop, because a vertex normal depends on the neighbouring
    // vertices of its faces.
    computeVertexNormals(SmartReference<Mesh>(target));
  }
  clearPositionMaps(*target);
  // Tangents depend on the new positions and normals, so they come after both. The vertex buffers
  // are updated last, to take the finished frame.
  if (!refreshTangents(*p_object)) return false;
  p_object->updateDynamicVertexBuffers(1.0f);
  return true;
}

}  // namespace orvo
