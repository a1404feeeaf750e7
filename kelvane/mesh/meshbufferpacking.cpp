#include "mesh/meshbufferpacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace orvo {

namespace {

constexpr float kDefaultTangent[3] = {1.0f, 0.0f, 0.0f};
constexpr float kDefaultBitangent[3] = {0.0f, 1.0f, 0.0f};
constexpr float kDefaultNormal[3] = {0.0f, 0.0f, 1.0f};
// Below this span the coordinates all quantise to 0.
constexpr float kSmallestRange = 1.0f / 8388608.0f;  // 2^-23

bool finite3(const float* p_vector) {
  return std::isfinite(p_vector[0]) && std::isfinite(p_vector[1]) && std::isfinite(p_vector[2]);
}

uint32_t quantiseComponent(float p_value) {
  const float clamped = std::clamp(p_value, -1.0f, 1.0f);
  return static_cast<uint32_t>(clamped * 511.0f + 511.5f);
}

// packFrameVector's work, kept here so that the record loops inline it (it runs three times
// for every vertex of every packing pass).
// p_source is finite (the caller chose the default otherwise).
[[gnu::always_inline]] inline uint32_t packFiniteVector(const float* p_source, bool p_normalise) {
  float x = p_source[0], y = p_source[1], z = p_source[2];
  if (p_normalise) {
    const float lengthSquared = x * x + y * y + z * z;
    if (std::fabs(1.0f - lengthSquared) > 0.001f && lengthSquared > 0.0f) {
      const float scale = 1.0f / std::sqrt(lengthSquared);
      x *= scale;
      y *= scale;
      z *= scale;
    }
  }
  return quantiseComponent(x) | quantiseComponent(y) << 10 | quantiseComponent(z) << 20;
}

[[gnu::always_inline]] inline uint32_t packVector(const float* p_vector, const float p_default[3], bool p_normalise) {
  return packFiniteVector(p_vector && finite3(p_vector) ? p_vector : p_default, p_normalise);
}

[[gnu::always_inline]] inline bool handedness(const float p_tangent[3], const float p_bitangent[3], const float p_normal[3]) {
  const float cross[3] = {p_bitangent[1] * p_normal[2] - p_bitangent[2] * p_normal[1],
                          p_bitangent[2] * p_normal[0] - p_bitangent[0] * p_normal[2],
                          p_bitangent[0] * p_normal[1] - p_bitangent[1] * p_normal[0]};
  return p_tangent[0] * cross[0] + p_tangent[1] * cross[1] + p_tangent[2] * cross[2] >= 0.0f;
}

// The factor of the 16-bit texture-coordinate quantisation: 65535 / range, 0 for tiny spans.
float texCoordScale(const TexCoordParams& p_params) {
  return p_params.range < kSmallestRange ? 0.0f : 65535.0f / p_params.range;
}

uint32_t quantiseTexCoord(float p_value, float p_offset, float p_scale) {
  if (!std::isfinite(p_value)) return 0;
  const float quantised = (p_value - p_offset) * p_scale + 0.5f;
  if (!(quantised > 0.0f)) return 0;
  return quantised >= 65535.0f ? 65535u : static_cast<uint32_t>(quantised);
}

// The slot's values for vertex p_vertex when it has at least p_needed components.
const float* slotValues(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_needed, uint32_t p_vertex) {
  const uint32_t components = p_mesh.components(p_slot);
  const float* values = p_mesh.attribute(p_slot);
  if (!values || components < p_needed) return nullptr;
  return values + size_t(p_vertex) * components;
}

// One attribute slot resolved once for a whole packing pass: its values and component count,
// null values when it has fewer components than needed.
struct SlotReader {
  const float* values = nullptr;
  uint32_t components = 0;
  SlotReader(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_needed) {
    if (p_mesh.attribute(p_slot) && p_mesh.components(p_slot) >= p_needed) {
      values = p_mesh.attribute(p_slot);
      components = p_mesh.components(p_slot);
    }
  }
  const float* at(uint32_t p_vertex) const { return values ? values + size_t(p_vertex) * components : nullptr; }
  // The frame vector to quantise and to judge the handedness with: the slot's value, or the
  // default when absent or not finite.
  const float* frame(uint32_t p_vertex, const float* p_default) const {
    const float* value = at(p_vertex);
    return value && finite3(value) ? value : p_default;
  }
};

// The slots a vertex record reads.
struct RecordReader {
  SlotReader position, tangent, bitangent, normal, texCoord;
  explicit RecordReader(const Mesh& p_mesh)
      : position(p_mesh, MESH_ATTR_POSITION, 3),
        tangent(p_mesh, MESH_ATTR_TANGENT, 3),
        bitangent(p_mesh, MESH_ATTR_BITANGENT, 3),
        normal(p_mesh, MESH_ATTR_NORMAL, 3),
        texCoord(p_mesh, MESH_ATTR_TEXCOORD0, 2) {}
};

// Words 0-4 of one record.
[[gnu::always_inline]] inline void packFrame(uint32_t* r_record, const RecordReader& p_reader, uint32_t p_vertex, bool p_normalise) {
  const float* position = p_reader.position.at(p_vertex);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  std::memcpy(r_record, position ? position : zero, 3 * sizeof(float));
  const float* tangent = p_reader.tangent.frame(p_vertex, kDefaultTangent);
  const float* bitangent = p_reader.bitangent.frame(p_vertex, kDefaultBitangent);
  const float* normal = p_reader.normal.frame(p_vertex, kDefaultNormal);
  r_record[3] = packFiniteVector(tangent, p_normalise) | (handedness(tangent, bitangent, normal) ? 1u << 30 : 0u);
  r_record[4] = packFiniteVector(normal, p_normalise);
}

// Runs p_pack over [0, p_count) in disjoint vertex ranges: on the calling thread for small
// meshes, else spread over the machine's cores (each range writes its own records and only
// reads the mesh, so the ranges need no locking).
template <class Pack>
void forVertexChunks(uint32_t p_count, const Pack& p_pack) {
  constexpr uint32_t kChunk = 1u << 16;
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t workers = std::min(cores, (p_count + kChunk - 1) / kChunk);
  if (workers <= 1) {
    p_pack(0u, p_count);
    return;
  }
  const uint32_t step = (p_count + workers - 1) / workers;
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (uint32_t w = 1; w < workers; ++w) {
    const uint32_t first = std::min(p_count, w * step), end = std::min(p_count, first + step);
    try {
      threads.emplace_back([&p_pack, first, end] { p_pack(first, end); });
    } catch (const std::system_error&) {
      p_pack(first, end);  // no thread to be had: this range on the calling thread
    }
  }
  p_pack(0u, std::min(p_count, step));
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

TexCoordParams computeTexCoordParams(const SmartReference<Mesh>& p_mesh, uint32_t p_slot) {
  if (!p_mesh || p_mesh->components(p_slot) < 2 || !p_mesh->attribute(p_slot)) return TexCoordParams{0.0f, 1.0f};
  const float* values = p_mesh->attribute(p_slot);
  const size_t count = size_t(p_mesh->numVertices()) * p_mesh->components(p_slot);
  float minimum = std::numeric_limits<float>::infinity();
  float maximum = -std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < count; ++i) {
    minimum = std::min(minimum, values[i]);
    maximum = std::max(maximum, values[i]);
  }
  const float range = maximum - minimum;
  if (range >= 0.0f && range <= 2.0f) return TexCoordParams{minimum, range};
  return TexCoordParams{0.0f, -1.0f};
}

uint32_t packTexCoord(float p_value, const TexCoordParams& p_params) {
  return quantiseTexCoord(p_value, p_params.offset, texCoordScale(p_params));
}

void packTexCoords(const SmartReference<Mesh>& p_mesh, uint32_t p_slot, const TexCoordParams& p_params,
                   uint32_t* r_words) {
  if (!p_mesh || !r_words) return;
  for (uint32_t v = 0; v < p_mesh->numVertices(); ++v) {
    const float* uv = slotValues(*p_mesh, p_slot, 2, v);
    r_words[v] = uv ? packTexCoord(uv[0], p_params) | packTexCoord(uv[1], p_params) << 16 : 0u;
  }
}

bool packVerticesCompact(uint32_t* r_words, const SmartReference<Mesh>& p_mesh, const TexCoordParams& p_params,
                         bool p_normalise) {
  if (!p_mesh || !r_words) return false;
  const RecordReader reader(*p_mesh);
  const float scale = texCoordScale(p_params);
  forVertexChunks(p_mesh->numVertices(), [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t v = p_first; v < p_end; ++v) {
      uint32_t* record = r_words + size_t(v) * 6;
      packFrame(record, reader, v, p_normalise);
      const float* uv = reader.texCoord.at(v);
      record[5] = uv ? quantiseTexCoord(uv[0], p_params.offset, scale) |
                           quantiseTexCoord(uv[1], p_params.offset, scale) << 16
                     : 0u;
    }
  });
  return true;
}

