#include "mesh/tangentgenerator.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "mesh/vec3.h"
#include "mesh/vertexchunks.h"

namespace orvo {

namespace {

// A unit vector perpendicular to p_normal.
Vec3 perpendicular(const Vec3& n) {
  if (n.x == 0.0f) return {1, 0, 0};
  if (n.y == 0.0f) return {0, 1, 0};
  if (n.z == 0.0f) return {0, 0, 1};
  return normalise(Vec3{1, 1, (-n.x - n.y) / n.z});
}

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

// The base convention's tangent and bitangent of one triangle.
void baseTriangleFrame(const TangentTriangle& p_t, Vec3& r_tangent, Vec3& r_bitangent) {
  const Edges e = triangleEdges(p_t);
  const float r = e.det == 0.0f ? 1.0f : 1.0f / e.det;
  r_tangent = normalise((e.e1 * e.dt2 - e.e2 * e.dt1) * r);
  r_bitangent = normalise((e.e2 * e.ds1 - e.e1 * e.ds2) * r);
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
  const FrameSlots slots{
      {mesh.attribute(MESH_ATTR_POSITION), mesh.components(MESH_ATTR_POSITION)},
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
    forVertexChunks(vertices, [&](uint32_t p_first, uint32_t p_end) {
      slots.zero(p_first, p_end);
      for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t* c = index + 3 * size_t(t);
        if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
        const bool in0 = c[0] >= p_first && c[0] < p_end, in1 = c[1] >= p_first && c[1] < p_end,
                   in2 = c[2] >= p_first && c[2] < p_end;
        if (!(in0 || in1 || in2)) continue;
        const TangentTriangle triangle = slots.triangle(c);
        Vec3 tangent, bitangent;
        baseTriangleFrame(triangle, tangent, bitangent);
        const bool in[3] = {in0, in1, in2};
        for (int k = 0; k < 3; ++k) {
          if (!in[k]) continue;
          add(triangle.tangent[k], tangent);
          add(triangle.bitangent[k], bitangent);
        }
      }
      finishVertexFrames(mesh, p_first, p_end);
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
void finishVertexFrames(Mesh& r_mesh, uint32_t p_first, uint32_t p_end) {
  fixVertexFrames(r_mesh, p_first, p_end, [](const Vec3& n, Vec3& t, Vec3& b) {
    t = normalise(t - n * dot(t, n));
    if (isZero(t)) t = perpendicular(n);
    b = normalise(b - t * dot(b, t) - n * dot(b, n));
    if (isZero(b)) b = cross(n, t);
  });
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
  const Vec3 t = load(tangent);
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
  Vec3 t{0, 0, 0};
  if (d == 0.0f) {
    if (e.ds1 != 0.0f) {
      t = e.e1 / e.ds1;
    } else if (e.ds2 != 0.0f) {
      t = e.e2 / e.ds2;
    }
  } else {
    t = (e.e2 * e.dt1 - e.e1 * e.dt2) / d;
  }
  t = normalise(t);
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
