// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamMESH: the program's own mesh files.
//
//   header   version u32 (0), chunk count u32 (not 0)
//   chunk    name (bytes up to a 0 byte), V u32,
//            positions u16 [V x 3 floats], normals u16 [V x 3], colour components C u16 [V x C],
//            set count N u16 then per set K u16 [V x K], tangent components T u16 [V x T],
//            bitangent components B u16 [V x B], extra S u32 [2 x V x S words, skipped],
//            index count I u32 [I x u32]
//
// Every array is checked against the bytes left before it is read, so no count makes the
// reader allocate more than the file holds; a chunk with vertices must store their positions,
// attributes have at most four components and every index names a vertex of its chunk. Any
// breach refuses the whole file with one error naming the chunk. A file none of whose chunks
// holds a whole triangle is refused too.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/bufferedstreamreader.h"
#include "core/log.h"
#include "core/stream.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

namespace orvo {

static_assert(std::endian::native == std::endian::little, "mesh files are read as little-endian memory");

namespace {

constexpr uint32_t kMaxComponents = 4;
constexpr uint32_t kTexCoordSlots = 6;

class MeshFileReader {
 public:
  MeshFileReader(Stream& p_stream) : m_reader(&p_stream, 1 << 16), m_size(p_stream.size()) {}

  int64_t left() const { return m_size > m_reader.tell() ? m_size - m_reader.tell() : 0; }
  template <typename T>
  bool value(T& r_value) {
    r_value = 0;
    return m_reader.read(&r_value, sizeof(T)) == int64_t(sizeof(T));
  }
  // p_bytes into r_destination, when the file still holds them.
  bool bytes(void* r_destination, uint64_t p_bytes) {
    if (p_bytes > uint64_t(left())) return false;
    return m_reader.read(r_destination, int64_t(p_bytes)) == int64_t(p_bytes);
  }
  bool skip(uint64_t p_bytes) { return p_bytes <= uint64_t(left()) && m_reader.skip(int64_t(p_bytes)); }
  bool name(std::string& r_name) {
    uint8_t c = 0;
    while (m_reader.readByte(&c)) {
      if (c == 0) return true;
      r_name.push_back(char(c));
    }
    return false;
  }

 private:
  BufferedStreamReader m_reader;
  int64_t m_size;
};

enum class ChunkError { None, CutShort, NoPositions, Components, IndexRange };

// One attribute array of V x p_components floats into the slot (skipped when p_slot is past
// the mesh's slots).
ChunkError readArray(MeshFileReader& r_file, Mesh& r_mesh, uint32_t p_slot, uint32_t p_components) {
  const uint64_t bytes = uint64_t(r_mesh.numVertices()) * p_components * 4;
  if (bytes > uint64_t(r_file.left())) return ChunkError::CutShort;
  if (p_slot >= kMeshAttributeSlots || p_components == 0) return r_file.skip(bytes) ? ChunkError::None : ChunkError::CutShort;
  if (p_components > kMaxComponents) return ChunkError::Components;
  float* data = r_mesh.setVertexAttribute(p_slot, p_components);
  return r_file.bytes(data, bytes) ? ChunkError::None : ChunkError::CutShort;
}

ChunkError readChunk(MeshFileReader& r_file, std::string& r_name, SmartReference<Mesh>& r_mesh) {
  if (!r_file.name(r_name)) return ChunkError::CutShort;
  uint32_t vertices = 0;
  uint16_t hasPositions = 0;
  if (!r_file.value(vertices) || !r_file.value(hasPositions)) return ChunkError::CutShort;
  if (vertices > 0 && !hasPositions) return ChunkError::NoPositions;
  // The positions back the count: nothing is made for vertices the file cannot hold.
  if (uint64_t(vertices) * 12 > uint64_t(r_file.left())) return ChunkError::CutShort;
  MeshDesc desc;
  desc.numVertices = vertices;
  r_mesh = SmartReference<Mesh>(new Mesh(desc));
  Mesh& mesh = *r_mesh;
  ChunkError error = ChunkError::None;
  if (hasPositions && (error = readArray(r_file, mesh, MESH_ATTR_POSITION, 3)) != ChunkError::None) return error;

  uint16_t hasNormals = 0;
  if (!r_file.value(hasNormals)) return ChunkError::CutShort;
  if (hasNormals) {
    if ((error = readArray(r_file, mesh, MESH_ATTR_NORMAL, 3)) != ChunkError::None) return error;
  } else {
    const float up[3] = {0.0f, 0.0f, 1.0f};
    mesh.setVertexAttribute(MESH_ATTR_NORMAL, 3, up);
  }
  uint16_t colours = 0;
  if (!r_file.value(colours)) return ChunkError::CutShort;
  if (colours > 0) {
    if ((error = readArray(r_file, mesh, MESH_ATTR_COLOR, colours)) != ChunkError::None) return error;
  } else {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    mesh.setVertexAttribute(MESH_ATTR_COLOR, 4, white);
  }
  uint16_t sets = 0;
  if (!r_file.value(sets)) return ChunkError::CutShort;
  for (uint32_t k = 0; k < sets; ++k) {
    uint16_t components = 0;
    if (!r_file.value(components)) return ChunkError::CutShort;
    const uint32_t slot = k < kTexCoordSlots ? MESH_ATTR_TEXCOORD0 + k : kMeshAttributeSlots;
    if ((error = readArray(r_file, mesh, slot, components)) != ChunkError::None) return error;
  }
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
    uint16_t components = 0;
    if (!r_file.value(components)) return ChunkError::CutShort;
    if ((error = readArray(r_file, mesh, slot, components)) != ChunkError::None) return error;
  }
  uint32_t extra = 0;
  if (!r_file.value(extra) || !r_file.skip(uint64_t(vertices) * extra * 8)) return ChunkError::CutShort;
  uint32_t indices = 0;
  if (!r_file.value(indices)) return ChunkError::CutShort;
  if (uint64_t(indices) * 4 > uint64_t(r_file.left())) return ChunkError::CutShort;
  mesh.setIndexCount(indices);
  if (indices > 0 && !r_file.bytes(mesh.indices(), uint64_t(indices) * 4)) return ChunkError::CutShort;
  for (uint32_t i = 0; i < indices; ++i) {
    if (mesh.indices()[i] >= vertices) return ChunkError::IndexRange;
  }
  return ChunkError::None;
}

}  // namespace