bool packVerticesFull(uint32_t* r_words, const SmartReference<Mesh>& p_mesh, bool p_normalise) {
  if (!p_mesh || !r_words) return false;
  const RecordReader reader(*p_mesh);
  forVertexChunks(p_mesh->numVertices(), [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t v = p_first; v < p_end; ++v) {
      uint32_t* record = r_words + size_t(v) * 7;
      packFrame(record, reader, v, p_normalise);
      const float* uv = reader.texCoord.at(v);
      const float zero[2] = {0.0f, 0.0f};
      std::memcpy(record + 5, uv ? uv : zero, 2 * sizeof(float));
    }
  });
  return true;
}

bool tangentHandedness(const float p_tangent[3], const float p_bitangent[3], const float p_normal[3]) {
  return handedness(p_tangent, p_bitangent, p_normal);
}

uint32_t packFrameVector(const float* p_vector, const float p_default[3], bool p_normalise) {
  return packVector(p_vector, p_default, p_normalise);
}

std::vector<uint8_t> packIndices(const uint32_t* p_indices, uint32_t p_count, bool p_wide) {
  std::vector<uint8_t> bytes;
  if (!p_indices) p_count = 0;
  if (p_wide) {
    bytes.resize(size_t(p_count) * 4);
    if (p_count) std::memcpy(bytes.data(), p_indices, bytes.size());
    return bytes;
  }
  bytes.resize((size_t(p_count) + (p_count & 1)) * 2, 0);
  for (uint32_t i = 0; i < p_count; ++i) {
    const uint16_t low = static_cast<uint16_t>(p_indices[i]);
    std::memcpy(bytes.data() + size_t(i) * 2, &low, 2);
  }
  return bytes;
}

