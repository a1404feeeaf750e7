// The UV island pass: the weld graph, the flood fill, the island draw and the SVG outlines.
#include "bake/bakerpassuvisland.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bake/bakeidcolor.h"
#include "bake/bakemeshdraw.h"
#include "bake/bakeoutputfiles.h"
#include "bake/bakerequest.h"
#include "core/log.h"
#include "core/safefilewriter.h"
#include "cpr/render.h"
#include "mesh/mesh.h"

namespace orvo {

BakerPassUVIsland::~BakerPassUVIsland() = default;

// The containers refer to each other by index, so they are emptied together; clearing only some
// would leave ids pointing at entries that no longer exist.
void BakerPassUVIsland::clearGraph() {
  uvPositions.clear();
  uvVertexIds.clear();
  uvEdges.clear();
  uvEdgeIds.clear();
  edgeTriangles.clear();
  islands.clear();
  islandVertexData.clear();
  vertexEdges.clear();
  uvTriangles.clear();
  uvIndices.clear();
  triangleIds.clear();
}

// Returns the id of a UV position, making one on first sight. Matching is by exact value, so
// corners join only when both coordinates are equal. The id is the index into uvPositions and
// vertexEdges, which therefore must grow together.
uint32_t BakerPassUVIsland::weld(float p_u, float p_v) {
  auto found = uvVertexIds.find({p_u, p_v});
  if (found != uvVertexIds.end()) return found->second;
  const uint32_t id = uint32_t(uvPositions.size());
  uvVertexIds.emplace(std::make_pair(p_u, p_v), id);
  uvPositions.emplace_back(p_u, p_v);
  vertexEdges.emplace_back();
  return id;
}

// Edges have no direction: after (2, 5) is stored, a request for (5, 2) finds the same id. The
// stored pair keeps the order of the first request. uvEdges and edgeTriangles grow in step, as the
// id indexes both.
uint32_t BakerPassUVIsland::edge(uint32_t p_a, uint32_t p_b) {
  auto found = uvEdgeIds.find({p_a, p_b});
  if (found == uvEdgeIds.end()) found = uvEdgeIds.find({p_b, p_a});
  if (found != uvEdgeIds.end()) return found->second;
  const uint32_t id = uint32_t(uvEdges.size());
  uvEdgeIds.emplace(std::make_pair(p_a, p_b), id);
  uvEdges.emplace_back(p_a, p_b);
  edgeTriangles.emplace_back();
  return id;
}

void BakerPassUVIsland::addTriangles(const float* p_texCoords, uint32_t p_vertexCount, const uint32_t* p_indices,
                                     uint32_t p_first, uint32_t p_count) {
  if (!p_texCoords || !p_indices) return;
  // Leftover indices that do not make a whole triangle are ignored: with a count of 7, k takes 0
  // and 3 and the last index is unused.
  for (uint32_t k = 0; k + 2 < p_count; k += 3) {
    const uint32_t* corners = p_indices + p_first + k;
    bool usable = true;
    // All three corners are checked before any is welded, so a rejected triangle leaves no stray
    // vertex that would later count as an island. Non-finite coordinates are refused because a NaN
    // never equals itself and could not be found again by weld.
    for (int c = 0; c < 3 && usable; ++c)
      usable = corners[c] < p_vertexCount && std::isfinite(p_texCoords[2 * size_t(corners[c])]) &&
               std::isfinite(p_texCoords[2 * size_t(corners[c]) + 1]);
    if (!usable) continue;
    // 1. The corners welded in corner order.
    const uint32_t S = weld(p_texCoords[2 * size_t(corners[0])], p_texCoords[2 * size_t(corners[0]) + 1]);
    const uint32_t V = weld(p_texCoords[2 * size_t(corners[1])], p_texCoords[2 * size_t(corners[1]) + 1]);
    const uint32_t X = weld(p_texCoords[2 * size_t(corners[2])], p_texCoords[2 * size_t(corners[2]) + 1]);
    // 2. Its edges.
    const uint32_t e0 = edge(S, V), e1 = edge(V, X), e2 = edge(X, S);
    // 3. The triangle, once whatever its corner order.
    std::array<uint32_t, 3> key = {S, V, X};
    // Sorting makes the key independent of winding and starting corner: {5, 2, 9} and {9, 5, 2}
    // both become {2, 5, 9}. Mesh triangles stacked on the same UVs thus count once, and their
    // outer edges still have a single triangle, which svgText needs to see them as boundary.
    std::sort(key.begin(), key.end());
    if (triangleIds.count(key)) continue;
    const uint32_t T = uint32_t(uvTriangles.size());
    triangleIds.emplace(key, T);
    // Each corner records the two edges that meet there. findIslands walks these sets to reach
    // neighbours, and svgText to follow an outline.
    vertexEdges[S].insert({e0, e2});
    vertexEdges[V].insert({e0, e1});
    vertexEdges[X].insert({e1, e2});
    edgeTriangles[e0].push_back(T);
    edgeTriangles[e1].push_back(T);
    edgeTriangles[e2].push_back(T);
    uvTriangles.push_back({S, V, X, e0, e1, e2});
    uvIndices.insert(uvIndices.end(), {S, V, X});
  }
}

// Groups vertices connected through edges and fills three floats per vertex: u, v and the island's
// colour index. It needs the finished graph, since a triangle added later could join two islands.
void BakerPassUVIsland::findIslands() {
  islands.clear();
  islandVertexData.assign(uvPositions.size() * 3, 0.0f);
  // The flood fill keeps its work on an explicit stack, so one island of millions of vertices
  // costs memory, not call depth. Islands are numbered by their smallest vertex id.
  std::vector<uint8_t> visited(uvPositions.size(), 0);
  std::vector<uint32_t> work;
  for (uint32_t seed = 0; seed < uint32_t(uvPositions.size()); ++seed) {
    if (visited[seed]) continue;
    islands.emplace_back();
    std::set<uint32_t>& island = islands.back();
    uint32_t index = uint32_t(islands.size() - 1);
    if (index >= kBakeIdLimit) {
      if (!m_indexWrapWarned)
        logWarning("more than %u UV islands; islands from %u on repeat the colours from 0", kBakeIdLimit - 1,
                   kBakeIdLimit);
      m_indexWrapWarned = true;
      // Only the colour index wraps; the island keeps its own entry in islands. Island
      // kBakeIdLimit + 2 is drawn with index 2, and svgText applies the same modulo so that the
      // outlines match the map.
      index %= kBakeIdLimit;
    }
    visited[seed] = 1;
    work.assign(1, seed);
    while (!work.empty()) {
      const uint32_t x = work.back();
      work.pop_back();
      islandVertexData[3 * size_t(x)] = uvPositions[x].first;
      islandVertexData[3 * size_t(x) + 1] = uvPositions[x].second;
      islandVertexData[3 * size_t(x) + 2] = float(index);
      island.insert(x);
      for (uint32_t e : vertexEdges[x]) {
        const uint32_t y = uvEdges[e].first == x ? uvEdges[e].second : uvEdges[e].first;
        if (visited[y]) continue;
        // Marked when pushed rather than when popped, so a vertex reachable through several edges
        // enters the stack once.
        visited[y] = 1;
        work.push_back(y);
      }
    }
  }
}

void BakerPassUVIsland::beginBake(BakeContext& r_context) {
  // Whatever a bake that stopped early left behind.
  m_triangles.release();
  clearGraph();
  m_indexWrapWarned = false;
  // 1-2. Every destination sub-mesh of every group.
  for (uint32_t g = 0; g < r_context.groupCount; ++g) {
    for (const SmartReference<SubMeshSceneObject>& subMesh : r_context.groups[g].destinationSubMeshes) {
      MeshSceneObject* object = bakeParentMesh(subMesh.get());
      const Mesh* mesh = object ? object->mesh.get() : nullptr;
      // addTriangles steps through the coordinates two floats at a time, so a mesh with any other
      // component count is passed over.
      if (!mesh || mesh->components(MESH_ATTR_TEXCOORD0) != 2) continue;
      const SubMeshRange& range = subMesh->drawItem.currentRange;
      // The range is cut to the indices the mesh really has: start 300 and count 600 in a mesh of
      // 800 indices gives end 800, so 500 are passed on. The test below also keeps the unsigned
      // subtraction from wrapping.
      const uint32_t end = std::min(range.indexStart + range.indexCount, mesh->numIndices());
      if (range.indexStart >= end) continue;
      addTriangles(mesh->attribute(MESH_ATTR_TEXCOORD0), mesh->numVertices(), mesh->indices(), range.indexStart,
                   end - range.indexStart);
    }
  }
  // 3.
  findIslands();
  // 4.
  if (!m_islandShader) m_islandShader = getShaderResource("data/shader/bake/UV.vert", "data/shader/bake/UVIsland.frag");
  ShaderResource* shader = readyBakeShader(m_islandShader);
  // The graph stays filled without a shader, so the SVG outlines can still be written although
  // there are no triangles to draw.
  if (!shader) return;
  // 5.
  m_triangles.create(islandVertexData.data(), islandVertexData.size(), 3, uvIndices.data(), uvIndices.size(),
                     shader->shader(), "UV island");
}

bool BakerPassUVIsland::bake(BakeContext& r_context) {
  // 1.
  if (!m_islandShader) return false;
  ShaderResource* shader = readyBakeShader(m_islandShader);
  if (!shader) return false;
  // 2. Without triangles the map stays cleared.
  cpr::Render::setShader(&shader->shader());
  // The triangles are kept in UV space for the whole bake; this scale and bias places them for the
  // current tile.
  cpr::Render::setVec4Array("uScaleBias", r_context.tileScaleBias, 1);
  m_triangles.draw();
  return true;
}

std::string BakerPassUVIsland::svgText(int32_t p_width, int32_t p_height) const {
  const float W = float(p_width), H = float(p_height);
  std::string text = "<svg id=\"Pellivar Kelvane SVG Export\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                     std::to_string(p_width) + "\" height=\"" + std::to_string(p_height) + "\">\n";
  auto point = [&](uint32_t p_vertex) {
    char buffer[96];
    const float x = W * uvPositions[p_vertex].first;
    // SVG's y axis points down while v points up, hence the flip: with a height of 1024, v = 0.25
    // lands at y = 768.
    const float y = H - H * uvPositions[p_vertex].second;
    std::snprintf(buffer, sizeof(buffer), "%f,%f ", double(x), double(y));
    return std::string(buffer);
  };
  for (size_t j = 0; j < islands.size(); ++j) {
    // 1. The island's boundary: edges of its vertices with fewer than two triangles.
    std::set<uint32_t> boundary;
    for (uint32_t vertex : islands[j])
      for (uint32_t e : vertexEdges[vertex])
        if (edgeTriangles[e].size() < 2) boundary.insert(e);
    if (boundary.size() < 3) continue;
    // 2-4.
    text += "<path style=\"fill: #" + bakeIdColorHex(uint32_t(j % kBakeIdLimit)) + ";\" d=\"";
    // Each pass traces one closed loop, so holes and separate outlines become further subpaths of
    // the same path. For a quad of triangles 0-1-2 and 0-2-3, the shared edge 0-2 has two
    // triangles and is left out, and the walk gives 0, 1, 2, 3 and then the first point again.
    while (!boundary.empty()) {
      text += "M ";
      uint32_t current = uvEdges[*boundary.begin()].first;
      std::string first;
      while (true) {
        // The lowest remaining boundary edge at the current vertex (its edge set is ordered).
        uint32_t next = UINT32_MAX;
        for (uint32_t e : vertexEdges[current])
          if (boundary.count(e)) {
            next = e;
            break;
          }
        if (next == UINT32_MAX) break;
        const std::string p = point(current);
        text += p;
        if (first.empty()) first = p;
        // Erasing the edge as it is walked ends the loop: the walk stops once the current vertex
        // has no boundary edge left.
        boundary.erase(next);
        current = uvEdges[next].first == current ? uvEdges[next].second : uvEdges[next].first;
      }
      text += first + "z";
      if (!boundary.empty()) text += "\n";
    }
    text += "\" />\n";
  }
  text += " </svg>\n";
  return text;
}

bool BakerPassUVIsland::writeSvg(BakeContext& r_context) {
  const std::string path = makeMapFileName(r_context.outputPath, "uvisland", "svg");
  const std::string text = svgText(r_context.width, r_context.height);
  int error = 0;
  const bool written = writeFileSafely(path.c_str(), text.data(), int64_t(text.size()), FILE_OPEN_DEFAULT, &error);
  // When the writer reports no error code, EIO stands in so the log still gives a reason.
  if (!written) logError("cannot write %s: %s", path.c_str(), std::strerror(error ? error : EIO));
  // The callback is told about failed writes too, through its last argument.
  if (r_context.fileWritten) r_context.fileWritten(path, r_context.width, r_context.height, written);
  return written;
}

void BakerPassUVIsland::finishBake(BakeContext& r_context) {
  // The outlines are built from the graph, so they have to be written before it is cleared. A
  // failed write does not stop the cleanup.
  if (exportSvg) writeSvg(r_context);
  clearGraph();
  m_triangles.release();
}

}  // namespace orvo
