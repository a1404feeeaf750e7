#include "mesh/meshbufferpacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "mesh/vertexchunks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

}  // namespace

uint32_t packComponent(float p_value) {
  const float c = std::clamp(p_value, -1.0f, 1.0f);
  return static_cast<uint32_t>((c * 0.5f + 0.5f) * 1022.0f + 0.5f);
}

uint32_t packNormal(float p_x, float p_y, float p_z) {
  return ((packComponent(p_z) << 10 | packComponent(p_y)) << 10) | packComponent(p_x);
}

uint32_t packTangent(float p_x, float p_y, float p_z, uint32_t p_w) {
  return (((p_w << 10 | packComponent(p_z)) << 10 | packComponent(p_y)) << 10) | packComponent(p_x);
}

TexCoordParams computeTexCoordParams(const SmartReference<Mesh>& p_mesh, uint32_t p_slot) {
  if (!p_mesh || p_mesh->components(p_slot) < 2 || !p_mesh->attribute(p_slot)) return TexCoordParams{0.0f, 1.0f};
  const float* values = p_mesh->attribute(p_slot);
  const size_t count = size_t(p_mesh->numVertices()) * p_mesh->components(p_slot);
  // Ranges of values on the range workers, each with its own extremes, joined in range order by
  // the same comparisons: the extremes one pass finds, to the sign of a zero.
  constexpr uint32_t kRange = 1u << 18;
  const uint32_t total = uint32_t(std::min<size_t>(count, UINT32_MAX));
  std::vector<std::pair<float, float>> extremes((total + kRange - 1) / kRange);
  forEachRange(total, kRange, [&](uint32_t p_first, uint32_t p_end) {
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    for (uint32_t i = p_first; i < p_end; ++i) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    extremes[p_first / kRange] = {lo, hi};
  });
  float minimum = std::numeric_limits<float>::infinity();
  float maximum = -std::numeric_limits<float>::infinity();
  for (const auto& [lo, hi] : extremes) {
    minimum = std::min(minimum, lo);
    maximum = std::max(maximum, hi);
  }
  for (size_t i = total; i < count; ++i) {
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

#if defined(__SSE2__)
namespace {

// Four records at a time for the usual mesh (position, tangent, bitangent and normal of 3
// floats, texture coordinates of 2): the same operations as packFrame and quantiseTexCoord in
// the same order, lane by lane, so the words are bit for bit the scalar ones.
struct Lanes {
  __m128 x, y, z;
};

// Vertices v..v+3 of a 3-float slot as three lanes of x, y and z.
inline Lanes loadLanes(const float* p_values, uint32_t p_vertex) {
  const float* p = p_values + size_t(p_vertex) * 3;
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
  const __m128 t0 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
  const __m128 t1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
  return {_mm_shuffle_ps(a, t0, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(t1, t0, _MM_SHUFFLE(3, 1, 2, 0)),
          _mm_shuffle_ps(t1, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

inline __m128 select(__m128 p_mask, __m128 p_yes, __m128 p_no) {
  return _mm_or_ps(_mm_and_ps(p_mask, p_yes), _mm_andnot_ps(p_mask, p_no));
}

// Lanes whose value is finite (exponent not all ones).
inline __m128 finiteMask(__m128 p_value) {
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  return _mm_castsi128_ps(
      _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(p_value), exponent), exponent), _mm_set1_epi32(-1)));
}

// The frame vector, or the default in lanes where a component is not finite.
inline Lanes frameLanes(const Lanes& p_value, const float p_default[3]) {
  const __m128 finite = _mm_and_ps(_mm_and_ps(finiteMask(p_value.x), finiteMask(p_value.y)), finiteMask(p_value.z));
  return {select(finite, p_value.x, _mm_set1_ps(p_default[0])), select(finite, p_value.y, _mm_set1_ps(p_default[1])),
          select(finite, p_value.z, _mm_set1_ps(p_default[2]))};
}

inline __m128i quantiseLanes(__m128 p_value) {
  const __m128 clamped = _mm_min_ps(_mm_max_ps(p_value, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(511.0f)), _mm_set1_ps(511.5f)));
}

inline __m128i packLanes(Lanes p_v, bool p_normalise) {
  if (p_normalise) {
    const __m128 lengthSquared =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(p_v.x, p_v.x), _mm_mul_ps(p_v.y, p_v.y)), _mm_mul_ps(p_v.z, p_v.z));
    const __m128 off = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(_mm_set1_ps(1.0f), lengthSquared));
    const __m128 rescale = _mm_and_ps(_mm_cmpgt_ps(off, _mm_set1_ps(0.001f)), _mm_cmpgt_ps(lengthSquared, _mm_setzero_ps()));
    // Unit vectors (the usual case) keep every lane: the root and division only when one needs them.
    if (_mm_movemask_ps(rescale) != 0) {
      const __m128 scale = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(lengthSquared));
      p_v = {select(rescale, _mm_mul_ps(p_v.x, scale), p_v.x), select(rescale, _mm_mul_ps(p_v.y, scale), p_v.y),
             select(rescale, _mm_mul_ps(p_v.z, scale), p_v.z)};
    }
  }
  return _mm_or_si128(_mm_or_si128(quantiseLanes(p_v.x), _mm_slli_epi32(quantiseLanes(p_v.y), 10)),
                      _mm_slli_epi32(quantiseLanes(p_v.z), 20));
}

