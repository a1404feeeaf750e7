// GLTFScene::processMesh: one mesh object as vertex attributes, one shared index view, one
// glTF mesh with a primitive per sub-mesh, and one node with the object's world matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/log.h"
#include "export/gltfscene.h"
#include "export/nodematrix.h"
#include "export/sceneexportmap.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

bool finite3(const float* p_v) { return std::isfinite(p_v[0]) && std::isfinite(p_v[1]) && std::isfinite(p_v[2]); }

// Unit length within what readers accept; false for a zero or non-finite vector.
bool toUnitLength(float* r_v) {
  if (!finite3(r_v)) return false;
  const double length = std::sqrt(double(r_v[0]) * r_v[0] + double(r_v[1]) * r_v[1] + double(r_v[2]) * r_v[2]);
  if (!(length > 1e-20) || !std::isfinite(length)) return false;
  if (std::fabs(length - 1.0) > 1e-6)
    for (int k = 0; k < 3; ++k) r_v[k] = float(r_v[k] / length);
  return true;
}

// A unit vector orthogonal to the (unit) normal: the world axis least aligned with it,
// projected off the normal.
void orthogonalUnit(const float* p_normal, float* r_out) {
  float n[3] = {0, 0, 1};
  if (p_normal && finite3(p_normal)) std::memcpy(n, p_normal, sizeof(n));
  if (!toUnitLength(n)) n[0] = 0, n[1] = 0, n[2] = 1;
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  float axis[3] = {0, 0, 0};
  axis[ax <= ay && ax <= az ? 0 : (ay <= az ? 1 : 2)] = 1.0f;
  const float d = axis[0] * n[0] + axis[1] * n[1] + axis[2] * n[2];
  for (int k = 0; k < 3; ++k) r_out[k] = axis[k] - d * n[k];
  if (!toUnitLength(r_out)) r_out[0] = 1, r_out[1] = 0, r_out[2] = 0;
}

uint8_t colorByte(float p_value) {
  if (!(p_value > 0.0f)) return 0;  // also NaN
  if (p_value >= 1.0f) return 255;
  return uint8_t(p_value * 255.0f);
}

// Moves the linear part of the world matrix p_m (a shear, or a zero scale, that no glTF node can
// hold) into the mesh record: positions, tangents and bitangents by the matrix, normals by its
// cofactor matrix (the inverse transpose up to a positive factor; defined for a zero scale too),
// and the triangles turned over when the matrix mirrors, since the node that then holds only the
// translation no longer does.
void bakeLinearPart(const float* p_m, ExportMeshData& r_data) {
  const double a[3][3] = {{p_m[0], p_m[1], p_m[2]}, {p_m[4], p_m[5], p_m[6]}, {p_m[8], p_m[9], p_m[10]}};  // axes
  double cof[3][3];
  const double det = axesCofactors(a, cof);
  const double side = det < 0.0 ? -1.0 : 1.0;
  auto apply = [](const double (*p_columns)[3], double p_factor, std::vector<float>& r_values) {
    for (size_t i = 0; i + 3 <= r_values.size(); i += 3) {
      const double x = r_values[i], y = r_values[i + 1], z = r_values[i + 2];
      for (int k = 0; k < 3; ++k)
        r_values[i + k] = float(p_factor * (p_columns[0][k] * x + p_columns[1][k] * y + p_columns[2][k] * z));
    }
  };
  apply(a, 1.0, r_data.positions);
  apply(a, 1.0, r_data.tangents);
  apply(a, 1.0, r_data.bitangents);
  apply(cof, side, r_data.normals);
  if (det < 0.0)
    for (size_t t = 0; t + 3 <= r_data.triangleIndices.size(); t += 3)
      std::swap(r_data.triangleIndices[t + 1], r_data.triangleIndices[t + 2]);
}

}  // namespace