SmartReference<SceneObject> ModelImporter::readStreamMESH(Stream& p_stream, const char* p_path,
                                                          ModelLoadOptions& p_options) {
  MeshFileReader file(p_stream);
  uint32_t version = 1, chunks = 0;
  if (!file.value(version) || version != 0) {
    logError("invalid mesh file %s", p_path);
    return nullptr;
  }
  file.value(chunks);
  if (chunks == 0) {
    logError("invalid mesh file %s, chunk count is <= 0", p_path);
    return nullptr;
  }
  const float factor = modelImportFactor(p_options);
  std::vector<SmartReference<SceneObject>> objects;
  for (uint32_t c = 0; c < chunks; ++c) {
    std::string name;
    SmartReference<Mesh> mesh;
    if (file.left() == 0) {
      // The header claims more chunks than the file holds.
      logError("invalid mesh file %s, it holds %u of the %u chunks it claims", p_path, unsigned(c), unsigned(chunks));
      return nullptr;
    }
    const ChunkError error = readChunk(file, name, mesh);
    // A chunk without a name (its object keeps the empty name, as stored) is named in errors by
    // its place in the file.
    const std::string label = name.empty() ? "#" + std::to_string(c + 1) + " (no name)" : name;
    switch (error) {
      case ChunkError::None: break;
      case ChunkError::CutShort:
        logError("invalid mesh file %s, chunk %s is cut short", p_path, label.c_str());
        return nullptr;
      case ChunkError::NoPositions:
        logError("invalid mesh file %s, chunk %s has vertices without positions", p_path, label.c_str());
        return nullptr;
      case ChunkError::Components:
        logError("invalid mesh file %s, chunk %s has an attribute of more than 4 components", p_path, label.c_str());
        return nullptr;
      case ChunkError::IndexRange:
        logError("invalid mesh file %s, chunk %s has an index past its vertices", p_path, label.c_str());
        return nullptr;
    }
    if (!meshPositionsFinite(*mesh)) {
      logError("invalid mesh file %s, chunk %s has positions that are not finite numbers", p_path, label.c_str());
      return nullptr;
    }
    // A texture coordinate, colour or direction written as nan or inf keeps its place as 0 (a
    // direction left all zero takes its slot's axis), rather than reaching painting and exports.
    repairNonFiniteAttributes(*mesh);
    // A trailing one or two indices that close no triangle give no edges.
    buildTriangleWireframe(*mesh);
    sanitizeTangentFrame(mesh, false);
    scaleMeshUniform(mesh, factor);
    // Points in range can pass it once scaled by the import factor.
    if (!meshPositionsFinite(*mesh)) {
      logError("invalid mesh file %s, chunk %s has positions that are not finite numbers", p_path, label.c_str());
      return nullptr;
    }
    SmartReference<MeshSceneObject> object = makeImportedMeshObject(p_options.scene, name, mesh, -1);
    addDefaultSubMesh(*object);
    objects.push_back(object);
  }
  // Chunks without a whole triangle import as objects that show nothing: a file of such chunks
  // alone is refused, as OBJ files without faces are, rather than imported as if it had worked.
  bool drawn = false;
  for (const SmartReference<SceneObject>& object : objects)
    drawn |= static_cast<const MeshSceneObject&>(*object).mesh->numTriangles() > 0;
  if (!drawn) {
    logError("mesh file %s holds no triangles", p_path);
    return nullptr;
  }
  SmartReference<SceneObject> group = makeImportGroup(p_path, p_options);
  attachImported(*group, objects);
  return group;
}

}  // namespace orvo
