#include "mesh/tangentgenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/rangeworkers.h"
#include "mesh/tangentinputscale.h"
#include "mesh/vec3.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo {

namespace {

// A unit vector perpendicular to p_normal.
Vec3 perpendicular(const Vec3& n) {
  if (n.x == 0.0f) return {1, 0, 0};
  if (n.y == 0.0f) return {0, 1, 0};
  if (n.z == 0.0f) return {0, 0, 1};
  return normalise(Vec3{1, 1, (-n.x - n.y) / n.z});
}

// Unit length of a vector whose squared length may lie beyond the float range; zero when it has
// no finite direction.
Vec3 finiteUnit(Vec3 a) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return {0, 0, 0};
  const float m = std::max(std::fabs(a.x), std::max(std::fabs(a.y), std::fabs(a.z)));
  return m > 0.0f ? normalise(a / m) : a;
}

// True when a vector and its squared length are finite, so that normalising it is exact.
bool normalisable(Vec3 a) { return dot(a, a) < std::numeric_limits<float>::infinity(); }

struct Edges {
  Vec3 e1, e2;
  float ds1, dt1, ds2, dt2, det;
};

Edges triangleEdges(const TangentTriangle& p_t) {
  Edges e;
  const Vec3 p0 = load(p_t.position[0]);
  e.e1 = load(p_t.position[1]) - p0;
  e.e2 = load(p_t.position[2]) - p0;
  e.ds1 = p_t.texcoord[1][0] - p_t.texcoord[0][0];
  e.dt1 = p_t.texcoord[1][1] - p_t.texcoord[0][1];
  e.ds2 = p_t.texcoord[2][0] - p_t.texcoord[0][0];
  e.dt2 = p_t.texcoord[2][1] - p_t.texcoord[0][1];
  e.det = e.ds1 * e.dt2 - e.ds2 * e.dt1;
  return e;
}

void add(float* r_target, const Vec3& p_value) {
  r_target[0] += p_value.x;
  r_target[1] += p_value.y;
  r_target[2] += p_value.z;
}

void finishVertexFrames(Mesh& r_mesh, uint32_t p_first, uint32_t p_end);
void finishVertexFramesBatched(Mesh& r_mesh, uint32_t p_first, uint32_t p_end);

// The base convention's tangent and bitangent of one triangle.
void baseTriangleFrame(const TangentTriangle& p_t, Vec3& r_tangent, Vec3& r_bitangent) {
  const Edges e = triangleEdges(p_t);
  const float r = e.det == 0.0f ? 1.0f : 1.0f / e.det;
  const Vec3 tangent = (e.e1 * e.dt2 - e.e2 * e.dt1) * r, bitangent = (e.e2 * e.ds1 - e.e1 * e.ds2) * r;
  if (normalisable(tangent) && normalisable(bitangent)) {
    r_tangent = normalise(tangent);
    r_bitangent = normalise(bitangent);
    return;
  }
  // A texture triangle so small that 1 / det (or the edges scaled by it) leaves the float range
  // still has its direction: the unscaled one, turned by the sign of det.
  const float sign = e.det < 0.0f ? -1.0f : 1.0f;
  r_tangent = finiteUnit((e.e1 * e.dt2 - e.e2 * e.dt1) * sign);
  r_bitangent = finiteUnit((e.e2 * e.ds1 - e.e1 * e.ds2) * sign);
}

struct Slot {
  float* values;
  size_t stride;
  float* at(uint32_t p_vertex) const { return values + stride * p_vertex; }
};

// The five slots a generator reads and writes.
struct FrameSlots {
  Slot position, normal, texcoord, tangent, bitangent;

  TangentTriangle triangle(const uint32_t* p_corners) const {
    TangentTriangle t;
    for (int k = 0; k < 3; ++k) {
      t.position[k] = position.at(p_corners[k]);
      t.normal[k] = normal.at(p_corners[k]);
      t.texcoord[k] = texcoord.at(p_corners[k]);
      t.tangent[k] = tangent.at(p_corners[k]);
      t.bitangent[k] = bitangent.at(p_corners[k]);
    }
    return t;
  }

