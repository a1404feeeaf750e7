// createMeshNode, createFbxMaterial and createFbxTexture: a mesh object's export record as the
// control points, polygons, normal, UV and material elements of one mesh, and its materials as
// Phong materials with file textures on their colour and factor properties.
//
// A polygon's material index is its material's position in the node's list, so sub-meshes
// that share a material share its slot.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/datafolder.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "export/fbxscenepopulate.h"
#include "export/usdtexturefile.h"
#include "imagefile/imagefile.h"
#include "export/nodematrix.h"
#include "scene/scenepack.h"
#include "export/sceneexportmap.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

struct MeshCorners {
  const ExportMeshData& data;
  FbxExportMesh& mesh;
  bool welded;
  void add(uint32_t p_vertex) {
    if (welded) {
      mesh.addCorner(int32_t(data.fusedIndexMap[p_vertex]), int32_t(p_vertex));
      mesh.normalIndex.push_back(int32_t(p_vertex));
    } else {
      mesh.addCorner(int32_t(p_vertex), -1);
    }
  }
  // Closes the polygon begun last. Welded, corners that fused with the corner before them (a
  // sliver's two ends at one position) are one corner; a polygon that thereby keeps fewer than
  // three is left out, as readers cannot hold it (Blender's COLLADA import crashes on a mesh of
  // such polygons). False when the polygon was left out.
  bool endPolygon() {
    const size_t size = size_t(mesh.polygonSizes.back());
    const size_t first = mesh.corners.size() - size;
    if (welded && size > 0 && mesh.normalIndex.size() == mesh.corners.size()) {
      size_t kept = first;
      for (size_t i = first; i < mesh.corners.size(); ++i) {
        if (kept > first && mesh.corners[i] == mesh.corners[kept - 1]) continue;
        mesh.corners[kept] = mesh.corners[i];
        mesh.cornerTexture[kept] = mesh.cornerTexture[i];
        mesh.normalIndex[kept] = mesh.normalIndex[i];
        ++kept;
      }
      while (kept - first > 1 && mesh.corners[kept - 1] == mesh.corners[first]) --kept;
      if (kept - first < size) {
        if (kept - first < 3) kept = first, ++collapsed;
        mesh.corners.resize(kept);
        mesh.cornerTexture.resize(kept);
        mesh.normalIndex.resize(kept);
        mesh.polygonSizes.back() = int32_t(kept - first);
      }
    }
    if (mesh.polygonSizes.back() > 0) return true;
    mesh.polygonSizes.pop_back();
    return false;
  }
  uint32_t collapsed = 0;  // welded polygons left out
  // Polygons [p_first, p_first + p_count) of polygonSizes over p_corners; a polygon of size 0
  // is written as its triangles from p_triangles when given.
  void polygons(uint32_t p_first, uint32_t p_count, const std::vector<uint32_t>& p_corners, const char* p_name,
                std::vector<int32_t>* r_materialIndex, int32_t p_material) {
    size_t c = 0;
    for (uint32_t p = p_first; p < p_first + p_count && p < data.polygonSizes.size(); ++p) {
      const int32_t size = data.polygonSizes[p];
      if (size <= 0) continue;
      mesh.beginPolygon();
      for (int32_t k = 0; k < size; ++k) {
        if (c < p_corners.size()) {
          add(p_corners[c++]);
        } else {
          logWarning("createMeshNode %s - vertex %i exceeds max %i", p_name, int(c), int(p_corners.size()));
        }
      }
      if (!endPolygon()) continue;
      if (r_materialIndex) r_materialIndex->push_back(p_material);
    }
  }
  void triangles(const uint32_t* p_indices, size_t p_count, std::vector<int32_t>* r_materialIndex,
                 int32_t p_material) {
    const size_t vertices = data.positions.size() / 3;
    for (size_t t = 0; t + 3 <= p_count; t += 3) {
      if (p_indices[t] >= vertices || p_indices[t + 1] >= vertices || p_indices[t + 2] >= vertices) continue;
      mesh.beginPolygon();
      for (int k = 0; k < 3; ++k) add(p_indices[t + size_t(k)]);
      if (!endPolygon()) continue;
      if (r_materialIndex) r_materialIndex->push_back(p_material);
    }
  }
};