std::vector<uint8_t> packColors(const SmartReference<Mesh>& p_mesh) {
  std::vector<uint8_t> bytes;
  if (!p_mesh || !p_mesh->attribute(MESH_ATTR_COLOR) || !p_mesh->components(MESH_ATTR_COLOR)) return bytes;
  const uint32_t components = p_mesh->components(MESH_ATTR_COLOR);
  const float* values = p_mesh->attribute(MESH_ATTR_COLOR);
  bytes.resize(size_t(p_mesh->numVertices()) * 4);
  for (uint32_t v = 0; v < p_mesh->numVertices(); ++v) {
    for (uint32_t c = 0; c < 4; ++c) {
      uint8_t byte = 255;
      if (c < components) {
        const float value = values[size_t(v) * components + c];
        byte = std::isfinite(value) ? static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f) : 0;
      }
      bytes[size_t(v) * 4 + c] = byte;
    }
  }
  return bytes;
}

std::vector<uint32_t> packCageNormals(const SmartReference<Mesh>& p_mesh) {
  std::vector<uint32_t> words;
  if (!p_mesh || !p_mesh->attribute(MESH_ATTR_CAGE_NORMAL) || p_mesh->components(MESH_ATTR_CAGE_NORMAL) < 3)
    return words;
  const float* values = p_mesh->attribute(MESH_ATTR_CAGE_NORMAL);
  const uint32_t components = p_mesh->components(MESH_ATTR_CAGE_NORMAL);
  words.resize(p_mesh->numVertices());
  // Read with a stride of 3 floats, as the cage baker lays the slot out.
  const size_t available = size_t(p_mesh->numVertices()) * components;
  for (uint32_t v = 0; v < p_mesh->numVertices(); ++v) {
    const float* normal = size_t(v) * 3 + 3 <= available ? values + size_t(v) * 3 : nullptr;
    words[v] = packFrameVector(normal, kDefaultNormal, true);
  }
  return words;
}

bool packMeshBuffers(const SmartReference<Mesh>& p_mesh, PackedMeshBuffers& r_buffers) {
  r_buffers = PackedMeshBuffers();
  if (!p_mesh) return false;
  const Mesh& mesh = *p_mesh;
  r_buffers.wideIndices = mesh.numVertices() >= kWideIndexVertexCount;
  r_buffers.indices = packIndices(mesh.indices(), mesh.numIndices(), r_buffers.wideIndices);
  r_buffers.wireframeIndices = packIndices(mesh.wireframeIndices(), mesh.numWireframeIndices(), r_buffers.wideIndices);
  r_buffers.texCoord0 = computeTexCoordParams(p_mesh, MESH_ATTR_TEXCOORD0);
  const bool compact = r_buffers.texCoord0.range >= 0.0f;
  r_buffers.vertexStride = compact ? kCompactVertexBytes : kFullVertexBytes;
  r_buffers.vertices.assign(size_t(mesh.numVertices()) * (r_buffers.vertexStride / 4), 0);
  if (compact)
    packVerticesCompact(r_buffers.vertices.data(), p_mesh, r_buffers.texCoord0, true);
  else
    packVerticesFull(r_buffers.vertices.data(), p_mesh, true);
  if (mesh.components(MESH_ATTR_TEXCOORD1) == 2 && mesh.attribute(MESH_ATTR_TEXCOORD1)) {
    r_buffers.texCoord1 = computeTexCoordParams(p_mesh, MESH_ATTR_TEXCOORD1);
    if (r_buffers.texCoord1.range >= 0.0f) {
      r_buffers.texCoord1Words.resize(mesh.numVertices());
      packTexCoords(p_mesh, MESH_ATTR_TEXCOORD1, r_buffers.texCoord1, r_buffers.texCoord1Words.data());
    } else {
      r_buffers.texCoord1Words.resize(size_t(mesh.numVertices()) * 2);
      std::memcpy(r_buffers.texCoord1Words.data(), mesh.attribute(MESH_ATTR_TEXCOORD1),
                  r_buffers.texCoord1Words.size() * 4);
    }
  }
  r_buffers.colors = packColors(p_mesh);
  r_buffers.cageNormals = packCageNormals(p_mesh);
  return true;
}

}  // namespace orvo