  // Tangents and bitangents of vertices [p_first, p_end) set to zero.
  void zero(uint32_t p_first, uint32_t p_end) const {
    for (const Slot* slot : {&tangent, &bitangent}) {
      if (slot->stride == 3) {
        std::memset(slot->at(p_first), 0, size_t(p_end - p_first) * 12);
      } else {
        for (uint32_t v = p_first; v < p_end; ++v) std::memset(slot->at(v), 0, 12);
      }
    }
  }
};

constexpr uint32_t kFrameBatch = 4;

// Triangles per block whose corner span a vertex range tests before walking its triangles.
constexpr uint32_t kSpanBlock = 64;
// Meshes of up to this many vertices are one range on the calling thread.
constexpr uint32_t kVertexChunk = 1u << 16;

// The base frames of up to kFrameBatch triangles (their corner lists): four at once in SSE
// lanes, by the same operations in the same order as baseTriangleFrame, so each frame is that
// one to the bit; fewer than four one by one.
void frameBatch(const FrameSlots& p_slots, const uint32_t* const* p_corners, uint32_t p_count, Vec3* r_tangents,
                Vec3* r_bitangents) {
#if defined(__SSE2__)
  if (p_count == kFrameBatch) {
    float in[17][kFrameBatch];  // p0 xyz, e1 xyz, e2 xyz (as positions first), uv0 uv1 uv2 st
    for (uint32_t b = 0; b < kFrameBatch; ++b) {
      const uint32_t* c = p_corners[b];
      const float *p0 = p_slots.position.at(c[0]), *p1 = p_slots.position.at(c[1]), *p2 = p_slots.position.at(c[2]);
      const float *t0 = p_slots.texcoord.at(c[0]), *t1 = p_slots.texcoord.at(c[1]), *t2 = p_slots.texcoord.at(c[2]);
      for (int a = 0; a < 3; ++a) in[a][b] = p0[a], in[3 + a][b] = p1[a], in[6 + a][b] = p2[a];
      in[9][b] = t0[0], in[10][b] = t0[1], in[11][b] = t1[0], in[12][b] = t1[1], in[13][b] = t2[0], in[14][b] = t2[1];
    }
    auto lane = [&](int p_row) { return _mm_loadu_ps(in[p_row]); };
    __m128 e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
      e1[a] = _mm_sub_ps(lane(3 + a), lane(a));
      e2[a] = _mm_sub_ps(lane(6 + a), lane(a));
    }
    const __m128 ds1 = _mm_sub_ps(lane(11), lane(9)), dt1 = _mm_sub_ps(lane(12), lane(10));
    const __m128 ds2 = _mm_sub_ps(lane(13), lane(9)), dt2 = _mm_sub_ps(lane(14), lane(10));
    const __m128 det = _mm_sub_ps(_mm_mul_ps(ds1, dt2), _mm_mul_ps(ds2, dt1));
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 singular = _mm_cmpeq_ps(det, zero);
    const __m128 r = _mm_or_ps(_mm_and_ps(singular, one), _mm_andnot_ps(singular, _mm_div_ps(one, det)));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    int unfit = 0;  // lanes whose squared length is not finite: their triangles go one by one
    auto normalised = [&](__m128 p_v[3], Vec3* r_out) {
      const __m128 square = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p_v[0], p_v[0]), _mm_mul_ps(p_v[1], p_v[1])), _mm_mul_ps(p_v[2], p_v[2]));
      unfit |= _mm_movemask_ps(_mm_cmpnlt_ps(square, infinity));
      const __m128 l = _mm_sqrt_ps(square);
      const __m128 positive = _mm_cmpgt_ps(l, zero);
      float out[3][kFrameBatch];
      for (int a = 0; a < 3; ++a) {
        _mm_storeu_ps(out[a], _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(p_v[a], l)), _mm_andnot_ps(positive, p_v[a])));
      }
      for (uint32_t b = 0; b < kFrameBatch; ++b) r_out[b] = {out[0][b], out[1][b], out[2][b]};
    };
    __m128 tangent[3], bitangent[3];
    for (int a = 0; a < 3; ++a) {
      tangent[a] = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e1[a], dt2), _mm_mul_ps(e2[a], dt1)), r);
      bitangent[a] = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e2[a], ds1), _mm_mul_ps(e1[a], ds2)), r);
    }
    normalised(tangent, r_tangents);
    normalised(bitangent, r_bitangents);
    for (uint32_t b = 0; b < kFrameBatch; ++b) {
      if (unfit & (1 << b)) baseTriangleFrame(p_slots.triangle(p_corners[b]), r_tangents[b], r_bitangents[b]);
    }
    return;
  }