// Moves the node's linear part into the mesh: control points by the matrix, normals by its
// cofactor matrix (the inverse transpose up to a positive factor, defined for a zero scale too)
// made unit length again, and every polygon turned over when the matrix mirrors, since the node
// that holds only the translation no longer does.
void bakeNodeLinear(const double* p_a, FbxExportMesh& r_mesh) {
  const double a[3][3] = {{p_a[0], p_a[1], p_a[2]}, {p_a[3], p_a[4], p_a[5]}, {p_a[6], p_a[7], p_a[8]}};  // columns
  double cof[3][3];
  const double det = axesCofactors(a, cof);
  for (size_t i = 0; i + 3 <= r_mesh.controlPoints.size(); i += 3) {
    const double x = r_mesh.controlPoints[i], y = r_mesh.controlPoints[i + 1], z = r_mesh.controlPoints[i + 2];
    for (int k = 0; k < 3; ++k) r_mesh.controlPoints[i + size_t(k)] = a[0][k] * x + a[1][k] * y + a[2][k] * z;
  }
  const double side = det < 0.0 ? -1.0 : 1.0;
  for (size_t i = 0; i + 3 <= r_mesh.normals.size(); i += 3) {
    const double x = r_mesh.normals[i], y = r_mesh.normals[i + 1], z = r_mesh.normals[i + 2];
    double n[3];
    for (int k = 0; k < 3; ++k) n[k] = side * (cof[0][k] * x + cof[1][k] * y + cof[2][k] * z);
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0 && std::isfinite(length))
      for (int k = 0; k < 3; ++k) n[k] /= length;
    for (int k = 0; k < 3; ++k) r_mesh.normals[i + size_t(k)] = n[k];
  }
  if (det < 0.0) {
    const bool indexed = r_mesh.normalIndex.size() == r_mesh.corners.size();
    size_t first = 0;
    for (const int32_t size : r_mesh.polygonSizes) {
      const size_t end = first + size_t(size);
      if (end > r_mesh.corners.size()) break;
      std::reverse(r_mesh.corners.begin() + std::ptrdiff_t(first), r_mesh.corners.begin() + std::ptrdiff_t(end));
      std::reverse(r_mesh.cornerTexture.begin() + std::ptrdiff_t(first),
                   r_mesh.cornerTexture.begin() + std::ptrdiff_t(end));
      if (indexed)
        std::reverse(r_mesh.normalIndex.begin() + std::ptrdiff_t(first), r_mesh.normalIndex.begin() + std::ptrdiff_t(end));
      first = end;
    }
  }
}

SmartReference<TextureResource> fieldTexture(const MaterialSubroutine* p_sub, const char* p_field) {
  SmartReference<TextureResource> texture;
  if (p_sub) p_sub->getTextureField(p_field, texture);
  return texture;
}

// A map made in the program (a texture project's painted map) has no file to name: its pixels
// are read back from the device and written as a PNG into the texture folder, named after the
// material and the map ("Painted_Diffuse Color.png"). Empty when that cannot be done.
std::string writeMadeTexture(TextureResource& r_texture, const std::string& p_material, const char* p_textureName,
                             const ModelExportOptions& p_options) {
  if (p_options.textureFolder.empty()) return std::string();
  ImageHandle image = readBackTexture(r_texture);
  if (!image) return std::string();
  if (!createDirectories(p_options.textureFolder.c_str())) {
    logError("Unable to copy Texture to: %s", p_options.textureFolder.c_str());
    return std::string();
  }
  const std::string path =
      p_options.textureFolder + "/" + textureFileComponent(p_material + "_" + (p_textureName ? p_textureName : "")) + ".png";
  std::string error;
  if (!saveImageFile(image, path.c_str(), &error)) {
    logError("Unable to copy Texture to: %s (%s)", path.c_str(), error.c_str());
    return std::string();
  }
  return path;
}

void connectTexture(FbxExportScene& r_scene, int32_t p_material, const MaterialSubroutine* p_sub, const char* p_field,
                    const char* p_property, const char* p_textureName, const ModelExportOptions& p_options) {
  const SmartReference<TextureResource> texture = fieldTexture(p_sub, p_field);
  if (!texture) return;
  std::string made;
  if (!texture->name() || !texture->name()[0])
    made = writeMadeTexture(*texture, r_scene.materials[size_t(p_material)].name, p_textureName, p_options);
  const int32_t index = createFbxTexture(r_scene, made.empty() ? texture->name() : made.c_str(), p_textureName, p_options);
  r_scene.materials[size_t(p_material)].textures.push_back({index, p_property});
}