inline __m128i texCoordLanes(__m128 p_value, float p_offset, float p_scale) {
  const __m128 quantised =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(p_value, _mm_set1_ps(p_offset)), _mm_set1_ps(p_scale)), _mm_set1_ps(0.5f));
  const __m128i top = _mm_set1_epi32(65535);
  const __m128 high = _mm_cmpge_ps(quantised, _mm_set1_ps(65535.0f));
  const __m128i truncated = _mm_castps_si128(select(high, _mm_castsi128_ps(top), _mm_castsi128_ps(_mm_cvttps_epi32(quantised))));
  const __m128 keep = _mm_and_ps(finiteMask(p_value), _mm_cmpgt_ps(quantised, _mm_setzero_ps()));
  return _mm_and_si128(_mm_castps_si128(keep), truncated);
}

// Whether the slots are those of the usual mesh, which the lane loops take.
bool compactLanesApply(const RecordReader& p_reader) {
  return p_reader.position.components == 3 && p_reader.tangent.components == 3 && p_reader.bitangent.components == 3 &&
         p_reader.normal.components == 3 && p_reader.texCoord.components == 2 && p_reader.position.values &&
         p_reader.tangent.values && p_reader.bitangent.values && p_reader.normal.values && p_reader.texCoord.values;
}

// Records v..v+3 (six words each) from their positions and their tangent, normal and texture
// coordinate words, as six 16-byte stores: the words are moved, never converted, so a position
// keeps its bits. The 12 position floats are the four vertices' own.
[[gnu::always_inline]] inline void storeCompactRecords(uint32_t* r_records, const float* p_positions, __m128i p_tangent,
                                                       __m128i p_normal, __m128i p_uv) {
  const __m128 a = _mm_loadu_ps(p_positions);      // x0 y0 z0 x1
  const __m128 b = _mm_loadu_ps(p_positions + 4);  // y1 z1 x2 y2
  const __m128 c = _mm_loadu_ps(p_positions + 8);  // z2 x3 y3 z3
  const __m128 t = _mm_castsi128_ps(p_tangent);
  const __m128 lo = _mm_castsi128_ps(_mm_unpacklo_epi32(p_normal, p_uv));  // n0 uv0 n1 uv1
  const __m128 hi = _mm_castsi128_ps(_mm_unpackhi_epi32(p_normal, p_uv));  // n2 uv2 n3 uv3
  float* out = reinterpret_cast<float*>(r_records);
  _mm_storeu_ps(out, _mm_shuffle_ps(a, _mm_shuffle_ps(a, t, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(out + 4, _mm_shuffle_ps(lo, _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(out + 8, _mm_shuffle_ps(_mm_shuffle_ps(b, t, _MM_SHUFFLE(1, 1, 1, 1)), lo, _MM_SHUFFLE(3, 2, 2, 0)));
  _mm_storeu_ps(out + 12, _mm_shuffle_ps(b, _mm_shuffle_ps(c, t, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 3, 2)));
  _mm_storeu_ps(out + 16, _mm_shuffle_ps(hi, c, _MM_SHUFFLE(2, 1, 1, 0)));
  _mm_storeu_ps(out + 20, _mm_shuffle_ps(_mm_shuffle_ps(c, t, _MM_SHUFFLE(3, 3, 3, 3)), hi, _MM_SHUFFLE(3, 2, 2, 0)));
}

// The u (p_v false) or v coordinates of vertices v..v+3 from their 8 floats.
[[gnu::always_inline]] inline __m128 compactTexCoordComponent(const float* p_uv, bool p_v) {
  const __m128 uv01 = _mm_loadu_ps(p_uv), uv23 = _mm_loadu_ps(p_uv + 4);
  return p_v ? _mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(3, 1, 3, 1)) : _mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(2, 0, 2, 0));
}

// Records [p_first, p_end) of the usual mesh, four at a time; returns the first vertex left
// for the scalar loop.
uint32_t packCompactLanes(uint32_t* r_words, const RecordReader& p_reader, const TexCoordParams& p_params, float p_scale,
                          bool p_normalise, uint32_t p_first, uint32_t p_end) {
  uint32_t v = p_first;
  for (; v + 4 <= p_end; v += 4) {
    const Lanes t = frameLanes(loadLanes(p_reader.tangent.values, v), kDefaultTangent);
    const Lanes b = frameLanes(loadLanes(p_reader.bitangent.values, v), kDefaultBitangent);
    const Lanes n = frameLanes(loadLanes(p_reader.normal.values, v), kDefaultNormal);
    // Handedness: t . (b x n) >= 0, as tangentHandedness computes it.
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(b.y, n.z), _mm_mul_ps(b.z, n.y));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(b.z, n.x), _mm_mul_ps(b.x, n.z));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(b.x, n.y), _mm_mul_ps(b.y, n.x));
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t.x, cx), _mm_mul_ps(t.y, cy)), _mm_mul_ps(t.z, cz));
    const __m128i hand = _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(dot, _mm_setzero_ps())), _mm_set1_epi32(1 << 30));
    const float* uv = p_reader.texCoord.values + size_t(v) * 2;
    const __m128i qu = texCoordLanes(compactTexCoordComponent(uv, false), p_params.offset, p_scale);
    const __m128i qv = texCoordLanes(compactTexCoordComponent(uv, true), p_params.offset, p_scale);
    storeCompactRecords(r_words + size_t(v) * 6, p_reader.position.values + size_t(v) * 3,
                 _mm_or_si128(packLanes(t, p_normalise), hand), packLanes(n, p_normalise),
                 _mm_or_si128(qu, _mm_slli_epi32(qv, 16)));
  }
  return v;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KV_PACK_WIDE_LANES 1