#endif
  for (uint32_t b = 0; b < p_count; ++b) baseTriangleFrame(p_slots.triangle(p_corners[b]), r_tangents[b], r_bitangents[b]);
}

}  // namespace

bool TangentGenerator::hasTangentInputs(const Mesh& p_mesh) {
  return p_mesh.numIndices() >= 3 && p_mesh.numVertices() > 0 && p_mesh.components(MESH_ATTR_POSITION) >= 3 &&
         p_mesh.components(MESH_ATTR_TEXCOORD0) >= 2 && p_mesh.components(MESH_ATTR_NORMAL) >= 3;
}

SmartReference<Mesh> TangentGenerator::generate(SmartReference<Mesh> p_mesh, bool) {
  if (!p_mesh || !hasTangentInputs(*p_mesh)) return nullptr;
  Mesh& mesh = *p_mesh;
  const uint32_t vertices = mesh.numVertices();
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
    if (mesh.components(slot) < 3) mesh.setVertexAttribute(slot, 3);
  }
  // The slots are resolved once; the per-triangle step is called directly (and inlined) when
  // it is the base one, as it is for this class and for MikkTSpace's fallback.
  std::unique_ptr<float[]> scaled;
  const bool useScaled = scaledTangentPositions(mesh, scaled);
  const FrameSlots slots{
      useScaled ? Slot{scaled.get(), 3} : Slot{mesh.attribute(MESH_ATTR_POSITION), mesh.components(MESH_ATTR_POSITION)},
      {mesh.attribute(MESH_ATTR_NORMAL), mesh.components(MESH_ATTR_NORMAL)},
      {mesh.attribute(MESH_ATTR_TEXCOORD0), mesh.components(MESH_ATTR_TEXCOORD0)},
      {mesh.attribute(MESH_ATTR_TANGENT), mesh.components(MESH_ATTR_TANGENT)},
      {mesh.attribute(MESH_ATTR_BITANGENT), mesh.components(MESH_ATTR_BITANGENT)}};
  const bool baseStep = typeid(*this) == typeid(TangentGenerator) || typeid(*this) == typeid(TangentGeneratorMikk);
  const uint32_t* index = mesh.indices();
  const uint32_t triangles = uint32_t(mesh.numIndices() / 3);
  if (baseStep) {
    // Each vertex range is zeroed, accumulated and finished by one thread. A thread walks every
    // triangle in order and adds only into its own corners, so each vertex sums the same terms
    // in the same order as one pass over the triangles would: the result is the same to the bit.
    // The frames of the touching triangles are found four at a time (frameBatch) and added in
    // triangle order.
    //
    // A range needs only the triangles with a corner inside it: the lowest and highest corner
    // of each block of kSpanBlock triangles, found first over ranges of blocks, let a range pass
    // over the blocks that cannot touch it (most of them when nearby triangles name nearby
    // vertices), while it still takes the triangles of the others in order. Ranges are then
    // made as small as a few block spans allow (a range walks little more than its own
    // triangles), down to half a chunk, so that the threads free at the time take more of them;
    // with spans as wide as the mesh, one range per thread that can take one, each walking every block.
    const uint32_t blocks = (triangles + kSpanBlock - 1) / kSpanBlock;
    std::vector<uint32_t> spans;
    uint32_t rangeSize = vertices;
    if (vertices > kVertexChunk) {
      spans.resize(2 * size_t(blocks));
      forEachRange(blocks, 256, [&](uint32_t p_firstBlock, uint32_t p_endBlock) {
        for (uint32_t b = p_firstBlock; b < p_endBlock; ++b) {
          const uint32_t* c = index + 3 * size_t(b) * kSpanBlock;
          const uint32_t* end = index + 3 * size_t(std::min(triangles, (b + 1) * kSpanBlock));
          uint32_t lo = UINT32_MAX, hi = 0;
          for (; c < end; ++c) lo = std::min(lo, *c), hi = std::max(hi, *c);
          spans[2 * size_t(b)] = lo;
          spans[2 * size_t(b) + 1] = hi;
        }
      });
      uint64_t widths = 0;
      for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t lo = spans[2 * size_t(b)], hi = std::min(spans[2 * size_t(b) + 1], vertices - 1);
        widths += lo <= hi ? hi - lo + 1 : 0;
      }
      const uint32_t cores = rangeWorkerCount() + 1;
      const uint32_t perCore = (vertices + cores - 1) / cores;
      const uint64_t wanted = 4 * (widths / std::max(1u, blocks));
      rangeSize = uint32_t(std::max<uint64_t>(std::min<uint64_t>(wanted, perCore), std::min(kVertexChunk / 2, perCore)));
    }
    forEachRange(vertices, rangeSize, [&](uint32_t p_first, uint32_t p_end) {
      slots.zero(p_first, p_end);
      const uint32_t* batch[kFrameBatch];
      uint32_t held = 0;
      auto addBatch = [&](uint32_t p_count) {
        Vec3 tangents[kFrameBatch], bitangents[kFrameBatch];
        frameBatch(slots, batch, p_count, tangents, bitangents);
        for (uint32_t b = 0; b < p_count; ++b) {
          for (int k = 0; k < 3; ++k) {
            const uint32_t v = batch[b][k];
            if (v < p_first || v >= p_end) continue;
            add(slots.tangent.at(v), tangents[b]);
            add(slots.bitangent.at(v), bitangents[b]);
          }
        }
      };
      for (uint32_t b = 0; b < blocks; ++b) {
        if (!spans.empty() && (spans[2 * size_t(b) + 1] < p_first || spans[2 * size_t(b)] >= p_end)) continue;
        const uint32_t end = std::min(triangles, (b + 1) * kSpanBlock);
        for (uint32_t t = b * kSpanBlock; t < end; ++t) {
          const uint32_t* c = index + 3 * size_t(t);
          if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
          const bool in0 = c[0] >= p_first && c[0] < p_end, in1 = c[1] >= p_first && c[1] < p_end,
                     in2 = c[2] >= p_first && c[2] < p_end;
          if (!(in0 || in1 || in2)) continue;
          batch[held++] = c;
          if (held == kFrameBatch) {
            addBatch(held);
            held = 0;
          }
        }
      }
      if (held) addBatch(held);
      finishVertexFramesBatched(mesh, p_first, p_end);
    });
    return p_mesh;
  }
  slots.zero(0, vertices);
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t* c = index + 3 * size_t(t);
    if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
    accumulateTriangle(slots.triangle(c));
  }
  finalize(p_mesh);
  return p_mesh;
}

