// MikkTSpace through the generator interface: expand, generate per corner, weld.
#include <algorithm>
#include <utility>

#include "mesh/meshweld.h"
#include "mesh/mikktspace.h"
#include "mesh/tangentgenerator.h"
#include "mesh/vec3.h"

namespace orvo {

namespace {

struct MikkMesh {
  Mesh* mesh;
  const float* slot(uint32_t p_slot, uint32_t p_face, uint32_t p_corner) const {
    return mesh->attribute(p_slot) + size_t(mesh->components(p_slot)) * (3 * size_t(p_face) + p_corner);
  }
};

void mikkPosition(void* p_user, uint32_t p_face, uint32_t p_corner, float r_value[3]) {
  store(r_value, load(static_cast<MikkMesh*>(p_user)->slot(MESH_ATTR_POSITION, p_face, p_corner)));
}
void mikkNormal(void* p_user, uint32_t p_face, uint32_t p_corner, float r_value[3]) {
  store(r_value, load(static_cast<MikkMesh*>(p_user)->slot(MESH_ATTR_NORMAL, p_face, p_corner)));
}
void mikkTexcoord(void* p_user, uint32_t p_face, uint32_t p_corner, float r_value[2]) {
  const float* uv = static_cast<MikkMesh*>(p_user)->slot(MESH_ATTR_TEXCOORD0, p_face, p_corner);
  r_value[0] = uv[0];
  r_value[1] = uv[1];
}
// Stores the tangent and sign x (N x T) as the bitangent.
void mikkSetTangent(void* p_user, const float p_tangent[3], float p_sign, uint32_t p_face, uint32_t p_corner) {
  MikkMesh& m = *static_cast<MikkMesh*>(p_user);
  const size_t vertex = 3 * size_t(p_face) + p_corner;
  const Vec3 t = load(p_tangent);
  const Vec3 n = load(m.slot(MESH_ATTR_NORMAL, p_face, p_corner));
  store(m.mesh->attribute(MESH_ATTR_TANGENT) + 3 * vertex, t);
  store(m.mesh->attribute(MESH_ATTR_BITANGENT) + 3 * vertex, cross(n, t) * p_sign);
}

}  // namespace

SmartReference<Mesh> TangentGeneratorMikk::generate(SmartReference<Mesh> p_mesh, bool p_fast) {
  if (p_fast || (p_mesh && p_mesh->numIndices() >= kMaxIndices)) return TangentGenerator::generate(std::move(p_mesh), p_fast);
  if (!p_mesh || !hasTangentInputs(*p_mesh)) return nullptr;
  SmartReference<Mesh> corners = expandMeshVertices(std::move(p_mesh));
  // Whole triangles only: a trailing partial triangle keeps zero tangents.
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
    if (corners->components(slot) != 3) corners->setVertexAttribute(slot, 3);
    float* values = corners->attribute(slot);
    std::fill(values, values + 3 * size_t(corners->numVertices()), 0.0f);
  }
  MikkMesh user{corners.get()};
  MikkTSpaceInput input;
  input.triangles = corners->numIndices() / 3;
  input.user = &user;
  input.position = mikkPosition;
  input.normal = mikkNormal;
  input.texcoord = mikkTexcoord;
  input.setTangent = mikkSetTangent;
  if (!generateMikkTSpace(input, 180.0f)) return nullptr;
  return weldMeshVertices(std::move(corners), 0);
}

}  // namespace orvo
