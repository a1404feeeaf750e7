// MikkTSpace through the generator interface. The algorithm gives one tangent frame per
// triangle corner; the result has one vertex per distinct set of corner values (the corner's
// vertex with the frame found for that corner), numbered in order of first appearance over the
// corners. That is what expanding the mesh to one vertex per corner, generating and welding
// identical vertices gives, computed here on the indexed mesh: the generator reads through the
// index array, and corners are merged by their vertex's class (vertices whose bytes, the frame
// slots aside, are identical) and the bytes of their frame.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/rangeworkers.h"
#include "mesh/meshweld.h"
#include "mesh/mikktspace.h"
#include "mesh/tangentgenerator.h"
#include "mesh/tangentinputscale.h"
#include "mesh/vec3.h"

namespace orvo {

namespace {

constexpr uint32_t kFrameSlots = (1u << MESH_ATTR_TANGENT) | (1u << MESH_ATTR_BITANGENT);
constexpr uint32_t kNone = UINT32_MAX;

// The frames of p_mesh's corners read through p_index, 6 floats a corner: the tangent, then
// sign x (N x T) as the bitangent. Whole triangles only, so the corners of a trailing partial
// triangle keep zero frames. False when the generator fails.
bool generateFrames(const Mesh& p_mesh, const uint32_t* p_index, uint32_t p_corners, std::unique_ptr<float[]>& r_frames) {
  // The generator sets every corner of a whole triangle; only the rest are zeroed here.
  r_frames.reset(new float[6 * size_t(p_corners)]);
  std::fill(r_frames.get() + 6 * size_t(p_corners / 3 * 3), r_frames.get() + 6 * size_t(p_corners), 0.0f);
  MikkTSpaceInput input;
  input.triangles = p_corners / 3;
  input.vertices = p_mesh.numVertices();
  input.indices = p_index;
  std::unique_ptr<float[]> scaled;
  const bool useScaled = scaledTangentPositions(p_mesh, scaled);
  input.positions = useScaled ? scaled.get() : p_mesh.attribute(MESH_ATTR_POSITION);
  input.normals = p_mesh.attribute(MESH_ATTR_NORMAL);
  input.texcoords = p_mesh.attribute(MESH_ATTR_TEXCOORD0);
  input.positionStride = useScaled ? 3 : p_mesh.components(MESH_ATTR_POSITION);
  input.normalStride = p_mesh.components(MESH_ATTR_NORMAL);
  input.texcoordStride = p_mesh.components(MESH_ATTR_TEXCOORD0);
  // The generator leaves each corner's tangent in the frame and its bitangent sign in the
  // bitangent's first float.
  if (!generateMikkTSpace(input, r_frames.get(), 6, 180.0f)) return false;
  const float* normals = input.normals;
  const uint32_t normalStride = input.normalStride;
  float* frames = r_frames.get();
  forEachRange(3 * input.triangles, 16384, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t c = p_first; c < p_end; ++c) {
      float* frame = frames + 6 * size_t(c);
      const Vec3 t = load(frame);
      store(frame + 3, cross(load(normals + size_t(normalStride) * p_index[c]), t) * frame[3]);
    }
  });
  return true;
}

// The slots a vertex class compares: every slot of the mesh but the two frame slots.
struct ClassSlots {
  const float* values[kMeshAttributeSlots];
  uint32_t components[kMeshAttributeSlots];
  uint32_t count = 0;
  explicit ClassSlots(const Mesh& p_mesh) {
    for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
      if (!p_mesh.components(slot) || (kFrameSlots & (1u << slot))) continue;
      values[count] = p_mesh.attribute(slot);
      components[count++] = p_mesh.components(slot);
    }
  }
  uint64_t hash(uint32_t p_vertex) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t s = 0; s < count; ++s) {
      const float* v = values[s] + size_t(p_vertex) * components[s];
      for (uint32_t c = 0; c < components[s]; ++c) {
        uint32_t bits;
        std::memcpy(&bits, v + c, 4);
        h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
      }
    }
    return h;
  }
  bool same(uint32_t a, uint32_t b) const {
    for (uint32_t s = 0; s < count; ++s) {
      const size_t n = components[s];
      if (std::memcmp(values[s] + a * n, values[s] + b * n, n * 4) != 0) return false;
    }
    return true;
  }
};

// Per vertex the first vertex with the same bytes outside the frame slots (bytes compared
// exactly: 0.0 and -0.0 differ, as in the weld). The hashes are found in ranges on the range
// workers; the table is filled in vertex order.
std::vector<uint32_t> vertexClasses(const Mesh& p_mesh) {
  const uint32_t vertices = p_mesh.numVertices();
  const ClassSlots slots(p_mesh);
  std::vector<uint64_t> hashes(vertices);
  forEachRange(vertices, 8192, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t v = p_first; v < p_end; ++v) hashes[v] = slots.hash(v);
  });
  uint32_t tableSize = 1024;
  while (tableSize < 2 * uint64_t(vertices)) tableSize *= 2;
  std::vector<uint32_t> table(tableSize, kNone);
  std::vector<uint32_t> classes(vertices);
  for (uint32_t v = 0; v < vertices; ++v) {
    uint32_t at = uint32_t(hashes[v]) & (tableSize - 1);
    for (;;) {
      const uint32_t known = table[at];
      if (known == kNone) {
        table[at] = v;
        classes[v] = v;
        break;
      }
      if (hashes[known] == hashes[v] && slots.same(known, v)) {
        classes[v] = known;
        break;
      }
      at = (at + 1) & (tableSize - 1);
    }
  }
  return classes;
}

