// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// importUSDMesh: one UsdGeomMesh as a welded, triangulated MeshSceneObject with one sub-mesh
// per material subset and the program's own mesh attributes.
//
// Every face-vertex becomes a vertex record (position × unitScale, normal, up to two texture
// coordinates, colour); byte-equal records share a vertex through the weld table. Quads are cut
// along their shorter diagonal (equal: from the second to the fourth corner), larger polygons
// make a fan from their first corner; polygon edges make the wireframe. Triangles are grouped
// by the faces' material subsets, subset 0 first.
//
// Indices are checked before use: a face whose corners name a point, normal, primvar element
// or index past its array, or whose count runs past the face indices, is dropped and
// "Warning: Mesh object %s contains one or more unexpected index values" is logged once; faces
// of fewer than three corners add nothing. Normals, display colours and texture coordinates of
// "uniform" interpolation take the face's value. A normals attribute too short for its
// interpolation is passed over with a warning, and normals are made from the faces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/preferences.h"
#include "core/text.h"
#include "import/importedobjects.h"
#include "import/usd/modelloaderusd.h"
#include "import/vertexhashtable.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "mesh/meshnormals.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "usd/usdschema.h"

namespace orvo {

namespace {

using usd::UsdPrim;
using usd::UsdValue;

struct USDMeshVertex {
  float position[3];
  float normal[3];
  float uv0[2];
  float uv1[2];
  float color[3];
  float weight;
  uint8_t uvCount;
};

struct USDMeshSection {
  uint32_t section = 0;
  int64_t indexStart = 0;
  int64_t indexCount = 0;
  int64_t wireStart = 0;
  int64_t wireCount = 0;
  int64_t firstTriangle = 0;
};

// One per-corner array with the rule that picks its element.
struct CornerArray {
  std::vector<float> values;
  std::vector<uint8_t> bad;  // elements whose primvar index was out of range
  std::string interpolation;
  uint32_t width = 0;
  bool present() const { return !values.empty(); }
  uint64_t count() const { return width ? values.size() / width : 0; }
  // The element of face f, corner position p, point w; false when it lies outside the array.
  bool element(uint64_t p_face, uint64_t p_position, uint64_t p_point, uint64_t& r_index) const {
    if (interpolation == "vertex" || interpolation == "varying") r_index = p_point;
    else if (interpolation == "constant") r_index = 0;
    else if (interpolation == "uniform") r_index = p_face;
    else r_index = p_position;
    return r_index < count() && (bad.empty() || !bad[size_t(r_index)]);
  }
};

// How many elements an array of the interpolation holds on a mesh of those face-vertices, faces
// and points.
uint64_t elementCount(const std::string& p_interpolation, uint64_t p_faceVertices, uint64_t p_faces,
                      uint64_t p_points) {
  if (p_interpolation == "faceVarying") return p_faceVertices;
  if (p_interpolation == "uniform") return p_faces;
  if (p_interpolation == "constant") return 1;
  return p_points;
}

bool readFloats(const UsdPrim& p_prim, const char* p_name, uint32_t p_width, std::vector<float>& r_values) {
  const UsdValue* value = p_prim.value(p_name);
  if (!value || !value->getFloatArray(r_values, p_width)) r_values.clear();
  return !r_values.empty();
}

bool readInts(const UsdPrim& p_prim, const char* p_name, std::vector<int64_t>& r_values) {
  const UsdValue* value = p_prim.value(p_name);
  if (!value || !value->getIntArray(r_values)) r_values.clear();
  return !r_values.empty();
}

void readTexcoordSet(const UsdPrim& p_prim, const char* p_first, const char* p_second, CornerArray& r_set) {
  usd::UsdPrimvar primvar = usd::usdPrimvar(p_prim, p_first);
  if (!primvar.valid()) primvar = usd::usdPrimvar(p_prim, p_second);
  if (!primvar.valid()) return;
  r_set.width = 2;
  r_set.interpolation = primvar.interpolation;
  usd::usdComputeFlattened(primvar, 2, r_set.values, &r_set.bad);
  // A flattened primvar is indexed by its indices' positions, which the rule above picks.
}

template <class T>
void readAttribute(const UsdPrim& p_prim, const char* p_name, T& r_value) {
  const UsdValue* value = p_prim.value(p_name);
  if (!value) return;
  if constexpr (std::is_same_v<T, bool>) {
    bool b = false;
    if (value->getBool(b)) r_value = b;
  } else {
    int64_t n = 0;
    if (value->getInt(n)) r_value = T(n);
  }
}

}  // namespace

SmartReference<SceneObject> importUSDMesh(uint32_t p_prim, USDImportContext& r_context) {
  const usd::UsdStage& stage = *r_context.stage;
  const UsdPrim& prim = stage.prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::Mesh)) return nullptr;
  SmartReference<MeshSceneObject> object(new MeshSceneObject(r_context.options->scene));
  const char* name = prim.name.c_str();

  std::vector<float> points, normals;
  std::vector<int64_t> counts, indices;
  readFloats(prim, "points", 3, points);
  readFloats(prim, "normals", 3, normals);
  readInts(prim, "faceVertexCounts", counts);
  readInts(prim, "faceVertexIndices", indices);

  // Primvar normals: face-varying, with one index per face-vertex.
  std::vector<float> primvarNormals;
  std::vector<int64_t> primvarNormalIndices;
  bool usePrimvarNormals = false;
  {
    const usd::UsdPrimvar primvar = usd::usdPrimvar(prim, "normals");
    if (primvar.valid() && primvar.interpolation == "faceVarying" && primvar.indices &&
        primvar.indices->value()->getIntArray(primvarNormalIndices) && primvarNormalIndices.size() == indices.size() &&
        primvar.values->value() && primvar.values->value()->getFloatArray(primvarNormals, 3)) {
      usePrimvarNormals = true;
    }
  }
  // Primvar normals of any other form (face-varying without indices, one a point, one a face),
  // which USD prefers to the normals attribute as well: taken flattened, by their interpolation,
  // when their count fits it.
  CornerArray otherPrimvarNormals;
  if (!usePrimvarNormals) {
    const usd::UsdPrimvar primvar = usd::usdPrimvar(prim, "normals");
    if (primvar.valid() && usd::usdComputeFlattened(primvar, 3, otherPrimvarNormals.values, &otherPrimvarNormals.bad)) {
      otherPrimvarNormals.width = 3;
      otherPrimvarNormals.interpolation = primvar.interpolation;
      const uint64_t fits = elementCount(primvar.interpolation, indices.size(), counts.size(), points.size() / 3);
      if (otherPrimvarNormals.count() != fits) otherPrimvarNormals = CornerArray();
    }
  }
  CornerArray uvSets[2], colours;
  readTexcoordSet(prim, "st", "UVMap", uvSets[0]);
  readTexcoordSet(prim, "st_1", "UVMap_1", uvSets[1]);
  {
    const usd::UsdPrimvar primvar = usd::usdPrimvar(prim, "displayColor");
    if (primvar.valid()) {
      colours.width = 3;
      colours.interpolation = primvar.interpolation;
      usd::usdComputeFlattened(primvar, 3, colours.values, &colours.bad);
    }
  }
  const std::vector<uint32_t> subsets = usd::usdMaterialBindSubsets(stage, p_prim);
  bool doubleSided = false;
  readAttribute(prim, "doubleSided", doubleSided);
  object->setCullBackFaces(!doubleSided);
  std::string orientation;
  if (const UsdValue* value = prim.value("orientation")) value->getText(orientation);
  const bool leftHanded = orientation == "leftHanded";

  if (points.empty()) {
    logWarning("USD Mesh \"%s\" is missing positions, skipping.", name);
    return nullptr;
  }
  if (counts.empty()) {
    logWarning("USD Mesh \"%s\" is missing face vertex counts, skipping.", name);
    return nullptr;
  }
  if (indices.empty()) {
    logWarning("USD Mesh \"%s\" is missing face indices, skipping.", name);
    return nullptr;
  }

  const uint64_t faceCount = counts.size();
  const uint64_t pointCount = points.size() / 3;
  uint64_t normalCount = normals.size() / 3;
  const uint64_t primvarNormalCount = primvarNormals.size() / 3;
  std::vector<uint64_t> faceStart;
  faceStart.reserve(size_t(faceCount));
  uint64_t sum = 0;
  for (int64_t count : counts) {
    faceStart.push_back(sum);
    if (count > 0) sum += uint64_t(count);
  }
  std::vector<uint32_t> section(size_t(faceCount), 0);
  for (size_t i = 0; i < subsets.size(); ++i) {
    std::vector<int64_t> faces;
    readInts(stage.prim(subsets[i]), "indices", faces);
    for (int64_t k : faces) {
      if (uint64_t(k) < faceCount) section[size_t(k)] = uint32_t(i);
    }
  }

  VertexHashTable weld;
  std::vector<USDMeshVertex> vertices;
  std::vector<uint32_t> triangles, wires;
  std::vector<PolyGroup> quads;
  std::vector<USDMeshSection> runs;
  vertices.reserve(size_t(std::min<uint64_t>(2 * faceCount, 1u << 24)));
  triangles.reserve(size_t(std::min<uint64_t>(6 * faceCount, 1u << 26)));
  wires.reserve(size_t(std::min<uint64_t>(8 * faceCount, 1u << 26)));
  std::vector<uint32_t> scratch(16);
  std::vector<USDMeshVertex> corners(16);
  USDMeshSection open;
  bool unexpected = false;
  const float unitScale = r_context.unitScale;
  // The normals' interpolation picks their element as a primvar's does (faceted meshes carry one
  // normal a face, "uniform"); without one authored, or with one their count does not fit, a
  // normal a face-vertex when the count says so, else a normal a point.
  std::string normalInterpolation;
  if (const usd::UsdProperty* attribute = prim.attribute("normals"))
    normalInterpolation = attribute->metadataText("interpolation");
  if (normalInterpolation.empty() ||
      normalCount != elementCount(normalInterpolation, indices.size(), faceCount, pointCount)) {
    normalInterpolation = normalCount == indices.size() ? "faceVarying" : "vertex";
  }
  // Normals too few for any reading (left from an earlier shape of the mesh, or cut short) are
  // passed over: the mesh keeps its faces and gets normals made from them.
  if (normalCount > 0 && normalCount < elementCount(normalInterpolation, indices.size(), faceCount, pointCount) &&
      !usePrimvarNormals && !otherPrimvarNormals.present()) {
    logWarning("USD Mesh \"%s\" has %llu normals, too few for its points or face corners; its normals are made "
               "from its faces", name, (unsigned long long)normalCount);
    normals.clear();
    normalCount = 0;
  }
  CornerArray normalRule;
  normalRule.interpolation = normalInterpolation;

  for (uint64_t f = 0; f < faceCount; ++f) {
    const int64_t signedCount = counts[size_t(f)];
    if (signedCount < 0 || faceStart[size_t(f)] + uint64_t(signedCount) > indices.size()) {
      unexpected = true;
      continue;
    }
    const uint64_t n = uint64_t(signedCount);
    if (n < 3) continue;
    if (n > scratch.size()) {
      scratch.resize(size_t(n));
      corners.resize(size_t(n));
    }
    // Read every corner first, so that a face with a bad index adds nothing.
    bool faceOk = true;
    for (uint64_t j = 0; j < n && faceOk; ++j) {
      const uint64_t p = faceStart[size_t(f)] + (leftHanded ? n - 1 - j : j);
      const int64_t w = indices[size_t(p)];
      if (w < 0 || uint64_t(w) >= pointCount) {
        faceOk = false;
        break;
      }
      USDMeshVertex& v = corners[size_t(j)];
      std::memset(&v, 0, sizeof(v));
      v.color[0] = v.color[1] = v.color[2] = 1.0f;
      v.weight = 1.0f;
      for (int c = 0; c < 3; ++c) v.position[c] = unitScale * points[size_t(3 * w + c)];
      if (usePrimvarNormals) {
        const int64_t k = primvarNormalIndices[size_t(p)];
        if (k < 0 || uint64_t(k) >= primvarNormalCount) {
          faceOk = false;
          break;
        }
        std::memcpy(v.normal, &primvarNormals[size_t(3 * k)], 12);
      } else if (otherPrimvarNormals.present()) {
        uint64_t k = 0;
        if (!otherPrimvarNormals.element(f, p, uint64_t(w), k)) {
          faceOk = false;
          break;
        }
        std::memcpy(v.normal, &otherPrimvarNormals.values[size_t(3 * k)], 12);
      } else if (normalCount > 0) {
        uint64_t k = 0;
        normalRule.element(f, p, uint64_t(w), k);
        if (k >= normalCount) {
          faceOk = false;
          break;
        }
        std::memcpy(v.normal, &normals[size_t(3 * k)], 12);
      }
      for (const CornerArray& set : uvSets) {
        if (!set.present() || v.uvCount >= 2) continue;
        uint64_t k = 0;
        if (!set.element(f, p, uint64_t(w), k)) {
          faceOk = false;
          break;
        }
        float* uv = v.uvCount == 0 ? v.uv0 : v.uv1;
        std::memcpy(uv, &set.values[size_t(2 * k)], 8);
        ++v.uvCount;
      }
      if (!faceOk) break;
      if (colours.present()) {
        uint64_t k = 0;
        if (colours.element(f, p, uint64_t(w), k)) std::memcpy(v.color, &colours.values[size_t(3 * k)], 12);
        else unexpected = true;
      }
    }
    if (!faceOk) {
      unexpected = true;
      continue;
    }
    for (uint64_t j = 0; j < n; ++j) {
      const USDMeshVertex& v = corners[size_t(j)];
      const uint64_t key = fnv1Hash64(&v, sizeof(v));
      const int64_t found = weld.find(key);
      if (found >= 0 && std::memcmp(&vertices[size_t(found)], &v, sizeof(v)) == 0) {
        scratch[size_t(j)] = uint32_t(found);
      } else {
        const uint32_t index = uint32_t(vertices.size());
        vertices.push_back(v);
        weld.insert(key, index);
        scratch[size_t(j)] = index;
      }
    }
    if (section[size_t(f)] != open.section) {
      open.indexCount = int64_t(triangles.size()) - open.indexStart;
      open.wireCount = int64_t(wires.size()) - open.wireStart;
      if (open.indexCount != 0) runs.push_back(open);
      open = {section[size_t(f)], int64_t(triangles.size()), 0, int64_t(wires.size()), 0, int64_t(triangles.size() / 3)};
    }
    const uint32_t* s = scratch.data();
    if (n == 3) {
      triangles.insert(triangles.end(), {s[0], s[1], s[2]});
    } else if (n == 4) {
      quads.push_back({uint32_t(triangles.size()), 2});
      auto distance = [&](uint32_t a, uint32_t b) {
        double d = 0.0;
        for (int c = 0; c < 3; ++c) {
          const double e = double(vertices[a].position[c]) - double(vertices[b].position[c]);
          d += e * e;
        }
        return d;
      };
      if (distance(s[1], s[3]) > distance(s[0], s[2])) triangles.insert(triangles.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
      else triangles.insert(triangles.end(), {s[0], s[1], s[3], s[1], s[2], s[3]});
    } else {
      triangles.insert(triangles.end(), {s[0], s[1], s[2]});
      for (uint64_t j = 3; j < n; ++j) triangles.insert(triangles.end(), {s[0], s[j - 1], s[j]});
    }
    for (uint64_t j = 0; j < n; ++j) wires.insert(wires.end(), {s[j], s[(j + 1) % n]});
    if (triangles.size() > 0xFFFFFFF0ull || wires.size() > 0xFFFFFFF0ull || vertices.size() > 0xFFFFFFF0ull) {
      logWarning("USD importer failed to create a mesh for \"%s\".", name);
      return nullptr;
    }
  }
  open.indexCount = int64_t(triangles.size()) - open.indexStart;
  open.wireCount = int64_t(wires.size()) - open.wireStart;
  if (open.indexCount != 0) runs.push_back(open);
  if (unexpected) logWarning("Warning: Mesh object %s contains one or more unexpected index values", name);

  if (triangles.empty() || vertices.empty()) {
    logWarning("USD importer failed to create a mesh for \"%s\".", name);
    return nullptr;
  }
  MeshDesc desc;
  desc.numIndices = uint32_t(triangles.size());
  desc.numVertices = uint32_t(vertices.size());
  desc.numWireframeIndices = uint32_t(wires.size());
  SmartReference<Mesh> mesh(new Mesh(desc));
  const uint32_t sets = (uvSets[0].present() ? 1 : 0) + (uvSets[1].present() ? 1 : 0);
  float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  float* meshNormals = mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  const float zero[2] = {0.0f, 0.0f};
  float* uv0 = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, zero);
  float* uv1 = sets > 1 ? mesh->setVertexAttribute(MESH_ATTR_TEXCOORD1, 2, zero) : nullptr;
  float* meshColours = colours.present() ? mesh->setVertexAttribute(MESH_ATTR_COLOR, 3) : nullptr;

  // Sections: runs sorted by section, their triangles and edges copied together.
  std::vector<USDMeshSection> merged;
  if (runs.size() < 2) {
    std::memcpy(mesh->indices(), triangles.data(), triangles.size() * 4);
    std::memcpy(mesh->wireframeIndices(), wires.data(), wires.size() * 4);
    merged = runs;
  } else {
    std::stable_sort(runs.begin(), runs.end(), [](const USDMeshSection& a, const USDMeshSection& b) { return a.section < b.section; });
    std::vector<PolyGroup> moved = quads;
    int64_t at = 0, wireAt = 0;
    for (USDMeshSection& run : runs) {
      std::memcpy(mesh->indices() + at, triangles.data() + run.indexStart, size_t(run.indexCount) * 4);
      std::memcpy(mesh->wireframeIndices() + wireAt, wires.data() + run.wireStart, size_t(run.wireCount) * 4);
      const int64_t oldStart = 3 * run.firstTriangle;
      if (at != oldStart) {
        auto first = std::lower_bound(quads.begin(), quads.end(), uint32_t(oldStart),
                                      [](const PolyGroup& q, uint32_t s) { return q.indexStart < s; });
        for (auto q = first; q != quads.end() && int64_t(q->indexStart) < oldStart + run.indexCount; ++q) {
          moved[size_t(q - quads.begin())].indexStart = uint32_t(int64_t(q->indexStart) - oldStart + at);
        }
      }
      run.indexStart = at;
      run.wireStart = wireAt;
      at += run.indexCount;
      wireAt += run.wireCount;
    }
    if (at < int64_t(triangles.size())) logWarning("USD importer found more mesh indices than available in the material sections.");
    quads = std::move(moved);
    for (const USDMeshSection& run : runs) {
      if (!merged.empty() && merged.back().section == run.section) {
        merged.back().indexCount += run.indexCount;
        merged.back().wireCount += run.wireCount;
      } else {
        merged.push_back(run);
      }
    }
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    const USDMeshVertex& v = vertices[i];
    std::memcpy(positions + 3 * i, v.position, 12);
    std::memcpy(meshNormals + 3 * i, v.normal, 12);
    if (meshColours) std::memcpy(meshColours + 3 * i, v.color, 12);
    if (v.uvCount > 0) std::memcpy(uv0 + 2 * i, v.uv0, 8);
    if (uv1 && v.uvCount > 1) std::memcpy(uv1 + 2 * i, v.uv1, 8);
  }
  if (normals.empty() && !usePrimvarNormals && !otherPrimvarNormals.present()) computeVertexNormals(mesh);
  if (!meshPositionsFinite(*mesh)) {
    logWarning("USD importer failed to create a mesh for \"%s\".", name);
    return nullptr;
  }
  // A texture coordinate, colour or normal written as nan or inf keeps its place as 0 (a normal
  // left all zero points along +Z), rather than reaching painting, baking and exports.
  repairNonFiniteAttributes(*mesh);

  // Sub-meshes, one per section present.
  for (const USDMeshSection& run : merged) {
    std::string subName =
        run.section < subsets.size() ? wellFormedUtf8(stage.prim(subsets[run.section]).name) : std::string("Default");
    SmartReference<MaterialResource> material;
    if (!r_context.options->importMaterials) {
      Resource* resource = findResource(subName.c_str());
      if (!resource || resource->typeCode() != fourCC("MATL")) subName = "Default";
      material = createMaterial(subName.c_str(), nullptr, true);
    } else {
      material = importUSDMaterial(run.section < subsets.size() ? subsets[run.section] : p_prim, r_context);
    }
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(object->getScene()));
    object->addChild(sub, true);
    sub->name = subName;
    sub->setup(material, uint32_t(run.indexStart), uint32_t(run.indexCount), uint32_t(run.wireStart),
               uint32_t(run.wireCount));
  }

  bool flag = false;
  if (prim.hasAttribute("orvoCullBackfaces")) {
    flag = !doubleSided;
    readAttribute(prim, "orvoCullBackfaces", flag);
    object->setCullBackFaces(flag);
  }
  if (prim.hasAttribute("orvoCastShadows")) {
    flag = object->drawRecord.castShadows;
    readAttribute(prim, "orvoCastShadows", flag);
    object->setCastShadows(flag);
  }
  if (prim.hasAttribute("orvoInvisibleToCamera")) {
    flag = object->drawRecord.invisibleToCamera;
    readAttribute(prim, "orvoInvisibleToCamera", flag);
    object->setInvisibleToCamera(flag);
  }
  if (prim.hasAttribute("orvoFixMirroredTangents")) {
    flag = object->fixMirroredTangents;
    readAttribute(prim, "orvoFixMirroredTangents", flag);
    object->fixMirroredTangents = flag;
  }
  if (prim.hasAttribute("orvoTangentInterpolation")) {
    int32_t value = object->drawRecord.tangentCalculation;
    readAttribute(prim, "orvoTangentInterpolation", value);
    object->setTangentCalculation(value == 0 || value == 1 ? uint32_t(value) : 0u);
  }
  int32_t tangentMethod = preferences().defaultTangentMethod;
  readAttribute(prim, "orvoTangentMethod", tangentMethod);
  MeshSubdivisionDescriptor& subdivision = *object->subdivision;
  readAttribute(prim, "orvoSubDivEnabled", subdivision.enabled);
  readAttribute(prim, "orvoSubDivMode", subdivision.mode);
  if (prim.hasAttribute("orvoSubDivLevel")) {
    int64_t level = subdivision.level;
    readAttribute(prim, "orvoSubDivLevel", level);
    subdivision.setLevel(level);
  }
  readAttribute(prim, "orvoSubDivSharpenCorners", subdivision.sharpenCorners);
  readAttribute(prim, "orvoSubDivWireframeMode", subdivision.wireframeMode);
  readAttribute(prim, "orvoSubDivGeometryReduction", subdivision.reduction);

  mesh->polyGroups = std::move(quads);
  SmartReference<Mesh> withTangents = generateImportTangents(mesh, tangentMethod);
  // Without texture coordinates the tangent step leaves the zeroed slots as they are, and a zero
  // tangent frame shades as no light at all: such axes become the slot's default axis.
  sanitizeTangentFrame(withTangents, false);
  object->setMesh(withTangents, tangentMethod);
  object->flags |= SOF_COLLAPSED;
  if (subdivision.enabled) object->applySubdivisionEnabled();
  return object;
}

}  // namespace orvo
