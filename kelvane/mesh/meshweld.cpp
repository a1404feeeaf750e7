#include "mesh/meshweld.h"

#include <cstring>
#include <vector>

#include "mesh/meshhash.h"

namespace orvo {

namespace {

// A new mesh with the input's counts except the vertex count, its polygon groups and every
// slot's component count.
SmartReference<Mesh> deriveMesh(const Mesh& p_source, uint32_t p_vertices) {
  MeshDesc desc = p_source.desc();
  desc.numVertices = p_vertices;
  SmartReference<Mesh> mesh = makeReference<Mesh>(desc);
  mesh->polyGroups = p_source.polyGroups;
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    if (p_source.components(slot)) mesh->setVertexAttribute(slot, p_source.components(slot));
  }
  return mesh;
}

void copyVertex(const Mesh& p_source, uint32_t p_from, Mesh& r_target, uint32_t p_to) {
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    const uint32_t comps = p_source.components(slot);
    if (!comps || !r_target.attribute(slot)) continue;
    std::memcpy(r_target.attribute(slot) + size_t(p_to) * comps, p_source.attribute(slot) + size_t(p_from) * comps, comps * 4);
  }
}

// The compared bytes of one vertex, slot by slot.
struct VertexKey {
  const Mesh& mesh;
  uint32_t mask;

  uint64_t hash(uint32_t p_vertex) const {
    uint64_t h = kFnv1OffsetBasis;
    for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
      const uint32_t comps = mesh.components(slot);
      if (!comps || (mask & (1u << slot))) continue;
      h = fnv1Hash(mesh.attribute(slot) + size_t(p_vertex) * comps, comps * 4, h);
    }
    return h;
  }
  bool same(uint32_t a, uint32_t b) const {
    for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
      const uint32_t comps = mesh.components(slot);
      if (!comps || (mask & (1u << slot))) continue;
      const float* values = mesh.attribute(slot);
      if (std::memcmp(values + size_t(a) * comps, values + size_t(b) * comps, comps * 4) != 0) return false;
    }
    return true;
  }
};

struct HashEntry {
  uint64_t hash;
  uint32_t vertex;  // weld: the result vertex; split: the corner vertex first seen
};

}  // namespace

SmartReference<Mesh> expandMeshVertices(SmartReference<Mesh> p_mesh) {
  if (!p_mesh) return nullptr;
  const Mesh& source = *p_mesh;
  const uint32_t count = source.numIndices(), vertices = source.numVertices();
  SmartReference<Mesh> result = deriveMesh(source, count);
  const uint32_t* index = source.indices();
  for (uint32_t j = 0; j < count; ++j) {
    // An index past the vertex count (a broken mesh) gives the corner vertex 0's values.
    const uint32_t v = index[j] < vertices ? index[j] : 0;
    if (vertices) copyVertex(source, v, *result, j);
    result->indices()[j] = j;
  }
  std::vector<uint32_t> lastCorner(vertices, 0);
  for (uint32_t j = 0; j < count; ++j) {
    if (index[j] < vertices) lastCorner[index[j]] = j;
  }
  for (uint32_t w = 0; w < source.numWireframeIndices(); ++w) {
    const uint32_t v = source.wireframeIndices()[w];
    result->wireframeIndices()[w] = v < vertices ? lastCorner[v] : 0;
  }
  return result;
}

