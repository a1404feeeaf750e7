#include "mesh/skinblend.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo {

namespace {

// Number of links of vertex v that lie inside the link arrays.
inline uint32_t linksOf(const SkinBlendPass& p_pass, uint32_t p_vertex, uint32_t p_link) {
  const uint32_t n = p_pass.linkCounts[p_vertex];
  return p_link + n > p_pass.linkCount ? 0 : n;
}

// Where vertex v's results go: its own entry, or its destination entry when the pass scatters.
// False for a vertex without a usable destination; the caller steps over its links.
inline bool outputOffset(const SkinBlendPass& p_pass, uint32_t p_vertex, size_t& r_offset) {
  r_offset = size_t(p_vertex) * 3;
  if (!p_pass.destinations) return true;
  const uint32_t d = p_pass.destinations[p_vertex];
  if (d == kNoDestination || d >= p_pass.destinationCount) return false;
  r_offset = size_t(d) * 3;
  return true;
}

// Whether any of the n links from p_link has a weight other than 0 on an existing cluster: a
// vertex without one is not moved by the skin.
inline bool weighted(const SkinBlendPass& p_pass, uint32_t p_link, uint32_t p_count) {
  for (uint32_t k = 0; k < p_count; ++k) {
    if (p_pass.linkWeights[p_link + k] != 0.0f && p_pass.linkClusters[p_link + k] < p_pass.clusterCount) return true;
  }
  return false;
}

// Factor of the blended position: the scale over the weight sum (which an associate-form link
// sets to 1), 1 for a blend without weight.
inline float weightFactor(float p_sum, float p_scale) { return p_sum > 0.0f ? p_scale / p_sum : 1.0f; }

#if defined(__SSE2__)

// x, y, z of a vertex; with p_spare the load takes the next vertex's first value as well (the
// array goes on), the last vertex is read without passing its end.
inline __m128 load3(const float* p_values, bool p_spare) {
  if (p_spare) return _mm_loadu_ps(p_values);
  return _mm_setr_ps(p_values[0], p_values[1], p_values[2], 0.0f);
}

// The columns' 3x3 part applied to x, y, z of a vector.
inline __m128 transformColumns(const __m128* p_c, __m128 p_v) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(p_c[0], _mm_shuffle_ps(p_v, p_v, 0x00)),
                               _mm_mul_ps(p_c[1], _mm_shuffle_ps(p_v, p_v, 0x55))),
                    _mm_mul_ps(p_c[2], _mm_shuffle_ps(p_v, p_v, 0xAA)));
}

// Writes x, y, z; with p_spare the fourth lane lands on the next vertex's first value, which
// that vertex overwrites.
inline void store3(float* r_out, __m128 p_value, bool p_spare) {
  if (p_spare) {
    _mm_storeu_ps(r_out, p_value);
  } else {
    _mm_storel_pi(reinterpret_cast<__m64*>(r_out), p_value);
    _mm_store_ss(r_out + 2, _mm_movehl_ps(p_value, p_value));
  }
}

