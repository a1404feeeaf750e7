/*
 * Turns one node of the export tree into a prim on the USD stage. The node's four-character type
 * code picks a writer, and an Xform is put at the path when the writer leaves nothing there. For a
 * mesh, the geometry is gathered into one record and checked for size; then the Mesh prim, its
 * material bindings and subsets, the topology, the primvars and the object's own settings are
 * written in that order. Material paths are cached on the stage, so meshes that use the same
 * material name share one prim.
 */
#include "export/usdsceneexportprim.h"

#include <algorithm>
#include <set>

#include "core/log.h"
#include "export/exportmeshdata.h"
#include "export/sceneexportmap.h"
#include "export/sceneexportmapusd.h"
#include "export/usdcameraexport.h"
#include "export/usdcustomprims.h"
#include "export/usdexportstage.h"
#include "export/usdlightexport.h"
#include "export/usdpreviewsurface.h"
#include "export/usdprojectmaterial.h"
#include "export/usdskyexport.h"
#include "material/materialresource.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/fourcc.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fogsceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/turntablesceneobject.h"
#include "usd/usdwriter.h"

namespace orvo {

using usd::UsdValue;
using usd::ValueKind;

// The width is the number of floats per element. A zero width is refused before it can divide, and
// an incomplete last element is dropped: 8 floats at width 3 give 2 elements from the first 6
// floats. A source shorter than one element still returns true, with an empty array.
bool fillVtArray(const std::vector<float>& p_source, uint32_t p_width, UsdValue& r_target) {
  if (p_source.empty() || p_width == 0) return false;
  const size_t count = p_source.size() / p_width;
  r_target = usd::usdFloatArray(std::vector<float>(p_source.begin(), p_source.begin() + count * p_width), p_width);
  return true;
}

bool fillVtArray(const std::vector<int32_t>& p_source, UsdValue& r_target) {
  if (p_source.empty()) return false;
  r_target = usd::usdIntArray(p_source);
  return true;
}

// USD index arrays are signed, so each value is converted to int32_t; values have to stay at or
// below 0x7FFFFFFF to keep their meaning.
bool fillVtArray(const std::vector<uint32_t>& p_source, UsdValue& r_target) {
  if (p_source.empty()) return false;
  r_target = usd::usdIntArray(std::vector<int32_t>(p_source.begin(), p_source.end()));
  return true;
}

// The triples lie contiguously in memory, so the points are copied as one run of p_count * 3
// floats starting at the first coordinate.
bool fillVtArray(const float (*p_points)[3], size_t p_count, UsdValue& r_target) {
  if (!p_points || p_count == 0) return false;
  std::vector<float> values(&p_points[0][0], &p_points[0][0] + p_count * 3);
  r_target = usd::usdFloatArray(std::move(values), 3);
  return true;
}

// The candidate is sanitised before the lookup, so the test is made on the name the prim would
// really carry. A null candidate is handled as an empty name.
bool isMaterialPrimNameFree(const USDExportStage& p_stage, const char* p_candidate) {
  std::string name = p_candidate ? p_candidate : "";
  sanitizePrimName(name);
  return p_stage.findPrim(p_stage.defaultPrimPath() + "/Materials/" + name) < 0;
}

// The casts below rely on the type code alone, so a code must belong to exactly the class it is
// cast to. A node without an object creates no prim and gives -1.
int64_t generateSceneExportPrim(const ExportNode& p_node, const std::string& p_path, USDExportStage& r_stage,
                                const USDExportSettings& p_settings) {
  SceneObject* object = p_node.object;
  if (!object) return -1;
  if (object->getTypeCode() == fourCC("MSHO")) {
    auto* mesh = static_cast<MeshSceneObject*>(object);
    // A mesh object without geometry still gets a prim, so that its path exists on the stage.
    if (mesh->getMesh()) exportUSDMesh(mesh, p_path, r_stage, p_settings);
    else r_stage.definePrim(p_path, "Xform");
  } else if (object->getTypeCode() == fourCC("LITO")) {
    exportUSDLight(static_cast<LightSceneObject*>(object), p_path, r_stage);
  } else if (object->getTypeCode() == fourCC("CAMO")) {
    exportUSDCamera(static_cast<CameraSceneObject*>(object), p_path, r_stage);
  } else if (object->getTypeCode() == fourCC("SKYO")) {
    exportUSDSky(static_cast<SkyBoxSceneObject*>(object), p_path, r_stage, p_settings);
  } else if (object->getTypeCode() == fourCC("TTBL")) {
    exportUSDTurntable(static_cast<TurntableSceneObject*>(object), p_path, r_stage);
  } else if (object->getTypeCode() == fourCC("SCAO")) {
    exportUSDShadowCatcher(static_cast<ShadowCatcherSceneObject*>(object), p_path, r_stage);
  } else if (object->getTypeCode() == fourCC("FOGO")) {
    exportUSDFog(static_cast<FogSceneObject*>(object), p_path, r_stage);
  } else if (object->getTypeCode() == fourCC("BDRO")) {
    exportUSDBackdrop(static_cast<BackdropSceneObject*>(object), p_path, r_stage);
  } else if (object->getTypeCode() == fourCC("EXTO")) {
    exportUSDExternal(static_cast<ExternalSceneObject*>(object), p_path, r_stage);
  } else {
    r_stage.definePrim(p_path, "Xform");
  }
  // A writer that made nothing (no settings record) still leaves the node's Xform.
  if (r_stage.findPrim(p_path) < 0) r_stage.definePrim(p_path, "Xform");
  // The index is looked up by path because the writers return none; this gives the same answer
  // whether a writer or the fallback made the prim.
  return r_stage.findPrim(p_path);
}

namespace {

UsdValue boolValue(bool p_on) { return UsdValue::makeBool(p_on); }
// The value is stored as a double, which is exact for integers up to 2^53.
UsdValue intValue(int64_t p_value) { return UsdValue::makeNumber(double(p_value)); }

// The material prim path of a sub-mesh's material, from the export's cache or newly named.
std::string materialPath(USDExportStage& r_stage, const std::string& p_materialName) {
  // The key uses the raw material name, not the sanitised one. Two materials whose names differ
  // but sanitise alike therefore keep separate entries.
  const std::string root = r_stage.defaultPrimPath();
  const std::string key = root + "/" + p_materialName;
  const auto cached = r_stage.materialPathCache.find(key);
  if (cached != r_stage.materialPathCache.end()) return cached->second;
  std::string candidate = p_materialName;
  sanitizePrimName(candidate);
  // The callback answers whether a name is taken, hence the negation. The counters in
  // materialNameNext live on the stage, so numbering carries on from one mesh to the next.
  const std::string name = uniqueSanitizedPrimName(
      candidate, [&r_stage](const std::string& p_name) { return !isMaterialPrimNameFree(r_stage, p_name.c_str()); },
      r_stage.materialNameNext, false);
  const std::string path = root + "/Materials/" + name;
  r_stage.materialPathCache[key] = path;
  return path;
}

// The material's prim at its path, written once per export: a preview-surface network with
// the material text; a material painted in a texture project first gets its output maps.
void defineMaterial(USDExportStage& r_stage, const std::string& p_path, SceneObject* p_object,
                    SmartReference<MaterialResource> p_material, const USDExportSettings& p_settings) {
  // The Scope must exist before the first material is placed below it. It is looked up first
  // because this runs for every sub-mesh of every exported mesh when materials are on.
  const std::string root = r_stage.defaultPrimPath();
  if (r_stage.findPrim(root + "/Materials") < 0) r_stage.definePrim(root + "/Materials", "Scope");
  // Leaving here for a prim that exists also keeps a shared material from having its project maps
  // rendered and written again for each sub-mesh.
  if (r_stage.findPrim(p_path) >= 0) return;
  if (!p_material) {
    // A sub-mesh without a material still binds to a path, so an empty Material prim is put there
    // as the target.
    r_stage.definePrim(p_path, "Material");
    return;
  }
  // The result may be a copy registered under another name. The prim path was chosen from the
  // source material's name, so the bindings do not depend on the copy's name. The local reference
  // keeps the copy alive while it is written.
  SmartReference<MaterialResource> material = exportProjectMaterial(p_material, p_settings);
  exportPreviewSurfaceMaterial(p_object, material.get(), p_path, r_stage, p_settings);
}

void bindMaterial(usd::UsdPrimSpec& r_prim, const std::string& p_materialPath) {
  // USD expects the binding schema to be applied on a prim that carries a material:binding
  // relationship.
  usd::addUsdApiSchema(r_prim, "MaterialBindingAPI");
  usd::setUsdRelationship(r_prim, "material:binding", p_materialPath);
}

}  // namespace

// The prim index is kept across the steps and the prim is fetched again from it after subsets and
// materials are defined, so no prim reference is held over a definePrim call.
void exportUSDMesh(MeshSceneObject* p_mesh, const std::string& p_path, USDExportStage& r_stage,
                   const USDExportSettings& p_settings) {
  if (!p_mesh) return;
  // 1. The mesh record.
  ExportMeshData data;
  // The options have to be complete before getExportMeshData reads them. One UV setting drives
  // both texture coordinate sets.
  data.options.keepPolygons = p_settings.triangulate ? 0 : 1;
  data.options.applySubdivision = p_settings.subdivisions;
  data.options.applyDisplacement = p_settings.displacement;
  data.options.texcoords0 = p_settings.uvs;
  data.options.texcoords1 = p_settings.uvs;
  data.options.vertexColors = p_settings.vertexColors;
  data.options.weld = p_settings.weldVertices;
  SceneExportMap map;
  map.getExportMeshData(p_mesh, data);

  // A polygon left without corners (its rebuild failed) would be a face of 0 corners: such a
  // mesh is written from its triangles.
  bool keepPolygons = data.options.keepPolygons && !data.polygonCorners.empty();
  // One bad polygon switches the whole mesh: sizes 4, 0, 3 make the export use triangles
  // throughout, since face counts, corners and subset indices must all describe the same faces.
  for (const int32_t size : data.polygonSizes)
    if (size <= 0) keepPolygons = false;

  // Lengths are compared in elements, not floats: 300 position floats count as 100 points. Staying
  // within the limit keeps the face and corner numbers below inside int32_t.
  const size_t largest = std::max({data.positions.size() / 3, data.triangleIndices.size(), data.polygonCorners.size(),
                                   data.normals.size() / 3, data.uv0.size() / 2, data.colors.size() / 3});
  if (largest > kMaxUsdArrayElements) {
    // Nothing is defined at the path yet, so the caller's fallback puts an Xform there; the flag
    // on the stage is what records the failure.
    r_stage.arrayTooLarge = true;
    return;
  }

  // 2. Arrays.
  UsdValue points, normals, colors, st, st1;
  fillVtArray(data.positions, 3, points);
  // An array whose setting is off stays an empty value, and the primvar steps further down skip
  // empty values.
  if (p_settings.normals) fillVtArray(data.normals, 3, normals);
  if (p_settings.vertexColors) fillVtArray(data.colors, 3, colors);
  if (p_settings.uvs) {
    fillVtArray(data.uv0, 2, st);
    fillVtArray(data.uv1, 2, st1);
  }

  // 3-6. The mesh prim.
  const int64_t meshIndex = r_stage.definePrim(p_path, "Mesh");
  if (meshIndex < 0) return;
  {
    usd::UsdPrimSpec& mesh = r_stage.prim(meshIndex);
    // USD states the opposite of the renderer's flag: culling back faces means the surface is not
    // double-sided.
    usd::setUsdAttribute(mesh, "doubleSided", "bool", boolValue(!p_mesh->drawRecord.cullBackFaces), false, true);
    // A mesh without positions gets an empty point array instead of no attribute at all.
    usd::setUsdAttribute(mesh, "points", "point3f[]", points.empty() ? usd::usdNumberArray({}, 3) : std::move(points));
    usd::setUsdAttribute(mesh, "orientation", "token", UsdValue::makeText(ValueKind::Token, "rightHanded"), false, true);
  }

  // 7. Sub-meshes: subsets and bindings.
  const size_t n = data.subMeshes.size();
  // Subsets take consecutive face ranges in sub-mesh order: with 4 and 6 faces, the first gets
  // indices 0 to 3 and the second 4 to 9. The offset must advance for every sub-mesh, including
  // one whose subset could not be defined, or later ranges would shift.
  uint32_t faceOffset = 0;
  std::set<std::string> subsetNames;
  std::unordered_map<std::string, uint64_t> nextSubsetNumber;
  for (size_t i = 0; i < n; ++i) {
    SceneObject* subObject = data.subMeshes[i];
    std::string subsetName = subObject ? subObject->name : std::string();
    sanitizePrimName(subsetName);
    // Names need to be unique only among this mesh's subsets, so the name set and the counters are
    // local. Sub-meshes with equal or missing names still get separate prims.
    subsetName = uniqueSanitizedPrimName(
        subsetName, [&subsetNames](const std::string& p_name) { return subsetNames.count(p_name) != 0; },
        nextSubsetNumber);
    subsetNames.insert(subsetName);

    SmartReference<MaterialResource> material;
    // Only a sub-mesh object is asked for its material; anything else leaves it null, which leads
    // to the path made from an empty name.
    if (subObject && subObject->getTypeCode() == fourCC("SMHO"))
      material = static_cast<SubMeshSceneObject*>(subObject)->getMaterial();
    const std::string materialName = material && material->name() ? material->name() : "";
    const std::string path = materialPath(r_stage, materialName);
    if (p_settings.materials) defineMaterial(r_stage, path, p_mesh, material, p_settings);

    uint32_t count = 0;
    // Faces are counted in the unit the topology is written in: polygons when they are kept,
    // otherwise triangles, three indices each.
    if (keepPolygons && i < data.subMeshPolygons.size() && !data.subMeshPolygons[i].empty() &&
        i < data.subMeshPolygonCount.size())
      count = data.subMeshPolygonCount[i];
    else if (i < data.subMeshTriangles.size())
      count = uint32_t(data.subMeshTriangles[i].size() / 3);
    std::vector<int32_t> faces(count);
    for (uint32_t k = 0; k < count; ++k) faces[k] = int32_t(faceOffset + k);
    faceOffset += count;

    // With a single sub-mesh the material is bound to the mesh itself, and no subset is needed.
    if (n == 1) {
      bindMaterial(r_stage.prim(meshIndex), path);
      continue;
    }
    const int64_t subset = r_stage.definePrim(p_path + "/" + subsetName, "GeomSubset");
    if (subset < 0) continue;
    usd::UsdPrimSpec& spec = r_stage.prim(subset);
    usd::setUsdAttribute(spec, "elementType", "token", UsdValue::makeText(ValueKind::Token, "face"), false, true);
    usd::setUsdAttribute(spec, "familyName", "token", UsdValue::makeText(ValueKind::Token, "materialBind"), false, true);
    usd::setUsdAttribute(spec, "indices", "int[]", usd::usdIntArray(std::move(faces)));
    bindMaterial(spec, path);
    // The partition type tells a reader that each face belongs to exactly one subset of the
    // family. It is set on the mesh, not on the subset, and writing it again for later subsets
    // repeats the same value.
    usd::setUsdAttribute(r_stage.prim(meshIndex), "subsetFamily:materialBind:familyType", "token",
                         UsdValue::makeText(ValueKind::Token, "partition"), false, true);
  }

  usd::UsdPrimSpec& mesh = r_stage.prim(meshIndex);
  // 8. Topology.
  std::vector<uint32_t> corners;
  std::vector<int32_t> counts;
  if (keepPolygons) {
    counts.assign(data.polygonSizes.begin(), data.polygonSizes.end());
    corners = data.polygonCorners;
  } else {
    // Each triangle is a face of 3 corners, and indices beyond the last full triangle are dropped:
    // 10 indices give 3 faces and 9 corners, so the counts add up to the number of corners.
    counts.assign(data.triangleIndices.size() / 3, 3);
    corners.assign(data.triangleIndices.begin(), data.triangleIndices.begin() + (data.triangleIndices.size() / 3) * 3);
  }
  usd::setUsdAttribute(mesh, "faceVertexCounts", "int[]", usd::usdIntArray(std::move(counts)));

  // 9. Face vertex indices, welded through the fused map.
  const bool weld = p_settings.weldVertices && !data.fusedIndexMap.empty();
  std::vector<int32_t> faceIndices(corners.size());
  size_t bad = 0;
  for (size_t j = 0; j < corners.size(); ++j) {
    const uint32_t x = corners[j];
    if (!weld) {
      faceIndices[j] = int32_t(x);
      continue;
    }
    if (x < data.fusedIndexMap.size() && data.fusedIndexMap[x] != UINT32_MAX) {
      faceIndices[j] = int32_t(data.fusedIndexMap[x]);
    } else {
      // Only the first bad corner is logged in detail; the total follows after the loop, so a
      // damaged map does not flood the log.
      if (bad == 0)
        logWarning("Fusing USD export mesh - found bad index at %i of %i - got %i, index map has %i", int(j),
                   int(corners.size()), int(x), int(data.fusedIndexMap.size()));
      ++bad;
      faceIndices[j] = int32_t(x);
    }
  }
  if (bad) logWarning("Total %i (of %i) bad indices", int(bad), int(corners.size()));
  usd::setUsdAttribute(mesh, "faceVertexIndices", "int[]", usd::usdIntArray(std::move(faceIndices)));
  // The weld leaves the positions past the welded count unused (zero): as points they would be
  // stray vertices at the mesh's origin in a reader and stretch its extent there. The points end
  // at the welded count, unless a corner outside the map kept its unwelded number.
  const size_t welded = std::min(size_t(data.vertexCount), data.positions.size() / 3);
  // With 24 positions and a welded count of 8, only the first 8 points are written, replacing the
  // array set earlier. A single bad corner prevents this, because its unwelded number could lie
  // past the shortened end.
  if (weld && bad == 0 && welded > 0 && welded < data.positions.size() / 3) {
    UsdValue used;
    fillVtArray(std::vector<float>(data.positions.begin(), data.positions.begin() + welded * 3), 3, used);
    usd::setUsdAttribute(mesh, "points", "point3f[]", std::move(used));
  }
  UsdValue cornerIndices;
  // These are the corners before welding. They index the normals, colours and UVs, which keep
  // their unwelded order.
  if (weld) fillVtArray(corners, cornerIndices);

  // Moves the value into a primvar, so the value passed in is used up. Welded data is read per
  // corner through the index array; without welding each value belongs to the point of the same
  // number and needs no indices.
  auto facePrimvar = [&](const std::string& p_name, const std::string& p_type, UsdValue& r_value) {
    usd::UsdPropertySpec& property = usd::setUsdAttribute(mesh, "primvars:" + p_name, p_type, std::move(r_value));
    property.metadata = UsdValue();
    property.metadata.kind = ValueKind::Dictionary;
    property.metadata.set("interpolation", UsdValue::makeText(ValueKind::Token, weld ? "faceVarying" : "vertex"));
    if (weld && !cornerIndices.empty()) usd::setUsdAttribute(mesh, "primvars:" + p_name + ":indices", "int[]", cornerIndices);
  };
  // 10-12. Primvars.
  if (!normals.empty()) {
    // The built-in normals attribute cannot be indexed, so welded normals go into a primvar with
    // indices, and unwelded ones use the plain attribute.
    if (weld) facePrimvar("normals", "normal3f[]", normals);
    else usd::setUsdAttribute(mesh, "normals", "normal3f[]", std::move(normals));
  }
  if (!colors.empty()) facePrimvar("displayColor", "color3f[]", colors);
  if (!st.empty()) facePrimvar("st", "texCoord2f[]", st);
  if (!st1.empty()) facePrimvar("st_1", "texCoord2f[]", st1);

  // 13. Subdivision scheme.
  const MeshSubdivisionDescriptor* subdivision = p_mesh->subdivision.get();
  const bool subdivided = subdivision && subdivision->enabled;
  // Either setting counts as having changed the geometry already, so the scheme becomes none and a
  // reader does not smooth the result a second time.
  const bool applied = p_settings.subdivisions || p_settings.displacement;
  const bool catmull = subdivided && !applied && subdivision->mode == SUBDIVISION_CATMULL_CLARK;
  // The scheme is written even when it is none, because USD falls back to catmullClark for a mesh
  // that does not state one.
  usd::setUsdAttribute(mesh, "subdivisionScheme", "token", UsdValue::makeText(ValueKind::Token, catmull ? "catmullClark" : "none"),
                       false, true);

  // 14. The mesh object's own settings.
  const MeshDrawRecord& record = p_mesh->drawRecord;
  usd::setUsdAttribute(mesh, "orvoCullBackfaces", "bool", boolValue(record.cullBackFaces), true);
  usd::setUsdAttribute(mesh, "orvoCastShadows", "bool", boolValue(record.castShadows), true);
  usd::setUsdAttribute(mesh, "orvoInvisibleToCamera", "bool", boolValue(record.invisibleToCamera), true);
  usd::setUsdAttribute(mesh, "orvoFixMirroredTangents", "bool", boolValue(p_mesh->getFixMirroredTangents()), true);
  usd::setUsdAttribute(mesh, "orvoTangentMethod", "int", intValue(record.tangentSpace), true);
  usd::setUsdAttribute(mesh, "orvoTangentInterpolation", "int", intValue(record.tangentCalculation), true);
  // The subdivision settings are kept only for a mesh exported in its base form. Without a
  // descriptor they get defaults: disabled, mode 0, level 1 and sharpened corners.
  if (!applied) {
    usd::setUsdAttribute(mesh, "orvoSubDivEnabled", "bool", boolValue(subdivided), true);
    usd::setUsdAttribute(mesh, "orvoSubDivMode", "int", intValue(subdivision ? subdivision->mode : 0), true);
    usd::setUsdAttribute(mesh, "orvoSubDivLevel", "int", intValue(subdivision ? subdivision->level : 1), true);
    usd::setUsdAttribute(mesh, "orvoSubDivSharpenCorners", "bool", boolValue(subdivision ? subdivision->sharpenCorners : true),
                         true);
    usd::setUsdAttribute(mesh, "orvoSubDivWireframeMode", "uint", intValue(subdivision ? subdivision->wireframeMode : 0), true);
    usd::setUsdAttribute(mesh, "orvoSubDivGeometryReduction", "int", intValue(subdivision ? subdivision->reduction : 0), true);
  }
}

}  // namespace orvo