bool sameBytes(const std::string& p_a, const std::string& p_b) {
  std::ifstream a(p_a, std::ios::binary), b(p_b, std::ios::binary);
  if (!a || !b) return false;
  return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

// The copy in the texture folder that a texture file refers to: the one this export made of it,
// or p_copy. When this export copied another file of the same name there (one name in two
// folders), the file gets a copy of its own, "stem_N.ext" (the first N from 1 whose file is free
// or holds the same bytes), so that each material keeps its own image. p_named: the source as
// the material names it (a library folder's macro left in), the name the copies were made under.
std::string ownTextureCopy(FbxExportScene& r_scene, const std::string& p_source, const std::string& p_named,
                           const std::string& p_copy) {
  bool takenByAnother = false;
  for (const auto& [source, copy] : r_scene.textureCopies) {
    if (source == p_source || source == p_named) return copy;
    takenByAnother = takenByAnother || copy == p_copy;
  }
  if (!takenByAnother) return p_copy;
  const std::string stem = pathStripExtension(p_copy.c_str()), extension = pathExtension(p_copy.c_str());
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = stem + "_" + std::to_string(n) + extension;
    bool taken = false;
    for (const auto& entry : r_scene.textureCopies) taken = taken || entry.second == candidate;
    if (taken) continue;
    if (isFileReadable(candidate.c_str()) && !sameBytes(candidate, p_source)) continue;
    if (!isFileReadable(candidate.c_str()) && !copyFile(p_source.c_str(), candidate.c_str())) {
      logError("Unable to copy Texture to: %s", candidate.c_str());
      ++r_scene.textureCopyFailures;
      return p_copy;
    }
    r_scene.textureCopies.emplace_back(p_source, candidate);
    return candidate;
  }
  return p_copy;
}

// A position or texture coordinate that is not a number (or infinite) becomes 0, and a normal
// with such a component +Z, as the glTF export writes them: readers that meet one such value
// refuse the whole mesh, or the file. Returns how many values were replaced.
size_t replaceNonFinite(FbxExportMesh& r_mesh) {
  size_t replaced = 0;
  auto zero = [&replaced](std::vector<double>& r_values) {
    for (double& value : r_values)
      if (!std::isfinite(value)) value = 0.0, ++replaced;
  };
  zero(r_mesh.controlPoints);
  zero(r_mesh.uvs);
  for (size_t i = 0; i + 3 <= r_mesh.normals.size(); i += 3) {
    double* n = r_mesh.normals.data() + i;
    if (std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) continue;
    n[0] = 0.0, n[1] = 0.0, n[2] = 1.0;
    ++replaced;
  }
  return replaced;
}

bool isClass(const MaterialSubroutine* p_sub, const char* p_class) {
  return p_sub && p_sub->getClassName() == p_class;
}

}  // namespace

