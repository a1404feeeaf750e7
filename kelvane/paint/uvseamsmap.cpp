// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/uvseamsmap.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "layers/layerproject.h"
#include "mesh/mesh.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

UVSeamsMap& UVSeamsMap::shared() {
  static UVSeamsMap map;
  return map;
}

bool UVSeamsMap::refresh(const LayerProject* p_project) {
  if (!p_project) {
    if (m_width || m_height) resize(0, 0);
    m_links.clear();
    return false;
  }
  const uint32_t w = uint32_t(std::max(0, p_project->mapOptions.projectWidth));
  const uint32_t h = uint32_t(std::max(0, p_project->mapOptions.projectHeight));
  if (p_project->linkedMeshesHash == m_key && w == m_width && h == m_height) return true;
  // Every mesh object once, in the order its first linked sub-mesh has in the project.
  std::vector<Mesh*> meshes;
  std::vector<const MeshSceneObject*> seen;
  for (const SmartReference<SubMeshSceneObject>& sub : p_project->linkedMeshes.meshes) {
    const MeshSceneObject* object = sub ? sub->getParentMesh() : nullptr;
    if (!object || !object->mesh || std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
    seen.push_back(object);
    meshes.push_back(object->mesh.get());
  }
  rebuild(meshes, w, h, p_project->linkedMeshesHash);
  return true;
}

void UVSeamsMap::rebuild(const std::vector<Mesh*>& p_meshes, uint32_t p_width, uint32_t p_height, uint64_t p_key) {
  m_key = p_key;
  resize(p_width, p_height);
  resetIdentity();
  m_links.clear();
  static bool s_valenceWarned = false;
  for (Mesh* mesh : p_meshes) {
    if (!mesh) continue;
    if (!linkMeshSeams(*mesh) && !s_valenceWarned) {
      s_valenceWarned = true;
      logWarning("UVSeamsMap::refresh - !generateVertexValenceMap");
    }
  }
  collectLinks();
}

bool UVSeamsMap::linkMeshSeams(Mesh& r_mesh) {
  const uint32_t vertices = r_mesh.numVertices();
  if (r_mesh.fusedIndexMap.size() != vertices) r_mesh.generateFusedIndexMap(r_mesh.fusedIndexMap);
  // The stored valence map is the fused one (triangles listed under each position's
  // representative): every other reader of the mesh's map expects that form, and only it lists
  // the triangles of all the copies of a split vertex.
  if (r_mesh.vertexValenceMap.empty() && !r_mesh.generateVertexValenceMap(r_mesh.vertexValenceMap, true)) {
    r_mesh.vertexValenceMap.clear();
    return false;
  }
  if (r_mesh.vertexValenceMap.empty() || r_mesh.fusedIndexMap.size() != vertices) return true;
  const uint32_t* index = r_mesh.indices();
  const uint32_t* fused = r_mesh.fusedIndexMap.data();
  const uint32_t triangles = r_mesh.numTriangles();
  // A vertex can lie on a seam when its position is split: other vertices share its
  // representative. (The representative itself is one of the copies; an edge joining a
  // representative on one end to a copy on the other is as much a seam as any.)
  std::vector<uint8_t> split(vertices, 0);
  for (uint32_t v = 0; v < vertices; ++v)
    if (fused[v] != v && fused[v] < vertices) split[v] = split[fused[v]] = 1;
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t k[3] = {index[3 * t], index[3 * t + 1], index[3 * t + 2]};
    if (k[0] >= vertices || k[1] >= vertices || k[2] >= vertices) continue;
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = k[e], b = k[(e + 1) % 3];
      if (split[a] && split[b]) linkSeamEdge(r_mesh, a, b);
    }
  }
  return true;
}

void UVSeamsMap::linkSeamEdge(const Mesh& p_mesh, uint32_t p_a, uint32_t p_b) {
  const uint32_t vertices = p_mesh.numVertices();
  const std::vector<uint32_t>& fused = p_mesh.fusedIndexMap;
  const std::vector<uint32_t>& valence = p_mesh.vertexValenceMap;
  const float* uv = p_mesh.attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t stride = p_mesh.components(MESH_ATTR_TEXCOORD0);
  if (!uv || stride < 2 || fused.size() != vertices || p_a >= vertices || p_b >= vertices) return;
  const size_t headWords = 2 * size_t(vertices);
  const uint32_t fa = fused[p_a], fb = fused[p_b];
  if (fb >= vertices || valence.size() < headWords) return;
  const uint32_t count = valence[2 * size_t(fb)], offset = valence[2 * size_t(fb) + 1];
  if (headWords + size_t(offset) + count > valence.size()) return;
  const uint32_t* index = p_mesh.indices();
  const uint32_t triangles = p_mesh.numTriangles();
  auto texcoord = [&](uint32_t p_vertex, float& r_u, float& r_v) {
    r_u = uv[size_t(p_vertex) * stride];
    r_v = uv[size_t(p_vertex) * stride + 1];
  };
  Segment seam;
  texcoord(p_b, seam.u0, seam.v0);
  texcoord(p_a, seam.u1, seam.v1);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t t = valence[headWords + offset + i];
    if (t >= triangles) continue;
    const uint32_t c[3] = {index[3 * t], index[3 * t + 1], index[3 * t + 2]};
    if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
    const uint32_t g[3] = {fused[c[0]], fused[c[1]], fused[c[2]]};
    for (int e = 0; e < 3; ++e) {
      const int n = (e + 1) % 3;
      if (g[e] == fb && g[n] == fa && c[e] != p_b && c[n] != p_a) {
        Segment other;
        texcoord(c[e], other.u0, other.v0);
        texcoord(c[n], other.u1, other.v1);
        linkUVSegments(other, seam);
        break;
      }
    }
  }
}

void UVSeamsMap::linkUVSegments(const Segment& p_a, const Segment& p_b) {
  const double w = m_width, h = m_height;
  const double extent = std::max({std::fabs(double(p_a.u1) - p_a.u0) * w, std::fabs(double(p_a.v1) - p_a.v0) * h,
                                  std::fabs(double(p_b.u1) - p_b.u0) * w, std::fabs(double(p_b.v1) - p_b.v0) * h});
  // A texture coordinate far outside any tile must not ask for billions of samples.
  const double samples = std::min(2.0 * extent + 4.0, double(1u << 24));
  if (!std::isfinite(samples)) return;
  linkUVSegments(p_a, p_b, uint32_t(samples));
}

void UVSeamsMap::linkUVSegments(const Segment& p_a, const Segment& p_b, uint32_t p_samples) {
  if (p_samples < 2 || empty()) return;
  for (uint32_t i = 0; i < p_samples; ++i) {
    const float t = float(i) / float(p_samples - 1);
    float ua = p_a.u0 + t * (p_a.u1 - p_a.u0), va = p_a.v0 + t * (p_a.v1 - p_a.v0);
    float ub = p_b.u0 + t * (p_b.u1 - p_b.u0), vb = p_b.v0 + t * (p_b.v1 - p_b.v0);
    Texel a, b;
    const bool inA = uvToTexel(ua, va, a.x, a.y);
    const bool inB = uvToTexel(ub, vb, b.x, b.y);
    if (inA && inB) setLink(a, b);
  }
}

}  // namespace orvo