// The same loop eight records at a time on CPUs with AVX2, picked at run time: the same
// operations in the same order on wider registers (no fused multiply-add; the selections are
// blends of all-ones or all-zero masks), so the words are the four-lane loop's. A wide
// register holds records v..v+3 in its low half and v+4..v+7 in its high half, so the loads,
// shuffles and stores of the four-lane loop work on both halves at once.
#define KV_PACK_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

struct WideLanes {
  __m256 x, y, z;
};

// Four floats at p_low in the low half, four at p_high in the high half.
KV_PACK_AVX2 __m256 loadHalves(const float* p_low, const float* p_high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p_low)), _mm_loadu_ps(p_high), 1);
}

// Vertices v..v+7 of a 3-float slot as lanes of x, y and z (loadLanes on each half).
KV_PACK_AVX2 WideLanes loadWideLanes(const float* p_values, uint32_t p_vertex) {
  const float* p = p_values + size_t(p_vertex) * 3;
  const __m256 a = loadHalves(p, p + 12), b = loadHalves(p + 4, p + 16), c = loadHalves(p + 8, p + 20);
  const __m256 t0 = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
  const __m256 t1 = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
  return {_mm256_shuffle_ps(a, t0, _MM_SHUFFLE(2, 0, 3, 0)), _mm256_shuffle_ps(t1, t0, _MM_SHUFFLE(3, 1, 2, 0)),
          _mm256_shuffle_ps(t1, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

// Lanes whose value is not finite (exponent all ones).
KV_PACK_AVX2 __m256 nonFiniteMaskWide(__m256 p_value) {
  const __m256i exponent = _mm256_set1_epi32(0x7F800000);
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(p_value), exponent), exponent));
}