SmartReference<Mesh> weldMeshVertices(SmartReference<Mesh> p_mesh, uint32_t p_ignoreMask) {
  if (!p_mesh) return nullptr;
  const Mesh& source = *p_mesh;
  const uint32_t vertices = source.numVertices();
  const VertexKey key{source, p_ignoreMask};
  // The table's 16384 buckets are filled one bucket at a time: the vertices are first ordered
  // by bucket (keeping vertex order inside each), so that each bucket's linear search stays in
  // cache. The outcome is the one-pass weld's: each vertex finds the first earlier vertex of
  // its bucket with the same hash and bytes (equal hashes are confirmed by the bytes, so a
  // collision never merges different vertices).
  constexpr uint32_t kBuckets = MeshHashTable<HashEntry>::kBuckets;
  std::vector<uint64_t> hashes(vertices);
  std::vector<uint32_t> start(kBuckets + 1, 0);
  for (uint32_t v = 0; v < vertices; ++v) {
    hashes[v] = key.hash(v);
    ++start[(hashes[v] & (kBuckets - 1)) + 1];
  }
  for (uint32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  // The vertices in bucket order with their hashes beside them, so that the searches below
  // read memory in order.
  std::vector<HashEntry> ordered(vertices);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t v = 0; v < vertices; ++v) ordered[fill[hashes[v] & (kBuckets - 1)]++] = {hashes[v], v};
  }
  hashes = std::vector<uint64_t>();
  std::vector<uint32_t> first(vertices);  // the first vertex with the same bytes
  std::vector<HashEntry> bucket;
  bucket.reserve(64);
  for (uint32_t b = 0; b < kBuckets; ++b) {
    bucket.clear();
    for (uint32_t k = start[b]; k < start[b + 1]; ++k) {
      const HashEntry& current = ordered[k];
      uint32_t found = UINT32_MAX;
      for (const HashEntry& entry : bucket) {
        if (entry.hash == current.hash && key.same(entry.vertex, current.vertex)) {
          found = entry.vertex;
          break;
        }
      }
      if (found == UINT32_MAX) {
        found = current.vertex;
        if (bucket.size() == bucket.capacity()) bucket.reserve(bucket.capacity() + bucket.capacity() / 2);
        bucket.push_back(current);
      }
      first[current.vertex] = found;
    }
  }
  ordered = std::vector<HashEntry>();
  // Result vertices in order of first appearance, each copied from its first source vertex.
  std::vector<uint32_t> mapping(vertices), sources;
  sources.reserve(vertices);
  for (uint32_t v = 0; v < vertices; ++v) {
    if (first[v] == v) {
      mapping[v] = uint32_t(sources.size());
      sources.push_back(v);
    } else {
      mapping[v] = mapping[first[v]];
    }
  }
  SmartReference<Mesh> result = deriveMesh(source, uint32_t(sources.size()));
  for (uint32_t k = 0; k < sources.size(); ++k) copyVertex(source, sources[k], *result, k);
  for (uint32_t i = 0; i < source.numIndices(); ++i) {
    const uint32_t v = source.indices()[i];
    result->indices()[i] = v < vertices ? mapping[v] : v;
  }
  for (uint32_t i = 0; i < source.numWireframeIndices(); ++i) {
    const uint32_t v = source.wireframeIndices()[i];
    result->wireframeIndices()[i] = v < vertices ? mapping[v] : v;
  }
  return result;
}

SmartReference<Mesh> splitMirroredVertices(SmartReference<Mesh> p_mesh) {
  if (!p_mesh) return nullptr;
  if (p_mesh->components(MESH_ATTR_TEXCOORD0) < 2) return p_mesh;
  SmartReference<Mesh> expanded = expandMeshVertices(p_mesh);
  p_mesh.release();
  const Mesh& corners = *expanded;
  const uint32_t count = corners.numVertices();
  const uint32_t uvStride = corners.components(MESH_ATTR_TEXCOORD0);
  const float* uv = corners.attribute(MESH_ATTR_TEXCOORD0);
  // Mirrored: clockwise in texture space.
  std::vector<uint8_t> mirrored(count, 0);
  for (uint32_t t = 0; t + 3 <= count; t += 3) {
    const float* a = uv + size_t(t) * uvStride;
    const float* b = uv + size_t(t + 1) * uvStride;
    const float* c = uv + size_t(t + 2) * uvStride;
    const bool flag = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) < 0.0f;
    mirrored[t] = mirrored[t + 1] = mirrored[t + 2] = flag;
  }
  const VertexKey key{corners, ~((1u << MESH_ATTR_POSITION) | (1u << MESH_ATTR_TEXCOORD0))};
  MeshHashTable<HashEntry> table;
  std::vector<uint32_t> number(count);
  std::vector<uint32_t> moved;  // corner vertices that received a new number, in order
  for (uint32_t v = 0; v < count; ++v) {
    number[v] = v;
    const uint64_t hash = key.hash(v);
    const HashEntry* known = nullptr;
    for (const HashEntry& entry : table.bucket(hash)) {
      if (entry.hash == hash && key.same(entry.vertex, v)) {
        known = &entry;
        break;
      }
    }
    if (!known) {
      table.append(hash, {hash, v});
    } else if (mirrored[known->vertex] != mirrored[v]) {
      number[v] = count + uint32_t(moved.size());
      moved.push_back(v);
    }
  }
  SmartReference<Mesh> split = deriveMesh(corners, count + uint32_t(moved.size()));
  for (uint32_t v = 0; v < count; ++v) copyVertex(corners, v, *split, v);
  const uint32_t bitangentComps = corners.components(MESH_ATTR_BITANGENT);
  for (uint32_t k = 0; k < moved.size(); ++k) {
    copyVertex(corners, moved[k], *split, count + k);
    if (bitangentComps) {
      float* b = split->attribute(MESH_ATTR_BITANGENT) + size_t(count + k) * bitangentComps;
      for (uint32_t c = 0; c < bitangentComps; ++c) b[c] = -b[c];
    }
  }
  for (uint32_t i = 0; i < corners.numIndices(); ++i) split->indices()[i] = number[corners.indices()[i]];
  for (uint32_t i = 0; i < corners.numWireframeIndices(); ++i) {
    const uint32_t v = corners.wireframeIndices()[i];
    split->wireframeIndices()[i] = v < count ? number[v] : v;
  }
  return weldMeshVertices(split, 0);
}

}  // namespace orvo