// Whether two corners' frames have the same bytes.
inline bool sameFrame(const float* a, const float* b) {
  uint64_t x[3], y[3];
  std::memcpy(x, a, 24);
  std::memcpy(y, b, 24);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

bool indicesInRange(const Mesh& p_mesh) {
  const uint32_t* index = p_mesh.indices();
  uint32_t highest = 0;
  for (uint32_t i = 0; i < p_mesh.numIndices(); ++i) highest = std::max(highest, index[i]);
  return highest < p_mesh.numVertices();
}

// The result vertices of p_corners corners: the first corner of each distinct (vertex class,
// frame bytes) makes one, numbered in corner order, and each corner takes the one of its class
// and frame. Corners are listed by class in ranges (each class's few corners sorted), each class
// finds its corners' first corners alone, and the first corners are numbered over ranges of
// corners from the counts of the ranges before them.
void weldCorners(const std::vector<uint32_t>& p_classes, const uint32_t* p_index, uint32_t p_corners, const float* p_frames,
                 std::vector<uint32_t>& r_firstCorner, uint32_t* r_cornerVertex) {
  constexpr uint32_t kCornersPerRange = 24576, kClassesPerRange = 2048;
  const uint32_t vertices = uint32_t(p_classes.size());
  std::vector<uint32_t> start(size_t(vertices) + 1, 0);
  forEachRange(p_corners, kCornersPerRange, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t c = p_first; c < p_end; ++c)
      std::atomic_ref<uint32_t>(start[p_classes[p_index[c]] + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  for (size_t v = 1; v <= vertices; ++v) start[v] += start[v - 1];
  std::vector<uint32_t> byClass(p_corners);
  {
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    forEachRange(p_corners, kCornersPerRange, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t c = p_first; c < p_end; ++c)
        byClass[std::atomic_ref<uint32_t>(at[p_classes[p_index[c]]]).fetch_add(1, std::memory_order_relaxed)] = c;
    });
  }
  // Per corner the first corner of its class with its frame.
  std::vector<uint32_t> leader(p_corners);
  forEachRange(vertices, kClassesPerRange, [&](uint32_t p_first, uint32_t p_end) {
    std::vector<uint32_t> distinct;
    for (uint32_t v = p_first; v < p_end; ++v) {
      uint32_t* first = byClass.data() + start[v];
      uint32_t* end = byClass.data() + start[v + 1];
      std::sort(first, end);
      distinct.clear();
      for (const uint32_t* i = first; i < end; ++i) {
        const float* frame = p_frames + 6 * size_t(*i);
        size_t d = 0;
        while (d < distinct.size() && !sameFrame(p_frames + 6 * size_t(distinct[d]), frame)) ++d;
        if (d == distinct.size()) distinct.push_back(*i);
        leader[*i] = distinct[d];
      }
    }
  });
  // First corners counted per range of corners, then numbered.
  const uint32_t ranges = (p_corners + kCornersPerRange - 1) / kCornersPerRange;
  std::vector<uint32_t> offset(size_t(ranges) + 1, 0);
  forEachRange(p_corners, kCornersPerRange, [&](uint32_t p_first, uint32_t p_end) {
    uint32_t count = 0;
    for (uint32_t c = p_first; c < p_end; ++c) count += leader[c] == c;
    offset[p_first / kCornersPerRange + 1] = count;
  });
  for (uint32_t r = 1; r <= ranges; ++r) offset[r] += offset[r - 1];
  r_firstCorner.resize(offset[ranges]);
  std::vector<uint32_t>& number = byClass;  // per first corner its result vertex
  forEachRange(p_corners, kCornersPerRange, [&](uint32_t p_first, uint32_t p_end) {
    uint32_t next = offset[p_first / kCornersPerRange];
    for (uint32_t c = p_first; c < p_end; ++c) {
      if (leader[c] != c) continue;
      number[c] = next;
      r_firstCorner[next++] = c;
    }
  });
  forEachRange(p_corners, kCornersPerRange, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t c = p_first; c < p_end; ++c) r_cornerVertex[c] = number[leader[c]];
  });
}