void TangentGenerator::accumulateTriangle(const TangentTriangle& p_t) {
  Vec3 tangent, bitangent;
  baseTriangleFrame(p_t, tangent, bitangent);
  for (int k = 0; k < 3; ++k) {
    add(p_t.tangent[k], tangent);
    add(p_t.bitangent[k], bitangent);
  }
}

namespace {

// Runs p_fix over the frames of vertices [p_first, p_end): the normal, and the tangent and
// bitangent it rewrites.
template <typename Fix>
void fixVertexFrames(Mesh& r_mesh, uint32_t p_first, uint32_t p_end, Fix p_fix) {
  const uint32_t ns = r_mesh.components(MESH_ATTR_NORMAL), ts = r_mesh.components(MESH_ATTR_TANGENT),
                 bs = r_mesh.components(MESH_ATTR_BITANGENT);
  for (uint32_t v = p_first; v < p_end; ++v) {
    const Vec3 n = load(r_mesh.attribute(MESH_ATTR_NORMAL) + size_t(v) * ns);
    float* tp = r_mesh.attribute(MESH_ATTR_TANGENT) + size_t(v) * ts;
    float* bp = r_mesh.attribute(MESH_ATTR_BITANGENT) + size_t(v) * bs;
    Vec3 t = load(tp), b = load(bp);
    p_fix(n, t, b);
    store(tp, t);
    store(bp, b);
  }
}

// The base convention's finish: the tangent made perpendicular to the normal, the bitangent to
// both, each normalised; a frame left without a direction takes one perpendicular to the normal.
void finishFrame(const Vec3& n, Vec3& t, Vec3& b) {
  t = normalise(t - n * dot(t, n));
  if (isZero(t)) t = perpendicular(n);
  b = normalise(b - t * dot(b, t) - n * dot(b, n));
  if (isZero(b)) b = cross(n, t);
}

void finishVertexFrames(Mesh& r_mesh, uint32_t p_first, uint32_t p_end) {
  fixVertexFrames(r_mesh, p_first, p_end, finishFrame);
}

// The same finish four vertices at a time in SSE lanes, by the same operations in the same
// order, so each frame is the one above to the bit: a tangent that comes out zero takes the
// perpendicular of its normal, a bitangent that does the cross product, in the lanes too (as
// every frame of a mesh without texture coordinates does).
void finishVertexFramesBatched(Mesh& r_mesh, uint32_t p_first, uint32_t p_end) {
#if defined(__SSE2__)
  const uint32_t ns = r_mesh.components(MESH_ATTR_NORMAL), ts = r_mesh.components(MESH_ATTR_TANGENT),
                 bs = r_mesh.components(MESH_ATTR_BITANGENT);
  const float* normals = r_mesh.attribute(MESH_ATTR_NORMAL);
  float* tangents = r_mesh.attribute(MESH_ATTR_TANGENT);
  float* bitangents = r_mesh.attribute(MESH_ATTR_BITANGENT);
  const __m128 zero = _mm_setzero_ps();
  auto dot4 = [](const __m128 a[3], const __m128 b[3]) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
  };
  auto normalise4 = [&](__m128 r_v[3]) {
    const __m128 l = _mm_sqrt_ps(dot4(r_v, r_v));
    const __m128 positive = _mm_cmpgt_ps(l, zero);
    for (int a = 0; a < 3; ++a) r_v[a] = _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(r_v[a], l)), _mm_andnot_ps(positive, r_v[a]));
  };
  auto zero4 = [&](const __m128 p_v[3]) {
    return _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(p_v[0], zero), _mm_cmpeq_ps(p_v[1], zero)), _mm_cmpeq_ps(p_v[2], zero));
  };
  // p_mask ? p_a : p_b, lane by lane.
  auto pick = [](__m128 p_mask, __m128 p_a, __m128 p_b) { return _mm_or_ps(_mm_and_ps(p_mask, p_a), _mm_andnot_ps(p_mask, p_b)); };
  const __m128 one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
  // perpendicular() of four normals.
  auto perpendicular4 = [&](const __m128 p_n[3], __m128 r_p[3]) {
    r_p[0] = one, r_p[1] = one, r_p[2] = _mm_div_ps(_mm_sub_ps(_mm_xor_ps(p_n[0], sign), p_n[1]), p_n[2]);
    normalise4(r_p);
    const __m128 axes[3] = {_mm_cmpeq_ps(p_n[2], zero), _mm_cmpeq_ps(p_n[1], zero), _mm_cmpeq_ps(p_n[0], zero)};
    for (int axis = 0; axis < 3; ++axis) {  // z, then y, then x: the first zero component wins
      for (int a = 0; a < 3; ++a) r_p[a] = pick(axes[axis], a == 2 - axis ? one : zero, r_p[a]);
    }
  };
  uint32_t v = p_first;
  for (; v + 4 <= p_end; v += 4) {
    float in[9][4];
    for (uint32_t k = 0; k < 4; ++k) {
      const float* n = normals + size_t(v + k) * ns;
      const float* t = tangents + size_t(v + k) * ts;
      const float* b = bitangents + size_t(v + k) * bs;
      for (int a = 0; a < 3; ++a) in[a][k] = n[a], in[3 + a][k] = t[a], in[6 + a][k] = b[a];
    }
    __m128 n[3], t[3], b[3];
    for (int a = 0; a < 3; ++a) n[a] = _mm_loadu_ps(in[a]), t[a] = _mm_loadu_ps(in[3 + a]), b[a] = _mm_loadu_ps(in[6 + a]);
    const __m128 tn = dot4(t, n);
    for (int a = 0; a < 3; ++a) t[a] = _mm_sub_ps(t[a], _mm_mul_ps(n[a], tn));
    normalise4(t);
    const __m128 tZero = zero4(t);
    if (_mm_movemask_ps(tZero)) {
      __m128 p[3];
      perpendicular4(n, p);
      for (int a = 0; a < 3; ++a) t[a] = pick(tZero, p[a], t[a]);
    }
    const __m128 bt = dot4(b, t), bn = dot4(b, n);
    for (int a = 0; a < 3; ++a) b[a] = _mm_sub_ps(_mm_sub_ps(b[a], _mm_mul_ps(t[a], bt)), _mm_mul_ps(n[a], bn));
    normalise4(b);
    const __m128 bZero = zero4(b);
    if (_mm_movemask_ps(bZero)) {
      const __m128 c[3] = {_mm_sub_ps(_mm_mul_ps(n[1], t[2]), _mm_mul_ps(n[2], t[1])),
                           _mm_sub_ps(_mm_mul_ps(n[2], t[0]), _mm_mul_ps(n[0], t[2])),
                           _mm_sub_ps(_mm_mul_ps(n[0], t[1]), _mm_mul_ps(n[1], t[0]))};
      for (int a = 0; a < 3; ++a) b[a] = pick(bZero, c[a], b[a]);
    }
    float out[6][4];
    for (int a = 0; a < 3; ++a) _mm_storeu_ps(out[a], t[a]), _mm_storeu_ps(out[3 + a], b[a]);
    for (uint32_t k = 0; k < 4; ++k) {
      float* tp = tangents + size_t(v + k) * ts;
      float* bp = bitangents + size_t(v + k) * bs;
      for (int a = 0; a < 3; ++a) tp[a] = out[a][k], bp[a] = out[3 + a][k];
    }
  }
  fixVertexFrames(r_mesh, v, p_end, finishFrame);