void runPass(const SkinBlendPass& p) {
  const float* __restrict source = p.source;
  float* __restrict outP = p.positions;
  float* __restrict outN = p.normals;
  float* __restrict outT = p.tangents;
  float* __restrict outB = p.bitangents;
  const __m128 ones = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), firstOne = _mm_set_ss(1.0f);
  uint32_t link = 0;
  for (uint32_t v = 0; v < p.vertexCount; ++v) {
    const uint32_t n = linksOf(p, v, link);
    const size_t i = size_t(v) * 3;
    const bool spare = v + 1 < p.vertexCount;
    size_t o = 0;
    if (!outputOffset(p, v, o)) {
      link += n;
      continue;
    }
    // Scattered stores must not spill into an entry no later vertex writes.
    const bool spareOut = spare && !p.destinations;
    if (p.keepUnlinked && !weighted(p, link, n)) {
      store3(outP + o, _mm_mul_ps(load3(source + i, spare), _mm_set1_ps(p.scale)), spareOut);
      link += n;
      continue;
    }
    __m128 c[4];
    float h;
    const uint32_t first = n ? p.linkClusters[link] : 0;
    if (n == 1 && p.linkWeights[link] == 1.0f && first < p.clusterCount) {
      const float* m = p.clusterMatrices[first].m;
      for (int k = 0; k < 4; ++k) c[k] = _mm_load_ps(m + 4 * k);
      h = p.scale;
    } else {
      c[0] = c[1] = c[2] = c[3] = zero;
      float sum = 0.0f;
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t cluster = p.linkClusters[link + k];
        if (cluster >= p.clusterCount) continue;
        const float weight = p.linkWeights[link + k];
        const __m128 w = _mm_set1_ps(weight);
        const float* m = p.clusterMatrices[cluster].m;
        for (int e = 0; e < 4; ++e) c[e] = _mm_add_ps(c[e], _mm_mul_ps(w, _mm_load_ps(m + 4 * e)));
        sum = p.associateForm[cluster] ? 1.0f : sum + weight;
      }
      h = weightFactor(sum, p.scale);
    }
    link += n;
    const __m128 position = _mm_mul_ps(_mm_add_ps(transformColumns(c, load3(source + i, spare)), c[3]), _mm_set1_ps(h));
    __m128 dn = transformColumns(c, load3(p.restNormals + i, spare));
    __m128 dt = transformColumns(c, load3(p.restTangents + i, spare));
    __m128 db = transformColumns(c, load3(p.restBitangents + i, spare));
    // Squared lengths of the three directions side by side (x, y, z lanes only).
    __m128 sn = _mm_mul_ps(dn, dn), st = _mm_mul_ps(dt, dt), sb = _mm_mul_ps(db, db), s4 = firstOne;
    _MM_TRANSPOSE4_PS(sn, st, sb, s4);
    const __m128 squared = _mm_add_ps(_mm_add_ps(sn, st), sb);
    const __m128 inverse = _mm_and_ps(_mm_div_ps(ones, _mm_sqrt_ps(squared)), _mm_cmpgt_ps(squared, zero));
    dn = _mm_mul_ps(dn, _mm_shuffle_ps(inverse, inverse, 0x00));
    dt = _mm_mul_ps(dt, _mm_shuffle_ps(inverse, inverse, 0x55));
    db = _mm_mul_ps(db, _mm_shuffle_ps(inverse, inverse, 0xAA));
    store3(outP + o, position, spareOut);
    store3(outN + o, dn, spareOut);
    store3(outT + o, dt, spareOut);
    store3(outB + o, db, spareOut);
  }
}

#else

inline void transformDirection(const float* p_m, const float* p_v, float* r_out) {
  const float x = p_m[0] * p_v[0] + p_m[4] * p_v[1] + p_m[8] * p_v[2];
  const float y = p_m[1] * p_v[0] + p_m[5] * p_v[1] + p_m[9] * p_v[2];
  const float z = p_m[2] * p_v[0] + p_m[6] * p_v[1] + p_m[10] * p_v[2];
  const float length = std::sqrt(x * x + y * y + z * z);
  const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
  r_out[0] = x * inverse;
  r_out[1] = y * inverse;
  r_out[2] = z * inverse;
}

void runPass(const SkinBlendPass& p) {
  uint32_t link = 0;
  for (uint32_t v = 0; v < p.vertexCount; ++v) {
    const uint32_t n = linksOf(p, v, link);
    const size_t i = size_t(v) * 3;
    size_t o = 0;
    if (!outputOffset(p, v, o)) {
      link += n;
      continue;
    }
    if (p.keepUnlinked && !weighted(p, link, n)) {
      for (int r = 0; r < 3; ++r) p.positions[o + r] = p.source[i + r] * p.scale;
      link += n;
      continue;
    }
    float m[16] = {};
    float sum = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t cluster = p.linkClusters[link + k];
      if (cluster >= p.clusterCount) continue;
      const float weight = p.linkWeights[link + k];
      for (int e = 0; e < 16; ++e) m[e] += weight * p.clusterMatrices[cluster].m[e];
      sum = p.associateForm[cluster] ? 1.0f : sum + weight;
    }
    const float h = weightFactor(sum, p.scale);
    link += n;
    const float px = p.source[i], py = p.source[i + 1], pz = p.source[i + 2];
    for (int r = 0; r < 3; ++r) p.positions[o + r] = (m[r] * px + m[4 + r] * py + m[8 + r] * pz + m[12 + r]) * h;
    transformDirection(m, p.restNormals + i, p.normals + o);
    transformDirection(m, p.restTangents + i, p.tangents + o);
    transformDirection(m, p.restBitangents + i, p.bitangents + o);
  }
}

#endif

}  // namespace

void runSkinBlendPass(const SkinBlendPass& p_pass) { runPass(p_pass); }

}  // namespace orvo