bool createMeshNode(FbxExportScene& r_scene, int32_t p_node, MeshSceneObject& p_mesh,
                    const ModelExportOptions& p_options) {
  ExportMeshData data;
  data.options.keepPolygons = p_options.triangulate ? 0 : 1;
  data.options.applySubdivision = p_options.subdivisions;
  data.options.applyDisplacement = p_options.displacement;
  data.options.texcoords0 = p_options.uvs;
  data.options.texcoords1 = p_options.uvs;
  data.options.vertexColors = 0;
  data.options.weld = p_options.weldVertices;
  SceneExportMap map;
  map.getExportMeshData(&p_mesh, data);  // what was filled is written

  FbxExportMesh mesh;
  const size_t original = data.positions.size() / 3;
  const bool welded = p_options.weldVertices && data.fusedIndexMap.size() == original && data.vertexCount <= original;
  const uint32_t points = welded ? data.vertexCount : uint32_t(original);
  mesh.controlPoints.assign(data.positions.begin(), data.positions.begin() + std::ptrdiff_t(size_t(points) * 3));
  mesh.byPolygonVertex = welded;
  if (data.normals.size() >= original * 3) mesh.normals.assign(data.normals.begin(), data.normals.begin() + std::ptrdiff_t(original * 3));
  if (p_options.uvs && data.uv0.size() >= original * 2) mesh.uvs.assign(data.uv0.begin(), data.uv0.begin() + std::ptrdiff_t(original * 2));
  mesh.hasMaterialElement = p_options.materials || !data.subMeshPolygons.empty();

  MeshCorners corners{data, mesh, welded};
  std::vector<int32_t>* materialIndex = mesh.hasMaterialElement ? &mesh.materialIndex : nullptr;
  FbxExportNode& node = r_scene.nodes[size_t(p_node)];
  if (data.subMeshes.empty()) {
    if (!p_options.triangulate && !data.polygonSizes.empty()) {
      corners.polygons(0, uint32_t(data.polygonSizes.size()), data.polygonCorners, p_mesh.name.c_str(), nullptr, -1);
    } else {
      corners.triangles(data.triangleIndices.data(), data.triangleIndices.size(), nullptr, -1);
    }
    mesh.hasMaterialElement = false;
  } else {
    std::vector<const MaterialResource*> converted;
    int32_t mi = -1;
    for (size_t s = 0; s < data.subMeshes.size(); ++s) {
      auto* sub = static_cast<SubMeshSceneObject*>(data.subMeshes[s]);
      SmartReference<MaterialResource> material = sub ? sub->getMaterial() : SmartReference<MaterialResource>();
      if (p_options.materials && material) {
        size_t found = 0;
        while (found < converted.size() && converted[found] != material.get()) ++found;
        if (found == converted.size()) {
          converted.push_back(material.get());
          createFbxMaterial(r_scene, p_node, material, p_options);
        }
        mi = int32_t(found);
      }
      const int32_t slot = mi < 0 ? 0 : mi;
      const bool polygons = !p_options.triangulate && s < data.subMeshPolygonCount.size() &&
                            s < data.subMeshFirstPolygon.size() && s < data.subMeshPolygons.size();
      if (polygons) {
        // A sub-mesh whose polygons could not be rebuilt (no sizes) is written as its triangles.
        const size_t before = mesh.polygonCount();
        corners.polygons(data.subMeshFirstPolygon[s], data.subMeshPolygonCount[s], data.subMeshPolygons[s],
                         p_mesh.name.c_str(), materialIndex, slot);
        if (mesh.polygonCount() == before && s < data.indexRanges.size() && data.subMeshPolygonCount[s] == 0) {
          const ExportIndexRange range = data.indexRanges[s];
          if (size_t(range.first) + range.count <= data.triangleIndices.size())
            corners.triangles(data.triangleIndices.data() + range.first, range.count, materialIndex, slot);
        }
      } else if (s < data.indexRanges.size()) {
        const ExportIndexRange range = data.indexRanges[s];
        if (size_t(range.first) + range.count <= data.triangleIndices.size())
          corners.triangles(data.triangleIndices.data() + range.first, range.count, materialIndex, slot);
      }
    }
    (void)node;
  }
  if (corners.collapsed)
    logWarning("createMeshNode %s - %u polygons without area left out (their corners fused)", p_mesh.name.c_str(),
               unsigned(corners.collapsed));
  if (node.bakeLinear) bakeNodeLinear(node.linear, mesh);
  if (const size_t replaced = replaceNonFinite(mesh))
    logWarning("createMeshNode %s - %u non-finite values written as 0", p_mesh.name.c_str(), unsigned(replaced));
  r_scene.meshes.push_back(std::move(mesh));
  FbxExportNode& target = r_scene.nodes[size_t(p_node)];
  target.attribute = FBX_ATTRIBUTE_MESH;
  target.mesh = int32_t(r_scene.meshes.size() - 1);
  return true;
}