#else
  finishVertexFrames(r_mesh, p_first, p_end);
#endif
}

}  // namespace

void TangentGenerator::finalize(SmartReference<Mesh> p_mesh) { finishVertexFrames(*p_mesh, 0, p_mesh->numVertices()); }

void TangentGeneratorMaya::accumulateTriangle(const TangentTriangle& p_t) {
  const Edges e = triangleEdges(p_t);
  const float e1[3] = {e.e1.x, e.e1.y, e.e1.z}, e2[3] = {e.e2.x, e.e2.y, e.e2.z};
  float tangent[3];
  for (int k = 0; k < 3; ++k) {
    const Vec3 v = normalise(Vec3{e.det, e.dt1 * e2[k] - e.dt2 * e1[k], e.ds2 * e1[k] - e.ds1 * e2[k]});
    tangent[k] = -v.y / (v.x != 0.0f ? v.x : 1.0f);
  }
  Vec3 t = load(tangent);
  if (!normalisable(t)) {
    // det so small that the quotients leave the float range: their direction, -a / det.
    const float sign = e.det < 0.0f ? 1.0f : -1.0f;
    for (int k = 0; k < 3; ++k) tangent[k] = (e.dt1 * e2[k] - e.dt2 * e1[k]) * sign;
    t = finiteUnit(load(tangent));
  }
  for (int k = 0; k < 3; ++k) {
    const Vec3 n = load(p_t.normal[k]);
    Vec3 tc = t - n * dot(t, n);
    Vec3 bc = normalise(cross(n, tc));
    if (e.det < 0.0f) bc = -bc;
    tc = normalise(tc);
    add(p_t.tangent[k], tc);
    add(p_t.bitangent[k], bc);
  }
}

