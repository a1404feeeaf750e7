#include "mesh/tangentgenerator.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "mesh/vec3.h"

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
    const uint32_t stride = mesh.components(slot);
    float* values = mesh.attribute(slot);
    if (stride == 3) {
      std::memset(values, 0, size_t(vertices) * 12);
    } else {
      for (uint32_t v = 0; v < vertices; ++v) std::memset(values + size_t(v) * stride, 0, 12);
    }
  }
  // The slots are resolved once; the per-triangle step is called directly (and inlined) when
  // it is the base one, as it is for this class and for MikkTSpace's fallback.
  struct Slot {
    float* values;
    size_t stride;
    float* at(uint32_t p_vertex) const { return values + stride * p_vertex; }
  };
  const Slot position{mesh.attribute(MESH_ATTR_POSITION), mesh.components(MESH_ATTR_POSITION)};
  const Slot normal{mesh.attribute(MESH_ATTR_NORMAL), mesh.components(MESH_ATTR_NORMAL)};
  const Slot texcoord{mesh.attribute(MESH_ATTR_TEXCOORD0), mesh.components(MESH_ATTR_TEXCOORD0)};
  const Slot tangent{mesh.attribute(MESH_ATTR_TANGENT), mesh.components(MESH_ATTR_TANGENT)};
  const Slot bitangent{mesh.attribute(MESH_ATTR_BITANGENT), mesh.components(MESH_ATTR_BITANGENT)};
  const bool baseStep = typeid(*this) == typeid(TangentGenerator) || typeid(*this) == typeid(TangentGeneratorMikk);
  const uint32_t* index = mesh.indices();
  for (uint32_t t = 0; uint64_t(t) * 3 + 3 <= mesh.numIndices(); ++t) {
    const uint32_t* c = index + 3 * size_t(t);
    if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
    TangentTriangle triangle;
    for (int k = 0; k < 3; ++k) {
      triangle.position[k] = position.at(c[k]);
      triangle.normal[k] = normal.at(c[k]);
      triangle.texcoord[k] = texcoord.at(c[k]);
      triangle.tangent[k] = tangent.at(c[k]);
      triangle.bitangent[k] = bitangent.at(c[k]);
    }
    if (baseStep) {
      TangentGenerator::accumulateTriangle(triangle);
    } else {
      accumulateTriangle(triangle);
    }
  }
  finalize(p_mesh);
  return p_mesh;
}

void TangentGenerator::accumulateTriangle(const TangentTriangle& p_t) {
  const Edges e = triangleEdges(p_t);
  const float r = e.det == 0.0f ? 1.0f : 1.0f / e.det;
  const Vec3 tangent = normalise((e.e1 * e.dt2 - e.e2 * e.dt1) * r);
  const Vec3 bitangent = normalise((e.e2 * e.ds1 - e.e1 * e.ds2) * r);
  for (int k = 0; k < 3; ++k) {
    add(p_t.tangent[k], tangent);
    add(p_t.bitangent[k], bitangent);
  }
}

// Runs p_fix over every vertex's frame: the normal, and the tangent and bitangent it rewrites.
template <typename Fix>
void fixVertexFrames(Mesh& r_mesh, Fix p_fix) {
  const uint32_t ns = r_mesh.components(MESH_ATTR_NORMAL), ts = r_mesh.components(MESH_ATTR_TANGENT),
                 bs = r_mesh.components(MESH_ATTR_BITANGENT);
  for (uint32_t v = 0; v < r_mesh.numVertices(); ++v) {
    const Vec3 n = load(r_mesh.attribute(MESH_ATTR_NORMAL) + size_t(v) * ns);
    float* tp = r_mesh.attribute(MESH_ATTR_TANGENT) + size_t(v) * ts;
    float* bp = r_mesh.attribute(MESH_ATTR_BITANGENT) + size_t(v) * bs;
    Vec3 t = load(tp), b = load(bp);
    p_fix(n, t, b);
    store(tp, t);
    store(bp, b);
  }
}

void TangentGenerator::finalize(SmartReference<Mesh> p_mesh) {
  fixVertexFrames(*p_mesh, [](const Vec3& n, Vec3& t, Vec3& b) {
    t = normalise(t - n * dot(t, n));
    if (isZero(t)) t = perpendicular(n);
    b = normalise(b - t * dot(b, t) - n * dot(b, n));
    if (isZero(b)) b = cross(n, t);
  });
}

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
  fixVertexFrames(*p_mesh, [](const Vec3& n, Vec3& t, Vec3& b) {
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