int32_t GLTFScene::processMesh(SceneObject* p_mesh, const ExportMeshOptions& p_options) {
  if (!p_mesh || p_mesh->getTypeCode() != fourCC("MSHO")) return -1;
  auto* object = static_cast<MeshSceneObject*>(p_mesh);
  const SmartReference<Mesh> mesh = object->getMesh();
  // Positions are what every reader needs; the other attributes are written when present.
  if (!mesh || mesh->components(MESH_ATTR_POSITION) != 3) return -1;
  const uint32_t meshColorComponents = mesh->components(MESH_ATTR_COLOR);

  ExportMeshData data;
  data.options = p_options;
  SceneExportMap map;
  if (!map.getExportMeshData(p_mesh, data)) {
    logWarning("GLTFScene::processMesh - !SceneExportMap::getExportMeshData for mso %s ", p_mesh->name.c_str());
    return -1;
  }
  const uint32_t n = data.vertexCount;
  const std::vector<uint32_t>& indices = data.triangleIndices;
  // glTF has no empty accessors: a mesh needs vertices and a sub-mesh indices.
  bool anyRange = false;
  for (const ExportIndexRange& range : data.indexRanges)
    anyRange = anyRange || (range.count > 0 && uint64_t(range.first) + range.count <= indices.size());
  if (n == 0 || indices.empty() || !anyRange || data.positions.size() < size_t(n) * 3) {
    logWarning("GLTFScene::processMesh - no triangles to export for mso %s", p_mesh->name.c_str());
    return -1;
  }
  for (const uint32_t index : indices) {
    if (index >= n) {
      logWarning("GLTFScene::processMesh - index out of range for mso %s", p_mesh->name.c_str());
      return -1;
    }
  }

  // A world matrix that is not translation, rotation and scale (a rotation under a non-uniform
  // scale shears) is moved into the vertices; the node keeps its translation.
  const matrix world = p_mesh->getWorldTransform();
  float nodeMatrix[16];
  std::memcpy(nodeMatrix, world.m, sizeof(nodeMatrix));
  bool finiteWorld = true;
  for (const float v : nodeMatrix) finiteWorld = finiteWorld && std::isfinite(v);
  if (finiteWorld && !isTRSMatrix(nodeMatrix)) {
    bakeLinearPart(nodeMatrix, data);
    const float translation[3] = {nodeMatrix[12], nodeMatrix[13], nodeMatrix[14]};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(nodeMatrix, identity, sizeof(nodeMatrix));
    std::memcpy(nodeMatrix + 12, translation, sizeof(translation));
  }

  GLTFPrimitive attributes;
  // POSITION, with min and max of the values as written.
  {
    const uint64_t offset = uint64_t(bin.size());
    writeFloats(data.positions.data(), size_t(n) * 3);
    const int32_t a = addAccessor(offset, GLTF_FLOAT, 3, n, false);
    GLTFAccessor& accessor = accessors[size_t(a)];
    accessor.hasMinMax = true;
    for (int k = 0; k < 3; ++k) accessor.min[k] = double(1e30f), accessor.max[k] = double(-1e30f);
    const float* p = reinterpret_cast<const float*>(bin.data() + offset);
    for (uint32_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        const double v = double(p[size_t(i) * 3 + k]);
        accessor.min[k] = std::min(accessor.min[k], v);
        accessor.max[k] = std::max(accessor.max[k], v);
      }
    attributes.position = a;
  }
  // TEXCOORD_0.
  if (data.uv0.size() >= size_t(n) * 2) {
    const uint64_t offset = uint64_t(bin.size());
    writeFloats(data.uv0.data(), size_t(n) * 2);
    attributes.texcoord0 = addAccessor(offset, GLTF_FLOAT, 2, n, false);
  }
  // NORMAL: unit length; a zero or non-finite normal becomes +Z. Left out with "Normals" off,
  // and TANGENT with it (glTF takes tangents only beside normals) or with "Tangents" off.
  const bool hasNormals = settings.format.normals && data.normals.size() >= size_t(n) * 3;
  std::vector<float> normals;
  if (hasNormals) {
    normals.assign(data.normals.begin(), data.normals.begin() + size_t(n) * 3);
    for (uint32_t i = 0; i < n; ++i) {
      float* v = normals.data() + size_t(i) * 3;
      if (!finite3(v)) countNonFinite(1);
      if (!toUnitLength(v)) v[0] = 0, v[1] = 0, v[2] = 1;
    }
    const uint64_t offset = uint64_t(bin.size());
    bin.write(normals.data(), int64_t(normals.size() * sizeof(float)));
    attributes.normal = addAccessor(offset, GLTF_FLOAT, 3, n, false);
  }
  // TANGENT: xyz unit length, w the handedness of the frame. A glTF reader takes the bitangent
  // as normal x tangent x w and reads the normal map's green along it, up the picture as the file
  // stores it. The pictures go out turned over while the coordinates are kept, and the normal
  // map's green with them, so the bitangent is the mesh's turned round: w is -1 for a frame whose
  // bitangent is normal x tangent (and for a frame without bitangents), +1 for a mirrored one.
  if (hasNormals && settings.format.tangents && data.tangents.size() >= size_t(n) * 3) {
    const bool hasBitangents = data.bitangents.size() >= size_t(n) * 3;
    std::vector<float> tangents(size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) {
      float t[3];
      std::memcpy(t, data.tangents.data() + size_t(i) * 3, sizeof(t));
      const float* normal = hasNormals ? normals.data() + size_t(i) * 3 : nullptr;
      if (!finite3(t)) countNonFinite(1);
      if (!toUnitLength(t)) orthogonalUnit(normal, t);
      float w = -1.0f;
      if (normal && hasBitangents) {
        const float* b = data.bitangents.data() + size_t(i) * 3;
        const float c[3] = {normal[1] * t[2] - normal[2] * t[1], normal[2] * t[0] - normal[0] * t[2],
                            normal[0] * t[1] - normal[1] * t[0]};
        const float d = c[0] * b[0] + c[1] * b[1] + c[2] * b[2];
        w = d < 0.0f ? 1.0f : -1.0f;
      }
      float* out = tangents.data() + size_t(i) * 4;
      out[0] = t[0], out[1] = t[1], out[2] = t[2], out[3] = w;
    }
    const uint64_t offset = uint64_t(bin.size());
    bin.write(tangents.data(), int64_t(tangents.size() * sizeof(float)));
    attributes.tangent = addAccessor(offset, GLTF_FLOAT, 4, n, false);
  }
  // COLOR_0: four normalised bytes, components clamped to 0..1 first.
  if (meshColorComponents >= 3 && settings.format.vertexColors && n > 0 && data.colors.size() >= size_t(n) * 3) {
    const size_t c = data.colors.size() / n;
    std::vector<uint8_t> bytes(size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) {
      const float* color = data.colors.data() + size_t(i) * c;
      uint8_t* out = bytes.data() + size_t(i) * 4;
      for (int k = 0; k < 3; ++k) out[k] = colorByte(color[k]);
      out[3] = c >= 4 ? colorByte(color[3]) : 255;
    }
    const uint64_t offset = uint64_t(bin.size());
    bin.write(bytes.data(), int64_t(bytes.size()));
    attributes.color0 = addAccessor(offset, GLTF_UNSIGNED_BYTE, 4, n, true);
  }
  // TEXCOORD_1.
  if (data.uv1.size() >= size_t(n) * 2) {
    const uint64_t offset = uint64_t(bin.size());
    writeFloats(data.uv1.data(), size_t(n) * 2);
    attributes.texcoord1 = addAccessor(offset, GLTF_FLOAT, 2, n, false);
  }

  // One index view for every primitive of the mesh.
  const uint64_t indexOffset = uint64_t(bin.size());
  const bool shortIndices = n <= 65535;
  const uint32_t elementSize = shortIndices ? 2 : 4;
  if (shortIndices) {
    std::vector<uint16_t> shorts(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) shorts[i] = uint16_t(indices[i]);
    bin.write(shorts.data(), int64_t(shorts.size() * 2));
  } else {
    bin.write(indices.data(), int64_t(indices.size() * 4));
  }
  GLTFBufferView indexView;
  indexView.byteOffset = uint32_t(indexOffset);
  indexView.byteLength = uint32_t(uint64_t(bin.size()) - indexOffset);
  if (uint64_t(bin.size()) > 0xFFFFFFFFull) m_binOverflow = true;
  if (indices.size() % 2 && shortIndices) {
    const uint16_t zero = 0;
    bin.write(&zero, 2);
  }
  bufferViews.push_back(indexView);
  const uint32_t indexViewIndex = uint32_t(bufferViews.size() - 1);
  const uint32_t componentType = shortIndices ? GLTF_UNSIGNED_SHORT : GLTF_UNSIGNED_INT;

  GLTFMesh glMesh;
  glMesh.name = p_mesh->name;
  const bool doubleSided = !object->drawRecord.cullBackFaces;
  for (size_t k = 0; k < data.subMeshes.size() && k < data.indexRanges.size(); ++k) {
    const ExportIndexRange range = data.indexRanges[k];
    if (range.count == 0 || uint64_t(range.first) + range.count > indices.size()) continue;
    GLTFAccessor accessor;
    accessor.bufferView = indexViewIndex;
    accessor.componentType = componentType;
    accessor.componentCount = 1;
    accessor.count = range.count;
    accessor.byteOffset = range.first * elementSize;
    accessors.push_back(accessor);
    GLTFPrimitive primitive = attributes;
    primitive.indices = int32_t(accessors.size() - 1);
    SceneObject* sub = data.subMeshes[k];
    if (sub) primitive.name = sub->name;
    if (settings.format.materials && sub && sub->getTypeCode() == fourCC("SMHO")) {
      const SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject*>(sub)->getMaterial();
      // Without a material the primitive takes glTF's default material.
      if (material) primitive.material = processMaterial(material.get(), doubleSided);
    }
    glMesh.primitives.push_back(primitive);
  }
  meshes.push_back(glMesh);
  const int32_t index = int32_t(meshes.size() - 1);

  GLTFNode node;
  node.name = p_mesh->name;
  node.mesh = index;
  std::memcpy(node.matrix, nodeMatrix, sizeof(node.matrix));
  nodes.push_back(node);
  return index;
}

}  // namespace orvo