void TangentGenerator3DSMax::accumulateTriangle(const TangentTriangle& p_t) {
  const Edges e = triangleEdges(p_t);
  const float d = e.dt1 * e.ds2 - e.dt2 * e.ds1;
  Vec3 t{0, 0, 0}, along{0, 0, 0};
  float over = 1.0f;
  if (d == 0.0f) {
    if (e.ds1 != 0.0f) {
      along = e.e1, over = e.ds1;
    } else if (e.ds2 != 0.0f) {
      along = e.e2, over = e.ds2;
    }
  } else {
    along = e.e2 * e.dt1 - e.e1 * e.dt2, over = d;
  }
  t = along / over;
  // A divisor so small that the quotient leaves the float range: the quotient's direction.
  t = normalisable(t) ? normalise(t) : finiteUnit(over < 0.0f ? -along : along);
  const Vec3 p1 = load(p_t.position[1]), p2 = load(p_t.position[2]);
  const Vec3 n = normalise(cross(e.e1, p2 - p1));
  const Vec3 b = e.det >= 0.0f ? cross(n, t) : -cross(n, t);
  for (int k = 0; k < 3; ++k) {
    add(p_t.tangent[k], t);
    add(p_t.bitangent[k], b);
  }
}

void TangentGenerator3DSMax::finalize(SmartReference<Mesh> p_mesh) {
  fixVertexFrames(*p_mesh, 0, p_mesh->numVertices(), [](const Vec3& n, Vec3& t, Vec3& b) {
    t = normalise(t);
    if (isZero(t)) t = perpendicular(n);
    b = normalise(b);
    if (isZero(b)) b = cross(t, n);
  });
}

