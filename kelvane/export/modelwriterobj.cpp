// ModelWriter::writeOBJ: the exported mesh objects as one Wavefront OBJ file in world space,
// one group per mesh object, each sub-mesh selecting its material by name, and the MTL library
// of those materials beside it (neither with materials off; no texture coordinates with UV maps
// off).
//
// Indices: positions count from the v lines written so far, texture coordinates and normals
// from their own lines (equal counts unless a mesh has no normals). A welded mesh writes its
// welded positions but one texture coordinate and normal per original vertex.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "export/modelwriter.h"
#include "export/objtextbuffer.h"
#include "export/safewritereason.h"
#include "export/sceneexportmap.h"
#include "material/matfield.h"
#include "material/materialresource.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr size_t kFlushBytes = size_t(4) << 20;

struct ObjOffsets {
  int64_t positions = 0;
  int64_t texcoords = 0;
  int64_t normals = 0;
};

// The OBJ stream: text goes to the writer in pieces of kFlushBytes.
class ObjOutput {
 public:
  explicit ObjOutput(SafeFileWriter& r_writer) : m_writer(r_writer) {}
  ObjTextBuffer text;
  void flushIfLarge() {
    if (text.size() >= kFlushBytes) flush();
  }
  void flush() {
    if (text.size()) m_writer.write(text.data().data(), int64_t(text.size()));
    text.clear();
  }

 private:
  SafeFileWriter& m_writer;
};

// One corner: position, texture coordinate and normal numbers (1-based).
void writeCorner(ObjTextBuffer& r_text, uint32_t p_corner, const ExportMeshData& p_data, bool p_weld, bool p_uvs,
                 bool p_normals, const ObjOffsets& p_offsets) {
  const int64_t position = int64_t(p_weld ? p_data.fusedIndexMap[p_corner] : p_corner) + p_offsets.positions + 1;
  r_text.character(' ');
  r_text.integer(position);
  if (!p_uvs && !p_normals) return;
  r_text.character('/');
  if (p_uvs) r_text.integer(int64_t(p_corner) + p_offsets.texcoords + 1);
  if (p_normals) {
    r_text.character('/');
    r_text.integer(int64_t(p_corner) + p_offsets.normals + 1);
  }
}

class ObjMeshWriter {
 public:
  ObjMeshWriter(ObjOutput& r_out, const ExportMeshData& p_data, const std::string& p_name)
      : m_out(r_out), m_data(p_data), m_name(p_name) {}

  uint32_t original = 0;  // T: one texture coordinate and normal per original vertex
  bool weld = false, uvs = false, normals = false;
  // The world matrix mirrors: the corners go the other way round (the first one kept first), so
  // that the faces still turn their front outwards.
  bool mirrored = false;
  ObjOffsets offsets;

  // A face of corners; nothing for fewer than 3 or when a corner names no written vertex.
  void face(const uint32_t* p_corners, uint32_t p_count) {
    if (p_count < 3) return;
    for (uint32_t i = 0; i < p_count; ++i) {
      const uint32_t c = p_corners[i];
      if (c >= original || (weld && m_data.fusedIndexMap[c] >= m_data.vertexCount)) {
        logWarning("writeOBJMesh %s - vertex %u exceeds max %u", m_name.c_str(), c, original);
        return;
      }
    }
    // Welding can bring two neighbouring corners onto one position: the face is written without
    // the repeat (readers take "f a b b c" for a line), and left out when it keeps fewer than
    // three corners.
    m_kept.clear();
    for (uint32_t i = 0; i < p_count; ++i) {
      const uint32_t corner = p_corners[mirrored && i ? p_count - i : i];
      if (m_kept.empty() || position(corner) != position(m_kept.back())) m_kept.push_back(corner);
    }
    while (m_kept.size() > 1 && position(m_kept.back()) == position(m_kept.front())) m_kept.pop_back();
    if (m_kept.size() < 3) return;
    m_out.text.character('f');
    for (const uint32_t corner : m_kept) writeCorner(m_out.text, corner, m_data, weld, uvs, normals, offsets);
    m_out.text.character('\n');
    m_out.flushIfLarge();
  }
  void triangles(const uint32_t* p_indices, size_t p_count) {
    for (size_t t = 0; t + 3 <= p_count; t += 3) face(p_indices + t, 3);
  }
  // The polygons [p_first, p_first + p_count) of polygonSizes over p_corners.
  void polygons(uint32_t p_first, uint32_t p_count, const std::vector<uint32_t>& p_corners) {
    size_t cursor = 0;
    for (uint32_t p = p_first; p < p_first + p_count && p < m_data.polygonSizes.size(); ++p) {
      const int32_t size = m_data.polygonSizes[p];
      if (size <= 0) continue;
      if (cursor + size_t(size) > p_corners.size()) {
        logWarning("writeOBJMesh %s - vertex %i exceeds max %i", m_name.c_str(), int(cursor + size_t(size) - 1),
                   int(p_corners.size()));
        return;
      }
      face(p_corners.data() + cursor, uint32_t(size));
      cursor += size_t(size);
    }
  }