KV_PACK_AVX2 WideLanes frameWideLanes(const WideLanes& p_value, const float p_default[3]) {
  const __m256 broken =
      _mm256_or_ps(_mm256_or_ps(nonFiniteMaskWide(p_value.x), nonFiniteMaskWide(p_value.y)), nonFiniteMaskWide(p_value.z));
  return {_mm256_blendv_ps(p_value.x, _mm256_set1_ps(p_default[0]), broken),
          _mm256_blendv_ps(p_value.y, _mm256_set1_ps(p_default[1]), broken),
          _mm256_blendv_ps(p_value.z, _mm256_set1_ps(p_default[2]), broken)};
}

KV_PACK_AVX2 __m256i quantiseWideLanes(__m256 p_value) {
  const __m256 clamped = _mm256_min_ps(_mm256_max_ps(p_value, _mm256_set1_ps(-1.0f)), _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, _mm256_set1_ps(511.0f)), _mm256_set1_ps(511.5f)));
}

KV_PACK_AVX2 __m256i packWideLanes(WideLanes p_v, bool p_normalise) {
  if (p_normalise) {
    const __m256 lengthSquared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p_v.x, p_v.x), _mm256_mul_ps(p_v.y, p_v.y)),
                                               _mm256_mul_ps(p_v.z, p_v.z));
    const __m256 off = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(_mm256_set1_ps(1.0f), lengthSquared));
    const __m256 rescale = _mm256_and_ps(_mm256_cmp_ps(off, _mm256_set1_ps(0.001f), _CMP_GT_OS),
                                         _mm256_cmp_ps(lengthSquared, _mm256_setzero_ps(), _CMP_GT_OS));
    if (_mm256_movemask_ps(rescale) != 0) {
      const __m256 scale = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(lengthSquared));
      p_v = {_mm256_blendv_ps(p_v.x, _mm256_mul_ps(p_v.x, scale), rescale),
             _mm256_blendv_ps(p_v.y, _mm256_mul_ps(p_v.y, scale), rescale),
             _mm256_blendv_ps(p_v.z, _mm256_mul_ps(p_v.z, scale), rescale)};
    }
  }
  return _mm256_or_si256(_mm256_or_si256(quantiseWideLanes(p_v.x), _mm256_slli_epi32(quantiseWideLanes(p_v.y), 10)),
                         _mm256_slli_epi32(quantiseWideLanes(p_v.z), 20));
}

KV_PACK_AVX2 __m256i texCoordWideLanes(__m256 p_value, float p_offset, float p_scale) {
  const __m256 quantised = _mm256_add_ps(
      _mm256_mul_ps(_mm256_sub_ps(p_value, _mm256_set1_ps(p_offset)), _mm256_set1_ps(p_scale)), _mm256_set1_ps(0.5f));
  const __m256 high = _mm256_cmp_ps(quantised, _mm256_set1_ps(65535.0f), _CMP_GE_OS);
  const __m256i truncated = _mm256_castps_si256(_mm256_blendv_ps(
      _mm256_castsi256_ps(_mm256_cvttps_epi32(quantised)), _mm256_castsi256_ps(_mm256_set1_epi32(65535)), high));
  const __m256 keep =
      _mm256_andnot_ps(nonFiniteMaskWide(p_value), _mm256_cmp_ps(quantised, _mm256_setzero_ps(), _CMP_GT_OS));
  return _mm256_and_si256(_mm256_castps_si256(keep), truncated);
}

// The low half at p_low, the high half at p_high.
template <bool t_stream>
KV_PACK_AVX2 void storeHalves(float* p_low, float* p_high, __m256 p_value) {
  if constexpr (t_stream) {
    _mm_stream_ps(p_low, _mm256_castps256_ps128(p_value));
    _mm_stream_ps(p_high, _mm256_extractf128_ps(p_value, 1));
  } else {
    _mm_storeu_ps(p_low, _mm256_castps256_ps128(p_value));
    _mm_storeu_ps(p_high, _mm256_extractf128_ps(p_value, 1));
  }
}