// The expand, generate, weld round trip, for meshes whose indices reach past their vertices
// (such corners read vertex 0's values, as expandMeshVertices gives them).
SmartReference<Mesh> generateExpanded(SmartReference<Mesh> p_mesh) {
  SmartReference<Mesh> corners = expandMeshVertices(std::move(p_mesh));
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
    if (corners->components(slot) != 3) corners->setVertexAttribute(slot, 3);
    float* values = corners->attribute(slot);
    std::fill(values, values + 3 * size_t(corners->numVertices()), 0.0f);
  }
  // Whole triangles only: a trailing partial triangle keeps zero tangents.
  const uint32_t corner = corners->numIndices();
  std::unique_ptr<float[]> frames;
  if (!generateFrames(*corners, corners->indices(), corner, frames)) return nullptr;
  for (uint32_t c = 0; c < corner; ++c) {
    std::memcpy(corners->attribute(MESH_ATTR_TANGENT) + 3 * size_t(c), &frames[6 * size_t(c)], 12);
    std::memcpy(corners->attribute(MESH_ATTR_BITANGENT) + 3 * size_t(c), &frames[6 * size_t(c) + 3], 12);
  }
  return weldMeshVertices(std::move(corners), 0);
}

}  // namespace

SmartReference<Mesh> TangentGeneratorMikk::generate(SmartReference<Mesh> p_mesh, bool p_fast) {
  if (p_fast || (p_mesh && p_mesh->numIndices() >= kMaxIndices)) return TangentGenerator::generate(std::move(p_mesh), p_fast);
  if (!p_mesh || !hasTangentInputs(*p_mesh)) return nullptr;
  if (!indicesInRange(*p_mesh)) return generateExpanded(std::move(p_mesh));
  const Mesh& source = *p_mesh;
  const uint32_t corners = source.numIndices();
  const uint32_t* index = source.indices();

  // Frames per corner; the corners of a trailing partial triangle keep zero frames.
  std::unique_ptr<float[]> frames;
  if (!generateFrames(source, index, corners, frames)) return nullptr;

  // Corners become result vertices: the first corner of each distinct (vertex class, frame)
  // makes one, numbered in corner order.
  const std::vector<uint32_t> classes = vertexClasses(source);
  std::vector<uint32_t> firstCorner;  // per result vertex: the corner it was made from
  MeshArray<uint32_t> cornerVertex = allocateMeshArray<uint32_t>(corners);
  weldCorners(classes, index, corners, frames.get(), firstCorner, cornerVertex.get());
  MeshDesc desc = source.desc();
  desc.numVertices = uint32_t(firstCorner.size());
  desc.numIndices = 0;  // the corners' vertices are adopted below
  SmartReference<Mesh> result = makeReference<Mesh>(desc);
  result->polyGroups = source.polyGroups;
  struct SlotCopy {
    float* out;
    const float* in;  // null for the frame slots
    uint32_t components;
    size_t frameOffset;
  };
  std::vector<SlotCopy> copies;
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    const bool frame = (kFrameSlots & (1u << slot)) != 0;
    const uint32_t comps = frame ? 3 : source.components(slot);
    if (!comps) continue;
    copies.push_back({result->setVertexAttribute(slot, comps), frame ? nullptr : source.attribute(slot), comps,
                      slot == MESH_ATTR_TANGENT ? 0u : 3u});
  }
  forEachRange(desc.numVertices, 8192, [&](uint32_t p_first, uint32_t p_end) {
    for (const SlotCopy& copy : copies) {
      if (!copy.in) {
        for (uint32_t k = p_first; k < p_end; ++k)
          std::memcpy(copy.out + 3 * size_t(k), &frames[6 * size_t(firstCorner[k]) + copy.frameOffset], 12);
        continue;
      }
      // Fixed sizes for the usual component counts, so that each copy is a move, not a call.
      auto copyVertices = [&](auto p_components) {
        constexpr size_t comps = decltype(p_components)::value;
        for (uint32_t k = p_first; k < p_end; ++k)
          std::memcpy(copy.out + comps * size_t(k), copy.in + comps * size_t(index[firstCorner[k]]), comps * 4);
      };
      switch (copy.components) {
        case 2: copyVertices(std::integral_constant<size_t, 2>()); break;
        case 3: copyVertices(std::integral_constant<size_t, 3>()); break;
        case 4: copyVertices(std::integral_constant<size_t, 4>()); break;
        default:
          for (uint32_t k = p_first; k < p_end; ++k)
            std::memcpy(copy.out + size_t(copy.components) * k,
                        copy.in + size_t(copy.components) * index[firstCorner[k]], copy.components * 4);
      }
    }
  });
  result->adoptIndices(std::move(cornerVertex), corners);
  const uint32_t* resultIndex = result->indices();
  if (source.numWireframeIndices()) {
    // An edge's vertex becomes the result vertex of the last corner that used it (corner 0's
    // for a vertex no triangle uses).
    std::vector<uint32_t> lastCorner(source.numVertices(), 0);
    for (uint32_t c = 0; c < corners; ++c) lastCorner[index[c]] = c;
    const uint32_t* wire = source.wireframeIndices();
    for (uint32_t w = 0; w < source.numWireframeIndices(); ++w)
      result->wireframeIndices()[w] = resultIndex[wire[w] < source.numVertices() ? lastCorner[wire[w]] : 0];
  }
  return result;
}

}  // namespace orvo