 private:
  uint32_t position(uint32_t p_corner) const { return weld ? m_data.fusedIndexMap[p_corner] : p_corner; }

  ObjOutput& m_out;
  const ExportMeshData& m_data;
  const std::string& m_name;
  std::vector<uint32_t> m_kept;
};

void writeOBJMesh(ObjOutput& r_out, const SceneExportMap& p_map, MeshSceneObject& r_mesh, const matrix& p_world,
                  std::vector<SmartReference<MaterialResource>>& r_materials, const ModelExportOptions& p_options,
                  ObjOffsets& r_offsets) {
  ExportMeshData data;
  data.options.keepPolygons = p_options.triangulate ? 0 : 1;
  data.options.applySubdivision = p_options.subdivisions;
  data.options.applyDisplacement = p_options.displacement;
  data.options.texcoords0 = p_options.uvs;
  data.options.texcoords1 = p_options.uvs;
  data.options.vertexColors = 0;
  data.options.weld = p_options.weldVertices;
  p_map.getExportMeshData(&r_mesh, data);  // whatever was filled is written

  const uint32_t vertexCount = data.vertexCount;
  const uint32_t original = uint32_t(data.positions.size() / 3);
  ObjMeshWriter mesh(r_out, data, r_mesh.name);
  mesh.original = original;
  mesh.weld = data.options.weld && data.fusedIndexMap.size() == original && vertexCount <= original;
  // With UV maps off the record still holds zeros for uv0: no texture coordinates are written then.
  mesh.uvs = p_options.uvs && data.uv0.size() >= size_t(original) * 2 && original > 0;
  mesh.normals = data.normals.size() >= size_t(original) * 3 && original > 0;
  mesh.offsets = r_offsets;

  ObjTextBuffer& text = r_out.text;
  text.text("g ");
  text.name(r_mesh.name);
  text.character('\n');
  const float* m = p_world.m;
  // Normals turn with the cofactor matrix of the world matrix's linear part (its inverse
  // transpose times the determinant), signed so that a mirror keeps them outward: a rotation
  // under a non-uniform scale tilts them the other way from the surface's points.
  double cofactor[3][3];  // columns: a1 x a2, a2 x a0, a0 x a1 of the axes a0, a1, a2
  for (int c = 0; c < 3; ++c) {
    const float* u = m + 4 * ((c + 1) % 3);
    const float* w = m + 4 * ((c + 2) % 3);
    cofactor[c][0] = double(u[1]) * w[2] - double(u[2]) * w[1];
    cofactor[c][1] = double(u[2]) * w[0] - double(u[0]) * w[2];
    cofactor[c][2] = double(u[0]) * w[1] - double(u[1]) * w[0];
  }
  const double determinant = m[0] * cofactor[0][0] + m[1] * cofactor[0][1] + m[2] * cofactor[0][2];
  mesh.mirrored = determinant < 0.0;
  const double side = mesh.mirrored ? -1.0 : 1.0;
  const uint32_t written = mesh.weld ? vertexCount : std::min(vertexCount, original);
  for (uint32_t v = 0; v < written; ++v) {
    const float* p = &data.positions[size_t(v) * 3];
    text.text("v ");
    for (int r = 0; r < 3; ++r) {
      if (r) text.character(' ');
      text.number(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
    }
    text.character('\n');
    r_out.flushIfLarge();
  }
  if (mesh.uvs) {
    for (uint32_t v = 0; v < original; ++v) {
      text.text("vt ");
      text.number(data.uv0[size_t(v) * 2]);
      text.character(' ');
      text.number(data.uv0[size_t(v) * 2 + 1]);
      text.character('\n');
      r_out.flushIfLarge();
    }
  }
  if (mesh.normals) {
    for (uint32_t v = 0; v < original; ++v) {
      const float* n = &data.normals[size_t(v) * 3];
      double turned[3];
      for (int r = 0; r < 3; ++r)
        turned[r] = side * (cofactor[0][r] * n[0] + cofactor[1][r] * n[1] + cofactor[2][r] * n[2]);
      const double length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
      const double scale = length > 1e-30 && std::isfinite(length) ? 1.0 / length : 1.0;
      text.text("vn ");
      for (int r = 0; r < 3; ++r) {
        if (r) text.character(' ');
        text.number(float(turned[r] * scale));
      }
      text.character('\n');
      r_out.flushIfLarge();
    }
  }

  const bool byTriangles = p_options.triangulate || data.polygonSizes.empty();
  if (!data.subMeshes.empty()) {
    for (size_t k = 0; k < data.subMeshes.size() && k < data.indexRanges.size(); ++k) {
      const ExportIndexRange& range = data.indexRanges[k];
      if (range.count == 0) continue;  // a sub-mesh left out (its range did not fit)
      auto* sub = static_cast<SubMeshSceneObject*>(data.subMeshes[k]);
      const SmartReference<MaterialResource> material = sub->getMaterial();
      if (!p_options.materials) {
        // Materials off: the sub-meshes' faces follow each other without material lines.
      } else if (material) {
        bool known = false;
        for (const SmartReference<MaterialResource>& listed : r_materials) known = known || listed.get() == material.get();
        if (!known) r_materials.push_back(material);
      }
      if (p_options.materials) {
        text.text("usemtl ");
        if (material && material->name() && material->name()[0]) text.name(material->name());
        else text.text("Default");
        text.character('\n');
      }
      if (byTriangles) {
        mesh.triangles(data.triangleIndices.data() + range.first, range.count);
      } else if (k < data.subMeshFirstPolygon.size() && k < data.subMeshPolygonCount.size()) {
        mesh.polygons(data.subMeshFirstPolygon[k], data.subMeshPolygonCount[k], data.subMeshPolygons[k]);
      }
    }
  } else {
    if (p_options.materials) text.text("usemtl Default\n");
    if (byTriangles) mesh.triangles(data.triangleIndices.data(), data.triangleIndices.size());
    else mesh.polygons(0, uint32_t(data.polygonSizes.size()), data.polygonCorners);
  }
  r_out.flushIfLarge();
  r_offsets.positions += written;
  if (mesh.uvs) r_offsets.texcoords += original;
  if (mesh.normals) r_offsets.normals += original;
}

void writeOBJMaterial(ObjTextBuffer& r_text, const MaterialResource* p_material) {
  if (!p_material || !p_material->name() || !p_material->name()[0]) return;
  float kd[3] = {1.0f, 1.0f, 1.0f};
  if (const SmartReference<MaterialSubroutine> albedo = p_material->getSubroutine(2)) {
    const SmartReference<MatField> color = albedo->findField("Color");
    if (color && color->getTypeCode() == MATFIELD_COLOR) {
      const float* rgb = static_cast<const MatFieldColor*>(color.get())->value();
      if (rgb) kd[0] = rgb[0], kd[1] = rgb[1], kd[2] = rgb[2];
    }
  }
  r_text.text("\nnewmtl ");
  r_text.name(p_material->name());
  r_text.text("\nKa 0.200000 0.200000 0.200000\nKd ");
  for (int c = 0; c < 3; ++c) {
    if (c) r_text.character(' ');
    r_text.number(kd[c]);
  }
  // Opaque: "d 1" (readers take "Tr" as transparency, so "Tr 1" would make it invisible).
  r_text.text("\nKs 0.200000 0.200000 0.200000\nillum 2\nNs 20.000000\nd 1.000000\n");
}

}  // namespace

