// SceneExportMap::getExportMeshData and the weld that renumbers its positions.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "cpr/buffer.h"
#include "export/sceneexportmap.h"
#include "mesh/meshbuffer.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/wireframesubdivision.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// A name's position here is the byte offset that field() adds to bytes(), so the order must match
// the layout of ExportMeshOptions; a name put in the middle alone would make field() hand out
// another option's byte.
const char* const kMeshFieldNames[ExportMeshOptions::kCount] = {
    "keepPolygons", "applySubdivision", "applyDisplacement", "texcoords0", "texcoords1", "vertexColors", "weld"};

// Leaves r_out as it was when the attribute is absent or has another component count, so what the
// caller put there before is the fallback: zeros for uv0, nothing for uv1.
void copyStream(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_components, std::vector<float>& r_out) {
  const float* source = p_mesh.attribute(p_slot);
  if (!source || p_mesh.components(p_slot) != p_components) return;
  r_out.assign(source, source + size_t(p_mesh.numVertices()) * p_components);
}

// The outline of a run of triangles as the loop of its edges that no other triangle of the run
// runs the other way: an ear clipper's triangles of a concave polygon need not pair into
// neighbouring quads, as getPolygonIndices asks. 0 unless those edges make one loop through
// p_count + 2 corners (a repeated corner, a triangle with a corner twice or an edge used twice
// the same way leaves the run as triangles).
uint32_t outlineOfRun(const uint32_t* p_tris, uint32_t p_count, std::vector<uint32_t>& r_loop) {
  using Edge = std::pair<uint32_t, uint32_t>;
  // Directed edges in winding order. Triangles 0 1 2 and 0 2 3 give 01 12 20 02 23 30; the shared
  // diagonal appears as 20 and as 02 and cancels, which leaves 01 12 23 30, the four corners of a
  // quad.
  std::vector<Edge> edges;
  edges.reserve(size_t(p_count) * 3);
  for (uint32_t t = 0; t < p_count; ++t) {
    const uint32_t* tri = p_tris + size_t(t) * 3;
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) return 0;
    for (int e = 0; e < 3; ++e) edges.emplace_back(tri[e], tri[(e + 1) % 3]);
  }
  // The sort serves three later steps: equal edges become neighbours for adjacent_find, the
  // reverse edge can be found by binary search, and outline is filled already ordered for the
  // walk.
  std::sort(edges.begin(), edges.end());
  if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) return 0;
  std::vector<Edge> outline;  // sorted by their first corner, as edges are
  for (const Edge& edge : edges)
    if (!std::binary_search(edges.begin(), edges.end(), Edge{edge.second, edge.first})) outline.push_back(edge);
  // A simple polygon of n corners splits into n - 2 triangles, so 3 triangles must leave exactly 5
  // outline edges.
  const size_t corners = size_t(p_count) + 2;
  if (outline.size() != corners) return 0;
  // Two outline edges leaving one corner mean the outline touches itself there, and the walk below
  // could not tell which one to follow.
  for (size_t i = 1; i < outline.size(); ++i)
    if (outline[i].first == outline[i - 1].first) return 0;
  r_loop.clear();
  uint32_t at = outline[0].first;
  for (size_t i = 0; i < corners; ++i) {
    if (i && at == r_loop[0]) return 0;  // a loop of its own that leaves outline edges out
    r_loop.push_back(at);
    // Edge{at, 0} is the smallest pair that starts at this corner, so lower_bound lands on the one
    // outline edge leaving it, or on another corner's edge when there is none.
    const auto next = std::lower_bound(outline.begin(), outline.end(), Edge{at, 0});
    if (next == outline.end() || next->first != at) return 0;
    at = next->second;
  }
  return at == r_loop[0] ? uint32_t(corners) : 0;
}

// Positions and normals of the displaced vertices, read back from the object's vertex buffer
// when a displacement pass wrote it; false when there is none or it cannot be read.
bool readDisplacedVertices(MeshSceneObject& r_object, const SmartReference<Mesh>& p_source, std::vector<float>& r_positions,
                           std::vector<float>& r_normals) {
  // The output arrays are sized from p_source, so a buffer with another vertex count is refused;
  // the caller then takes the mesh's own streams instead.
  MeshBuffer* buffer = r_object.drawRecord.meshBuffer.get();
  if (!buffer || !r_object.staging.mGPUDeformed || buffer->numVertices() != p_source->numVertices()) return false;
  cpr::Buffer& vertices = buffer->vertexBuffer();
  const void* mapped = vertices.map(cpr::BUFFER_MAP_READ);
  if (!mapped) return false;
  const size_t count = size_t(p_source->numVertices()) * 3;
  r_positions.assign(count, 0.0f);
  r_normals.assign(count, 0.0f);
  // Both unpack calls read the mapped memory and must stay between map and unmap; the results are
  // copies that outlive the mapping.
  buffer->unpackPositions(static_cast<const uint32_t*>(mapped), p_source, r_positions.data());
  buffer->unpackNormals(static_cast<const uint32_t*>(mapped), p_source, r_normals.data());
  vertices.unmap();
  return true;
}

}  // namespace