SmartReference<TangentGenerator> createTangentGenerator(int32_t p_method) {
  switch (p_method) {
    case TANGENT_METHOD_MIKK:
      return SmartReference<TangentGenerator>(new TangentGeneratorMikk());
    case TANGENT_METHOD_MAYA:
      return SmartReference<TangentGenerator>(new TangentGeneratorMaya());
    case TANGENT_METHOD_3DSMAX:
      return SmartReference<TangentGenerator>(new TangentGenerator3DSMax());
    default:
      return makeReference<TangentGenerator>();
  }
}

namespace {
const char* const kMethodNames[] = {"Pellivar", "Mikk", "Maya", "3DS Max"};
const char* const kHandednessNames[] = {"Right-Handed", "Left-Handed"};
const char* const kInterpolationNames[] = {"Per-Pixel", "Per-Vertex"};
}  // namespace

const char* tangentMethodName(int32_t p_index) { return p_index >= 0 && p_index < 4 ? kMethodNames[p_index] : nullptr; }
const char* tangentHandednessName(int32_t p_index) {
  return p_index >= 0 && p_index < 2 ? kHandednessNames[p_index] : nullptr;
}
const char* tangentInterpolationName(int32_t p_index) {
  return p_index >= 0 && p_index < 2 ? kInterpolationNames[p_index] : nullptr;
}

int32_t parseTangentMethod(const char* p_text) {
  for (int32_t i = 0; p_text && i < 4; ++i) {
    if (std::strcmp(p_text, kMethodNames[i]) == 0) return i;
  }
  return 4;
}

int32_t parseTangentHandedness(const char* p_text) {
  for (int32_t i = 0; p_text && i < 2; ++i) {
    if (std::strcmp(p_text, kHandednessNames[i]) == 0) return i;
  }
  return 2;
}

TangentShaderFlags tangentSpaceShaderFlags(int32_t p_method, int32_t p_interpolation) {
  TangentShaderFlags flags;
  if (p_method == 0 || p_method == 2) {
    flags.orthogonalize = true;
    flags.normalize = true;
  } else {
    flags.normalize = p_method == 3;
  }
  flags.generateBitangent = p_interpolation == 0 && (p_method == 1 || p_method < 0);
  return flags;
}

}  // namespace orvo