bool ModelWriter::writeOBJ(const std::string& p_path, const ModelExportOptions& p_options) {
  if (p_options.progress) p_options.progress(p_options.progressContext, 0.0f);
  SceneExportMap map;
  map.options.models = p_options.models;
  map.options.lights = p_options.lights;
  map.options.cameras = p_options.cameras;
  map.options.selectedOnly = p_options.selectedOnly;
  map.options.includeHidden = p_options.includeHidden;
  map.options.triangulate = p_options.triangulate;
  map.options.applySubdivision = p_options.subdivisions;
  map.options.applyDisplacement = p_options.displacement;
  map.options.weldVertices = p_options.weldVertices;
  if (!map.init(p_options.root)) {
    logWarning("ModelWriter::writeOBJ - !sceneExportMap.init");
    return false;
  }

  const std::string mtlPath = pathStripExtension(p_path.c_str()) + ".mtl";
  const std::string library = pathFileName(mtlPath.c_str());
  // Both temporaries are made before anything is written, so a target that cannot be written
  // fails the export before either file changes. Without materials there is no library.
  const bool withLibrary = p_options.materials != 0;
  SafeFileWriter mtl, obj;
  if (withLibrary && !mtl.open(mtlPath.c_str(), FILE_OPEN_NO_MACROS)) {
    logError("cannot write %s: %s", mtlPath.c_str(), safeWriteReason(mtl).c_str());
    return false;
  }
  if (!obj.open(p_path.c_str(), FILE_OPEN_NO_MACROS)) {
    logError("cannot write %s: %s", p_path.c_str(), safeWriteReason(obj).c_str());
    return false;
  }

  ObjOutput out(obj);
  out.text.text("#\n# Wavefront OBJ file\n# Created with Pellivar Kelvane\n#\n\n");
  if (withLibrary) {
    out.text.text("mtllib ");
    out.text.name(library);
    out.text.character('\n');
  }
  std::vector<SmartReference<MaterialResource>> materials;
  ObjOffsets offsets;
  const uint32_t count = uint32_t(map.exportIndices.size());
  for (uint32_t i = 0; i < count; ++i) {
    SceneObject* object = map.requestSceneObject(i);
    if (!object) {
      logWarning("ModelWriter::writeOBJ - sceneExportMap fails on object %i of %i", int(i), int(count));
    } else if (object->getTypeCode() == fourCC("MSHO") && static_cast<MeshSceneObject*>(object)->getMesh()) {
      writeOBJMesh(out, map, *static_cast<MeshSceneObject*>(object), map.nodes[map.exportIndices[i]].worldMatrix,
                   materials, p_options, offsets);
    }
    if (p_options.progress) p_options.progress(p_options.progressContext, float(i + 1) / float(count));
    // Stopped: both temporaries go, and the files already there keep their bytes.
    if (p_options.cancelled && p_options.cancelled(p_options.progressContext)) {
      logWarning("ModelWriter::writeOBJ - cancelled, %s is not written", p_path.c_str());
      obj.discard();
      mtl.discard();
      return false;
    }
  }
  out.flush();

  if (withLibrary) {
    ObjTextBuffer library_text;
    library_text.text("#\n# Wavefront material file\n# Created with Pellivar Kelvane\n#\n");
    for (const SmartReference<MaterialResource>& material : materials) writeOBJMaterial(library_text, material.get());
    mtl.write(library_text.data().data(), int64_t(library_text.size()));
  }

  if (withLibrary && !mtl.commit()) {
    logError("cannot write %s: %s", mtlPath.c_str(), safeWriteReason(mtl).c_str());
    return false;
  }
  if (!obj.commit()) {
    logError("cannot write %s: %s", p_path.c_str(), safeWriteReason(obj).c_str());
    return false;
  }
  return true;
}

}  // namespace orvo