const char* ExportMeshOptions::fieldName(uint32_t p_index) { return p_index < kCount ? kMeshFieldNames[p_index] : nullptr; }

// Returns a writable pointer into this object, valid only as long as the options live; a null or
// unknown name gives null. The match is exact, including case.
uint8_t* ExportMeshOptions::field(const char* p_name) {
  for (uint32_t i = 0; i < kCount; ++i)
    if (p_name && std::strcmp(p_name, kMeshFieldNames[i]) == 0) return bytes() + i;
  return nullptr;
}

// Works in numbered steps that build on each other: source mesh, vertex streams, index list,
// sub-meshes, polygons, weld. Lists such as subMeshes, indexRanges and polygonCorners are appended
// to, so r_data must come in fresh with nothing but its options set.
bool SceneExportMap::getExportMeshData(SceneObject* p_meshObject, ExportMeshData& r_data) const {
  if (!p_meshObject || p_meshObject->getTypeCode() != fourCC("MSHO")) {
    logWarning("SceneExportMap::getExportMeshData - No source mesh");
    return false;
  }
  auto& object = *static_cast<MeshSceneObject*>(p_meshObject);
  const ExportMeshOptions& options = r_data.options;
  MeshSubdivisionDescriptor* desc = object.subdivision.get();
  const bool subdivided = desc && desc->enabled;
  // A base mesh held by the descriptor wins even when subdivision is disabled; otherwise the
  // object's current mesh counts as the original.
  const SmartReference<Mesh> original = desc && desc->baseMesh ? desc->baseMesh : object.getMesh();

  // 1. The source mesh.
  SmartReference<Mesh> source;
  // Stays false when the original stands in for a missing subdivided mesh. The polygon groups and
  // index ranges below depend on this, as they must describe the mesh that is really exported, not
  // the one asked for.
  bool usesSubdivided = false;
  if (subdivided && options.applySubdivision) {
    source = object.getMesh();
    usesSubdivided = bool(source);
    if (!source) {
      source = original;
      if (!source) {
        logWarning("SceneExportMap::getExportMeshData - No subdiv or original source mesh");
        return false;
      }
      logWarning("SceneExportMap::getExportMeshData - No subdiv source mesh, fallback to original");
    }
  } else {
    source = original;
    if (!source) {
      logWarning("SceneExportMap::getExportMeshData - No source mesh");
      return false;
    }
  }
  const Mesh& mesh = *source;
  const uint32_t vertexCount = mesh.numVertices();

  // 2.-3. Attributes, displaced ones from the GPU when asked for and available.
  std::vector<float> displacedPositions, displacedNormals;
  const bool displaced =
      options.applyDisplacement && readDisplacedVertices(object, source, displacedPositions, displacedNormals);
  if (displaced) {
    r_data.positions = std::move(displacedPositions);
    r_data.normals = std::move(displacedNormals);
    // The readback yields positions and normals only, so the tangent streams are zeroed at full
    // length rather than filled with those of the undisplaced surface.
    r_data.tangents.assign(size_t(vertexCount) * 3, 0.0f);
    r_data.bitangents.assign(size_t(vertexCount) * 3, 0.0f);
  } else {
    copyStream(mesh, MESH_ATTR_POSITION, 3, r_data.positions);
    copyStream(mesh, MESH_ATTR_NORMAL, 3, r_data.normals);
    copyStream(mesh, MESH_ATTR_TANGENT, 3, r_data.tangents);
    copyStream(mesh, MESH_ATTR_BITANGENT, 3, r_data.bitangents);
  }
  if (options.vertexColors && mesh.attribute(MESH_ATTR_COLOR)) {
    const uint32_t components = mesh.components(MESH_ATTR_COLOR);
    const float* colors = mesh.attribute(MESH_ATTR_COLOR);
    // Four-component colours lose their fourth value, so v = 2 reads floats 8 to 10 and writes 6
    // to 8. Other component counts are copied unchanged.
    if (components == 4) {
      r_data.colors.resize(size_t(vertexCount) * 3);
      for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t c = 0; c < 3; ++c) r_data.colors[size_t(v) * 3 + c] = colors[size_t(v) * 4 + c];
    } else {
      r_data.colors.assign(colors, colors + size_t(vertexCount) * components);
    }
  }
  // uv0 has two floats for every vertex even when the mesh has no texture coordinates or the
  // option is off; uv1 gets no such filler.
  r_data.uv0.assign(size_t(vertexCount) * 2, 0.0f);
  if (options.texcoords0) copyStream(mesh, MESH_ATTR_TEXCOORD0, 2, r_data.uv0);
  if (options.texcoords1) copyStream(mesh, MESH_ATTR_TEXCOORD1, 2, r_data.uv1);
  r_data.vertexCount = vertexCount;

  // 4. The whole index list.
  const uint32_t indexCount = mesh.numIndices();
  if (indexCount) r_data.triangleIndices.assign(mesh.indices(), mesh.indices() + indexCount);

  // 5.-6. Sub-meshes.
  for (const SmartReference<SceneObject>& child : object.getChildren())
    if (child && child->getTypeCode() == fourCC("SMHO")) r_data.subMeshes.push_back(child.get());
  if (r_data.subMeshes.empty()) {
    logWarning("SceneExportMap::getExportMeshData - no submeshes for MeshSceneObject %s", object.name.c_str());
    return false;
  }
  const size_t subCount = r_data.subMeshes.size();
  r_data.subMeshTriangles.assign(subCount, {});
  r_data.subMeshPolygons.assign(subCount, {});

  // 7. Polygon groups, sorted, one per first index.
  std::vector<PolyGroup> groups = mesh.polyGroups;
  // The descriptor's ranges stand in only when the subdivided mesh itself is exported.
  if (groups.empty() && usesSubdivided && desc) groups = desc->polyGroupRanges;
  // Ascending order lets one forward cursor match groups to triangles below, and std::unique
  // removes only neighbouring duplicates, so the sort has to come first.
  std::sort(groups.begin(), groups.end(),
            [](const PolyGroup& p_a, const PolyGroup& p_b) { return p_a.indexStart < p_b.indexStart; });
  groups.erase(std::unique(groups.begin(), groups.end(),
                           [](const PolyGroup& p_a, const PolyGroup& p_b) { return p_a.indexStart == p_b.indexStart; }),
               groups.end());

  // 8. The fused map.
  bool weld = false;
  if (options.weld) {
    // The map is generated into the source mesh itself, although this method is const, and is
    // taken from there again while its size equals the vertex count.
    Mesh& writable = *source;
    if (writable.fusedIndexMap.size() != vertexCount) writable.generateFusedIndexMap(writable.fusedIndexMap);
    if (writable.fusedIndexMap.size() == vertexCount && r_data.positions.size() == size_t(vertexCount) * 3) {
      r_data.fusedIndexMap = writable.fusedIndexMap;
      weld = true;
    } else {
      logWarning("SceneExportMap::getExportMeshData - fusedIndexMap.size()(%i) != vertexCount(%i)",
                 int(writable.fusedIndexMap.size()), int(vertexCount));
    }
  }

  // 9. Per sub-mesh: its range, its polygons, its triangles.
  const float* positions = r_data.positions.size() == size_t(vertexCount) * 3 ? r_data.positions.data() : nullptr;
  // These are raw pointers into r_data, so positions and triangleIndices must not be resized or
  // swapped before the loop ends. The polygon code also needs the positions in their original
  // numbering, hence the weld at the very end.
  const uint32_t* indices = r_data.triangleIndices.data();
  // Shared by the sub-meshes and not reset between them. It moves on only when a walk stands
  // exactly on a group's indexStart; triangles met elsewhere go out singly.
  size_t cursor = 0;
  std::vector<uint32_t> loop;
  uint32_t firstPolygon = 0;
  for (size_t k = 0; k < subCount; ++k) {
    auto* sub = static_cast<SubMeshSceneObject*>(r_data.subMeshes[k]);
    ExportIndexRange range;
    // When the unsubdivided mesh stands in for a subdivided one, ranges come from the descriptor,
    // matched by the sub-mesh's position k among the children; otherwise the sub-mesh's current
    // draw range applies.
    if (subdivided && !usesSubdivided) {
      if (!desc || k >= desc->baseSubMeshRanges.size()) {
        logWarning("SceneExportMap::getExportMeshData - !indexRange for submesh %i of %i MeshSceneObject %s", int(k),
                   int(subCount), object.name.c_str());
        range = {0, 0};
      } else {
        range = {desc->baseSubMeshRanges[k].indexStart, desc->baseSubMeshRanges[k].indexCount};
      }
    } else {
      range = {sub->drawItem.currentRange.indexStart, sub->drawItem.currentRange.indexCount};
    }
    // A range past the index list would read outside it: the sub-mesh is left out (an empty
    // range keeps the per-sub-mesh lists parallel).
    if (uint64_t(range.first) + range.count > indexCount) {
      logWarning("sub-mesh range %u+%u exceeds %u indices of %s", range.first, range.count, indexCount,
                 sub->name.c_str());
      range.count = 0;
    }
    // Only whole triangles are kept: a count of 8 becomes 6.
    range.count -= range.count % 3;
    r_data.indexRanges.push_back(range);

    const uint32_t firstTriangle = range.first / 3, endTriangle = (range.first + range.count) / 3;
    const bool rangeAligned = range.first % 3 == 0;
    if (options.keepPolygons && !groups.empty()) {
      uint32_t polygons = 0;
      for (uint32_t t = firstTriangle; t < endTriangle;) {
        uint32_t run = 1;
        if (cursor < groups.size() && rangeAligned && groups[cursor].indexStart == t * 3) {
          // A group with a count of 0 is taken as one triangle, since t must advance by at least
          // one for the loop to end.
          run = std::max(groups[cursor].triangleCount, 1u);
          if (cursor + 1 < groups.size()) ++cursor;
        }
        // A group reaching past the sub-mesh is cut at its end: at t = 4 with endTriangle 6, a run
        // of 4 becomes 2.
        run = std::min(run, endTriangle - t);
        uint32_t corners = 0;
        if (run > 1 && positions) {
          loop.assign(size_t(run) + 2, 0);
          // The outline test is the second attempt, made only when this call does not return run +
          // 2 corners. Both write into loop, which is why it is sized for that count beforehand.
          corners = WireframeSubdivision::getPolygonIndices(positions, loop.data(), indices, t, run, false);
          if (corners != run + 2) corners = outlineOfRun(indices + size_t(t) * 3, run, loop);
        }
        if (run > 1 && corners == run + 2) {
          r_data.polygonCorners.insert(r_data.polygonCorners.end(), loop.begin(), loop.begin() + corners);
          r_data.subMeshPolygons[k].insert(r_data.subMeshPolygons[k].end(), loop.begin(), loop.begin() + corners);
          r_data.polygonSizes.push_back(int32_t(corners));
          ++polygons;
        } else {
          // A single triangle, or a run that does not chain into one outline: its triangles
          // stay, one polygon each, so the surface keeps no hole.
          for (uint32_t i = 0; i < run; ++i) {
            const uint32_t* tri = indices + size_t(t + i) * 3;
            r_data.polygonCorners.insert(r_data.polygonCorners.end(), tri, tri + 3);
            r_data.subMeshPolygons[k].insert(r_data.subMeshPolygons[k].end(), tri, tri + 3);
            r_data.polygonSizes.push_back(3);
            ++polygons;
          }
        }
        t += run;
      }
      // With 4 polygons in the first sub-mesh and 6 in the second, the first numbers are 0 and 4.
      // Both lists stay empty unless polygons are kept and groups exist.
      r_data.subMeshFirstPolygon.push_back(firstPolygon);
      r_data.subMeshPolygonCount.push_back(polygons);
      firstPolygon += polygons;
    }
    r_data.subMeshTriangles[k].assign(indices + range.first, indices + range.first + range.count);
  }

  // 10. The weld.
  if (weld) compactWeldedVertices(r_data);
  return true;
}