// Records v..v+7 as storeCompactRecords writes four, both halves at once.
template <bool t_stream>
KV_PACK_AVX2 void storeWideRecords(uint32_t* r_records, const float* p_positions, __m256i p_tangent, __m256i p_normal,
                                   __m256i p_uv) {
  const __m256 a = loadHalves(p_positions, p_positions + 12);
  const __m256 b = loadHalves(p_positions + 4, p_positions + 16);
  const __m256 c = loadHalves(p_positions + 8, p_positions + 20);
  const __m256 t = _mm256_castsi256_ps(p_tangent);
  const __m256 lo = _mm256_castsi256_ps(_mm256_unpacklo_epi32(p_normal, p_uv));
  const __m256 hi = _mm256_castsi256_ps(_mm256_unpackhi_epi32(p_normal, p_uv));
  float* low = reinterpret_cast<float*>(r_records);
  float* high = low + 24;
  storeHalves<t_stream>(low, high,
                        _mm256_shuffle_ps(a, _mm256_shuffle_ps(a, t, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0)));
  storeHalves<t_stream>(low + 4, high + 4,
                        _mm256_shuffle_ps(lo, _mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 1, 0)));
  storeHalves<t_stream>(low + 8, high + 8,
                        _mm256_shuffle_ps(_mm256_shuffle_ps(b, t, _MM_SHUFFLE(1, 1, 1, 1)), lo, _MM_SHUFFLE(3, 2, 2, 0)));
  storeHalves<t_stream>(low + 12, high + 12,
                        _mm256_shuffle_ps(b, _mm256_shuffle_ps(c, t, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 3, 2)));
  storeHalves<t_stream>(low + 16, high + 16, _mm256_shuffle_ps(hi, c, _MM_SHUFFLE(2, 1, 1, 0)));
  storeHalves<t_stream>(low + 20, high + 20,
                        _mm256_shuffle_ps(_mm256_shuffle_ps(c, t, _MM_SHUFFLE(3, 3, 3, 3)), hi, _MM_SHUFFLE(3, 2, 2, 0)));
}

template <bool t_stream>
[[gnu::target("avx2")]] uint32_t packCompactWideLoop(uint32_t* r_words, const RecordReader& p_reader,
                                                     const TexCoordParams& p_params, float p_scale, bool p_normalise,
                                                     uint32_t p_first, uint32_t p_end) {
  uint32_t v = p_first;
  for (; v + 8 <= p_end; v += 8) {
    const WideLanes t = frameWideLanes(loadWideLanes(p_reader.tangent.values, v), kDefaultTangent);
    const WideLanes b = frameWideLanes(loadWideLanes(p_reader.bitangent.values, v), kDefaultBitangent);
    const WideLanes n = frameWideLanes(loadWideLanes(p_reader.normal.values, v), kDefaultNormal);
    const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(b.y, n.z), _mm256_mul_ps(b.z, n.y));
    const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(b.z, n.x), _mm256_mul_ps(b.x, n.z));
    const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(b.x, n.y), _mm256_mul_ps(b.y, n.x));
    const __m256 dot =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(t.x, cx), _mm256_mul_ps(t.y, cy)), _mm256_mul_ps(t.z, cz));
    const __m256i hand = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(dot, _mm256_setzero_ps(), _CMP_GE_OS)),
                                          _mm256_set1_epi32(1 << 30));
    const float* uv = p_reader.texCoord.values + size_t(v) * 2;
    const __m256 uv0 = loadHalves(uv, uv + 8), uv1 = loadHalves(uv + 4, uv + 12);
    const __m256i qu = texCoordWideLanes(_mm256_shuffle_ps(uv0, uv1, _MM_SHUFFLE(2, 0, 2, 0)), p_params.offset, p_scale);
    const __m256i qv = texCoordWideLanes(_mm256_shuffle_ps(uv0, uv1, _MM_SHUFFLE(3, 1, 3, 1)), p_params.offset, p_scale);
    storeWideRecords<t_stream>(r_words + size_t(v) * 6, p_reader.position.values + size_t(v) * 3,
                               _mm256_or_si256(packWideLanes(t, p_normalise), hand), packWideLanes(n, p_normalise),
                               _mm256_or_si256(qu, _mm256_slli_epi32(qv, 16)));
  }
  if constexpr (t_stream) _mm_sfence();  // the streamed lines are out before the range is reported done
  return v;
}