void createFbxMaterial(FbxExportScene& r_scene, int32_t p_node, SmartReference<MaterialResource> p_material,
                       const ModelExportOptions& p_options) {
  if (!p_material) return;
  FbxExportMaterial material;
  material.name = p_material->name() ? p_material->name() : "";
  r_scene.materials.push_back(material);
  const int32_t index = int32_t(r_scene.materials.size() - 1);
  r_scene.nodes[size_t(p_node)].materials.push_back(index);

  if (p_options.embedAssets && !p_options.embedTextures && !p_options.textureFolder.empty()) {
    std::vector<PackCopy> copies;
    packMaterialTextures(p_material, p_options.textureFolder + "/", false, false, &copies, &r_scene.textureCopyFailures);
    for (const PackCopy& copy : copies) r_scene.textureCopies.emplace_back(copy.source, copy.destination);
  }

  const double u = double(float(unitToMetres(p_options.sceneUnit) / unitToMetres(p_options.importUnit)));
  auto mat = [&]() -> FbxExportMaterial& { return r_scene.materials[size_t(index)]; };
  const SmartReference<MaterialSubroutine> albedo = p_material->getSubroutine(2);
  if (isClass(albedo.get(), "SRAlbedoMap")) {
    float rgb[3];
    if (albedo->getColorField("Color", rgb)) mat().set("DiffuseColor", rgb);
    connectTexture(r_scene, index, albedo.get(), "Albedo Map", "DiffuseColor", "Diffuse Color", p_options);
  }
  const SmartReference<MaterialSubroutine> reflectivity = p_material->getSubroutine(7);
  if (isClass(reflectivity.get(), "SRReflectivitySpecularMap")) {
    float rgb[3], value = 0;
    if (reflectivity->getColorField("Color", rgb)) mat().set("SpecularColor", rgb);
    if (reflectivity->getFloatField("Intensity", value)) mat().set("SpecularFactor", double(value));
    connectTexture(r_scene, index, reflectivity.get(), "Specular Map", "SpecularColor", "Specular Color", p_options);
  }
  const SmartReference<MaterialSubroutine> micro = p_material->getSubroutine(6);
  if (isClass(micro.get(), "SRMicrosurfaceGlossMap")) {
    float value = 0;
    if (micro->getFloatField("Gloss", value)) mat().set("ShininessExponent", double(value));
    connectTexture(r_scene, index, micro.get(), "Gloss Map", "ShininessExponent", "Shininess Color", p_options);
  }
  const SmartReference<MaterialSubroutine> surface = p_material->getSubroutine(1);
  if (isClass(surface.get(), "SRSurfaceNormalMap") || isClass(surface.get(), "SRSurfaceParallaxMap"))
    connectTexture(r_scene, index, surface.get(), "Normal Map", "NormalMap", "Normal Map", p_options);
  const SmartReference<MaterialSubroutine> displacement = p_material->getSubroutine(0);
  if (isClass(displacement.get(), "SRDisplacementHeight")) {
    float scale = 0;
    if (displacement->getFloatField("Scale", scale)) mat().set("DisplacementFactor", double(float(u) * scale * 200.0f));
    connectTexture(r_scene, index, displacement.get(), "Displacement Map", "DisplacementColor", "Displacement Map",
                   p_options);
  }
  if (isClass(surface.get(), "SRSurfaceParallaxMap")) {
    float depth = 0;
    if (surface->getFloatField("Depth", depth)) mat().set("BumpFactor", double(float(u) * depth * 200.0f));
    connectTexture(r_scene, index, surface.get(), "Height Map", "Bump", "Height Map", p_options);
  }
}

int32_t createFbxTexture(FbxExportScene& r_scene, const char* p_path, const char* p_name,
                         const ModelExportOptions& p_options) {
  // A library texture is named by its folder's macro, which no other program knows: the file
  // names the real file it stands for.
  const std::string given = p_path && p_path[0] ? dataOrAbsolutePath(p_path) : std::string();
  std::string expanded = p_path ? p_path : "";
  pathExpandMacros(expanded);
  if (p_path) p_path = expanded.c_str();
  FbxExportTexture texture;
  texture.name = p_name ? p_name : "";
  const std::string working = getCurrentDirectory();
  // A built-in texture ("data/...") is read from the data folder, not from the working folder.
  const bool named = p_path && p_path[0];
  if (named) texture.sourcePath = dataOrAbsolutePath(p_path);
  if (!p_options.embedTextures && !p_options.textureFolder.empty()) {
    std::string copy = p_options.textureFolder + "/" + pathFileName(p_path ? p_path : "");
    if (p_options.embedAssets && named) copy = ownTextureCopy(r_scene, texture.sourcePath, given, copy);
    if (isFileReadable(copy.c_str())) texture.fileName = pathMakeRelative(copy.c_str(), working.c_str());
    // No copy in the folder (none asked for, or it could not be made): the texture's own file,
    // so that the written file still names a texture a reader can find.
    else if (named && isFileReadable(texture.sourcePath.c_str()))
      texture.fileName = isDataFileName(p_path) ? texture.sourcePath : pathMakeRelative(p_path, working.c_str());
  } else if (p_path) {
    texture.fileName = named && isDataFileName(p_path) ? texture.sourcePath : pathMakeRelative(p_path, working.c_str());
  }
  r_scene.textures.push_back(texture);
  return int32_t(r_scene.textures.size() - 1);
}

const FbxExportProperty* FbxExportMaterial::find(const char* p_name) const {
  for (const FbxExportProperty& property : properties)
    if (property.name == p_name) return &property;
  return nullptr;
}

void FbxExportMaterial::set(const char* p_name, double p_value) {
  FbxExportProperty property;
  property.name = p_name;
  property.values[0] = p_value;
  properties.push_back(property);
}

void FbxExportMaterial::set(const char* p_name, const float p_rgb[3]) {
  FbxExportProperty property;
  property.name = p_name;
  property.count = 3;
  for (int c = 0; c < 3; ++c) property.values[c] = double(p_rgb[c]);
  properties.push_back(property);
}

}  // namespace orvo