// Turns fusedIndexMap from vertex to representative into vertex to compact position, numbered by
// first use in triangleIndices. With map 0 1 0 3 and indices 3 2 1, representatives 3, 0 and 1
// become 0, 1 and 2, so the map ends as 1 2 1 0 with 3 positions.
void compactWeldedVertices(ExportMeshData& r_data) {
  const size_t n = r_data.positions.size() / 3;
  if (r_data.fusedIndexMap.size() != n) return;
  std::vector<uint32_t> first(n, UINT32_MAX);
  std::vector<float> welded(n * 3, 0.0f);
  uint32_t next = 0;
  for (const uint32_t v : r_data.triangleIndices) {
    if (v >= n) continue;
    const uint32_t r = r_data.fusedIndexMap[v];
    if (r >= n || first[r] != UINT32_MAX) continue;
    first[r] = next;
    std::memcpy(&welded[size_t(next) * 3], &r_data.positions[size_t(r) * 3], 3 * sizeof(float));
    ++next;
  }
  // Vertices whose representative no triangle reaches end as UINT32_MAX, which readers must not
  // use as an index.
  for (uint32_t& entry : r_data.fusedIndexMap) entry = entry < n ? first[entry] : UINT32_MAX;
  // The array keeps its old length with zeros past the last welded position, so vertexCount, not
  // the size, tells how many are valid. Triangle indices, normals and texture coordinates keep the
  // old vertex numbering and reach positions through fusedIndexMap.
  r_data.positions.swap(welded);
  r_data.vertexCount = next;
}

}  // namespace orvo