// With p_stream, whole 16-byte lines are streamed past the cache (no read of the lines they
// replace) where the first one is aligned.
uint32_t packCompactWideLanes(uint32_t* r_words, const RecordReader& p_reader, const TexCoordParams& p_params,
                              float p_scale, bool p_normalise, bool p_stream, uint32_t p_first, uint32_t p_end) {
  if (p_stream && (reinterpret_cast<uintptr_t>(r_words + size_t(p_first) * 6) & 15) == 0)
    return packCompactWideLoop<true>(r_words, p_reader, p_params, p_scale, p_normalise, p_first, p_end);
  return packCompactWideLoop<false>(r_words, p_reader, p_params, p_scale, p_normalise, p_first, p_end);
}

bool cpuHasPackingWideLanes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool& packingWideLanes() {
  static bool s_allowed = cpuHasPackingWideLanes();
  return s_allowed;
}
#undef KV_PACK_AVX2
#endif

}  // namespace
#endif

bool setPackingWideLanes(bool p_allowed) {
#if defined(KV_PACK_WIDE_LANES)
  const bool previous = packingWideLanes();
  packingWideLanes() = p_allowed && cpuHasPackingWideLanes();
  return previous;
#else
  (void)p_allowed;
  return false;
#endif
}

bool packVerticesCompact(uint32_t* r_words, const SmartReference<Mesh>& p_mesh, const TexCoordParams& p_params,
                         bool p_normalise) {
  if (!p_mesh || !r_words) return false;
  const RecordReader reader(*p_mesh);
  const float scale = texCoordScale(p_params);
#if defined(__SSE2__)
  const bool lanes = compactLanesApply(reader);
#endif
#if defined(KV_PACK_WIDE_LANES)
  const bool wide = packingWideLanes();
  // Records larger than the cores' own caches are written once and read by a copy later (the
  // GPU's, or a staging copy): streamed, they cost no read of the memory they replace. Smaller
  // ones stay cached for that copy.
  constexpr uint64_t kStreamedRecordBytes = 2u << 20;
  const bool stream = uint64_t(p_mesh->numVertices()) * kCompactVertexBytes >= kStreamedRecordBytes;
#endif
  auto packOne = [&](uint32_t p_vertex) {
    uint32_t* record = r_words + size_t(p_vertex) * 6;
    packFrame(record, reader, p_vertex, p_normalise);
    const float* uv = reader.texCoord.at(p_vertex);
    record[5] = uv ? quantiseTexCoord(uv[0], p_params.offset, scale) | quantiseTexCoord(uv[1], p_params.offset, scale) << 16
                   : 0u;
  };
  forVertexChunks(p_mesh->numVertices(), [&](uint32_t p_first, uint32_t p_end) {
#if defined(__SSE2__)
    if (lanes) {
#if defined(KV_PACK_WIDE_LANES)
      if (wide) {
        // The wide loop streams whole 16-byte lines from an even vertex on.
        if (p_first & 1 && p_first < p_end) packOne(p_first++);
        p_first = packCompactWideLanes(r_words, reader, p_params, scale, p_normalise, stream, p_first, p_end);
      }
#endif
      p_first = packCompactLanes(r_words, reader, p_params, scale, p_normalise, p_first, p_end);
    }
#endif
    for (uint32_t v = p_first; v < p_end; ++v) packOne(v);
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
  const bool compact = r_buffers.texCoord0.isPacked();
  r_buffers.vertexStride = compact ? kCompactVertexBytes : kFullVertexBytes;
  r_buffers.vertices.assign(size_t(mesh.numVertices()) * (r_buffers.vertexStride / 4), 0);
  if (compact)
    packVerticesCompact(r_buffers.vertices.data(), p_mesh, r_buffers.texCoord0, true);
  else
    packVerticesFull(r_buffers.vertices.data(), p_mesh, true);
  if (mesh.components(MESH_ATTR_TEXCOORD1) == 2 && mesh.attribute(MESH_ATTR_TEXCOORD1)) {
    r_buffers.texCoord1 = computeTexCoordParams(p_mesh, MESH_ATTR_TEXCOORD1);
    if (r_buffers.texCoord1.isPacked()) {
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
