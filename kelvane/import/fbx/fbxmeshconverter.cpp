// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxmeshconverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "anim/affinematrix.h"
#include "core/log.h"
#include "import/fbx/fbxscene.h"
#include "import/sharedbufferdata.h"
#include "import/vertexhashtable.h"
#include "import/fbx/fbxmaterialconverter.h"
#include "import/polygontriangles.h"
#include "material/materialcreate.h"
#include "mesh/meshnormals.h"

namespace orvo {

namespace {

// One polygon corner: two corners become one render vertex when their keys are byte-equal.
struct VertexKey {
  // All 76 bytes take part in the weld, through the hash and the memcmp, so each field added here
  // also splits vertices. Corners that agree in position but differ in normal, UV or colour stay
  // separate, which keeps hard edges and UV seams.
  float position[3];
  // Part of the key so that corners of different control points never merge, even at the same
  // position. Each render vertex therefore has exactly one source control point, which the
  // srcVertexIndex table of deformed meshes relies on.
  uint32_t controlPoint;
  uint32_t normalSource;
  float normal[3];
  float unused[2];
  float uv[2][2];
  float colour[4];
  uint32_t uvSets;
};
// The key is hashed and compared as raw bytes, so padding would bring stray bytes into the
// comparison. The fields add up to 3+1+1+3+2+4+4+1 = 19 values, 76 bytes, which leaves no room for
// any.
static_assert(sizeof(VertexKey) == 76, "the weld key is 19 four-byte values");

// Not a number rather than zero, so that a missing normal can be told from a zero normal the file
// really holds. The same constant is written each time, so two corners with missing normals can
// still be byte-equal and weld.
constexpr float kUnreadNormal = std::numeric_limits<float>::quiet_NaN();

// Other covers a missing or unknown mapping text. LayerElement::entry reads it like PolygonVertex,
// by the running corner counter.
enum class Mapping : uint8_t { ControlPoint, PolygonVertex, Polygon, AllSame, Other };

// One layer element (normals, UVs, colours or materials) of the geometry.
struct LayerElement {
  // Both pointers refer to properties inside the FBX document, which must outlive the element. A
  // null direct means the layer lacks this kind of data, and callers test it before reading.
  const FBXProperty* direct = nullptr;
  const FBXProperty* index = nullptr;  // with IndexToDirect
  Mapping mapping = Mapping::Other;

  // The element's entry for a corner: by control point, by polygon, or by the polygon-vertex
  // counter; through the index array when there is one. -1 when it cannot be read.
  int64_t entry(uint32_t p_controlPoint, uint32_t p_polygon, uint32_t p_counter) const {
    // For the second corner of the third polygon in a mesh of quads, the counter is 2 * 4 + 1 = 9
    // and the polygon is 2: ByPolygonVertex gives 9, ByPolygon 2, and AllSame 0.
    int64_t at = mapping == Mapping::ControlPoint ? int64_t(p_controlPoint)
                 : mapping == Mapping::Polygon    ? int64_t(p_polygon)
                 : mapping == Mapping::AllSame    ? 0
                                                  : int64_t(p_counter);
    // With an index array the position found so far is only a place in that array, and the number
    // stored there is the real entry. A stored negative number passes through and makes value()
    // return its fallback.
    if (index) {
      if (at < 0 || size_t(at) >= index->arraySize()) return -1;
      at = index->arrayInt(size_t(at));
    }
    return at;
  }
  // Component p_component of entry p_entry of p_width values; p_fallback when unreadable.
  float value(int64_t p_entry, int p_width, int p_component, float p_fallback) const {
    if (!direct || p_entry < 0) return p_fallback;
    // Values lie packed, so entry 5 of a UV layer (width 2) has its second component at 5 * 2 + 1
    // = 11. The bound is checked per component, so an array that ends inside an entry yields the
    // components it has and the fallback for the rest.
    const uint64_t at = uint64_t(p_entry) * uint64_t(p_width) + uint64_t(p_component);
    if (at >= direct->arraySize()) return p_fallback;
    return float(direct->arrayDouble(size_t(at)));
  }
};

Mapping mappingOf(const std::string& p_text) {
  if (p_text == "ByControlPoint" || p_text == "ByVertice" || p_text == "ByVertex") return Mapping::ControlPoint;
  if (p_text == "ByPolygonVertex") return Mapping::PolygonVertex;
  if (p_text == "ByPolygon") return Mapping::Polygon;
  if (p_text == "AllSame") return Mapping::AllSame;
  return Mapping::Other;
}

// Layer l's element of one kind (its typed index is l).
LayerElement layerElement(const FBXDocument& p_doc, uint32_t p_geometry, const char* p_kind, const char* p_values,
                          const char* p_indices, int64_t p_layer) {
  // Starts out empty, with direct null, and is returned like that when the geometry has no element
  // of this kind and layer. The first match ends the search, so a second element with the same
  // index is ignored.
  LayerElement element;
  for (uint32_t child : p_doc.element(p_geometry).children) {
    const FBXElement& e = p_doc.element(child);
    if (e.name != p_kind) continue;
    const int64_t layer = e.properties.empty() ? 0 : e.properties[0].asInt();
    if (layer != p_layer) continue;
    const FBXProperty* mapping = p_doc.property(p_doc.child(child, "MappingInformationType"), 0);
    const FBXProperty* reference = p_doc.property(p_doc.child(child, "ReferenceInformationType"), 0);
    element.mapping = mapping ? mappingOf(mapping->text) : Mapping::Other;
    element.direct = p_doc.property(p_doc.child(child, p_values), 0);
    if (element.direct && !element.direct->isArray()) element.direct = nullptr;
    // Any reference type other than "Direct" asks for the index array. When that array is absent
    // or is not an array, index stays null and the values are read directly by the mapping.
    if (reference && reference->text != "Direct" && p_indices) {
      element.index = p_doc.property(p_doc.child(child, p_indices), 0);
      if (element.index && !element.index->isArray()) element.index = nullptr;
    }
    break;
  }
  return element;
}

struct Section {
  // A run of consecutive polygons with one material. The number is a position in the node's list
  // of connected materials, and it is checked against that list only when the mesh sections are
  // written.
  int64_t material = 0;
  // Starts and counts are in indices, not triangles or edges: two triangles have an indexCount of
  // 6, and the four edges of a quad have a wireCount of 8.
  uint32_t indexStart = 0, indexCount = 0, wireStart = 0, wireCount = 0;
};

float distance2(const float* p_a, const float* p_b) {
  const float x = p_a[0] - p_b[0], y = p_a[1] - p_b[1], z = p_a[2] - p_b[2];
  return x * x + y * y + z * z;
}

}  // namespace

// Works in one pass over the polygon corners: each corner becomes a weld key, equal keys share a
// vertex, and each polygon adds triangles, outline edges and possibly a group to the open section.
// Afterwards sections are sorted by material, the mesh buffers are filled, missing normals are
// computed, and r_data receives the deformer tables and materials. Null is returned for a node
// without mesh geometry or with too many corners; a geometry with no polygons yields a mesh
// without sections.
SmartReference<Mesh> FBXMeshConverter::loadAndIndexMeshData(SharedBufferData& r_data, const FBXScene& p_scene,
                                                            uint32_t p_node, double p_nodeGlobalScale,
                                                            bool p_importMaterials) {
  const FBXScene::Node& node = p_scene.nodes()[p_node];
  if (node.type != FBXScene::NodeType::Mesh || node.attribute == FBXScene::kNone) return nullptr;
  const FBXDocument& doc = p_scene.document();
  const uint32_t geometry = p_scene.object(node.attribute).element;
  const std::string& name = p_scene.object(node.object).name;

  const FBXProperty* points = doc.property(doc.child(geometry, "Vertices"), 0);
  const FBXProperty* corners = doc.property(doc.child(geometry, "PolygonVertexIndex"), 0);
  // Whole points only: 10 numbers give 3 control points and the last number is ignored. A missing
  // or non-array property counts as zero points or corners.
  const size_t controlPoints = points && points->isArray() ? points->arraySize() / 3 : 0;
  const size_t cornerCount = corners && corners->isArray() ? corners->arraySize() : 0;

  // Every corner may become a vertex and three triangle indices: counts past 32 bits are refused.
  if (cornerCount > 0x3FFFFFFFu) {
    logError("FBX mesh %s has too many polygon corners (%llu)", name.c_str(), (unsigned long long)cornerCount);
    return nullptr;
  }

  // Deformers: skins and blend shapes are the geometry's Deformer children.
  for (int i = 0; i < 4; ++i) r_data.flags[i] = 0;
  // flags[3] marks a skin, flags[1] a blend shape, and flags[2] a blend shape that has at least
  // one channel with a shape geometry. flags[1] and flags[3] decide near the end whether the
  // source tables are allocated.
  for (uint32_t child : p_scene.object(node.attribute).children) {
    const FBXScene::Object& deformer = p_scene.object(child);
    if (deformer.kind != "Deformer") continue;
    if (deformer.subclass == "Skin") r_data.flags[3] = 1;
    if (deformer.subclass == "BlendShape") {
      r_data.flags[1] = 1;
      for (uint32_t channel : deformer.children)
        for (uint32_t shape : p_scene.object(channel).children)
          if (p_scene.object(shape).kind == "Geometry") r_data.flags[2] = 1;
    }
  }

  // Layers: the largest typed index of any layer element, plus one.
  int64_t layers = 0;
  for (uint32_t child : doc.element(geometry).children) {
    const FBXElement& e = doc.element(child);
    // The index is capped at 64 so that a huge number in the file cannot size layerList; at most
    // 65 layers result. A negative index adds no layer.
    if (e.name.compare(0, 12, "LayerElement") == 0 && !e.properties.empty())
      layers = std::max<int64_t>(layers, std::min<int64_t>(e.properties[0].asInt(), 64) + 1);
  }
  struct Layer {
    LayerElement normals, uvs, colours, materials;
  };
  std::vector<Layer> layerList(static_cast<size_t>(layers));
  for (int64_t l = 0; l < layers; ++l) {
    Layer& layer = layerList[size_t(l)];
    layer.normals = layerElement(doc, geometry, "LayerElementNormal", "Normals", "NormalsIndex", l);
    layer.uvs = layerElement(doc, geometry, "LayerElementUV", "UV", "UVIndex", l);
    layer.colours = layerElement(doc, geometry, "LayerElementColor", "Colors", "ColorIndex", l);
    layer.materials = layerElement(doc, geometry, "LayerElementMaterial", "Materials", nullptr, l);
    // Material indices are the Materials array itself.
    layer.materials.index = nullptr;
  }

  // Polygons: a negative index closes its polygon (its control point is the bitwise complement).
  std::vector<VertexKey> keys;
  // Three indices per triangle and two per edge. Both lists are built in file order and are moved
  // into material order only when they are copied to the mesh.
  std::vector<uint32_t> triangles, wires;
  std::vector<PolyGroup> groups;
  std::vector<Section> sections;
  // The caps limit only the memory taken up front, since corner counts come from the file. Larger
  // meshes still work, because the vectors grow as needed.
  keys.reserve(std::min<size_t>(cornerCount, size_t(1) << 24));
  triangles.reserve(std::min<size_t>(cornerCount * 3, size_t(1) << 26));
  wires.reserve(std::min<size_t>(cornerCount * 2, size_t(1) << 26));
  VertexHashTable weld;
  Section open;
  // Declared outside the polygon loop, so a polygon whose material cannot be read keeps that of
  // the polygon before it. Without any ByPolygon material layer it stays 0 for the whole mesh.
  int64_t material = 0;
  // Counts corners over the whole mesh, not per polygon, and collapsed polygons advance it too.
  // ByPolygonVertex arrays would slip out of step with the corners if any were skipped.
  uint32_t counter = 0;
  // Counted in advance only for the text of the collapsed polygon message.
  uint32_t polygonCount = 0;
  for (size_t i = 0; i < cornerCount; ++i)
    if (corners->arrayInt(i) < 0 || i + 1 == cornerCount) ++polygonCount;
  uint64_t missingPoints = 0;
  float farthest[3] = {0, 0, 0};
  // Below any squared distance, so the first corner is taken even when it lies at the origin. It
  // stays negative when there are no corners, which the radius code turns into 0.
  float farthest2 = -1.0f;
  bool maxTwoSets = false;
  std::vector<uint32_t> polygon;
  polygon.reserve(16);
  std::vector<float> outline;
  std::vector<uint32_t> cut;
  // Lives outside the loop, so that all polygons of more than four corners draw on the same
  // budget.
  uint64_t polygonWork = kPolygonWorkBudget;
  uint64_t fannedConcave = 0;  // concave polygons the work budget left as fans
  uint32_t p = 0;
  size_t first = 0;
  while (first < cornerCount) {
    // The polygon ends at the first negative index or at the end of the array, so a final polygon
    // that is never closed is still read.
    size_t last = first;
    while (last + 1 < cornerCount && corners->arrayInt(last) >= 0) ++last;
    const uint32_t n = uint32_t(last - first + 1);
    polygon.clear();
    for (uint32_t k = 0; k < n; ++k) {
      int64_t raw = corners->arrayInt(first + k);
      // The indices 0, 1, -3 make one triangle of control points 0, 1 and 2, since ~(-3) is 2.
      // Plain negation would give 3, and could not mark control point 0 as a last corner.
      int64_t v = raw < 0 ? ~raw : raw;
      VertexKey key;
      // Clearing the key first gives fields that are not filled below, such as unused and absent
      // UV sets, the same bytes in each key; otherwise equal corners would fail to weld.
      std::memset(&key, 0, sizeof(key));
      key.colour[0] = key.colour[1] = key.colour[2] = key.colour[3] = 1.0f;
      key.controlPoint = key.normalSource = uint32_t(v);
      if (v >= 0 && uint64_t(v) < controlPoints) {
        for (int c = 0; c < 3; ++c) key.position[c] = float(points->arrayDouble(size_t(v) * 3 + c));
      } else {
        // The corner is kept at the origin rather than dropped, so the polygon keeps its corner
        // count and the layer counters stay aligned. The total is reported once after the loop.
        ++missingPoints;
      }
      const float d2 = key.position[0] * key.position[0] + key.position[1] * key.position[1] +
                       key.position[2] * key.position[2];
      if (d2 > farthest2) {
        farthest2 = d2;
        std::memcpy(farthest, key.position, sizeof(farthest));
      }
      bool colourRead = false;
      for (const Layer& layer : layerList) {
        // Read for each corner, though p is the same for the whole polygon, so the result cannot
        // change between its corners. When several layers hold materials by polygon, the last one
        // that reaches p decides.
        if (layer.materials.direct && layer.materials.mapping == Mapping::Polygon) {
          if (p < layer.materials.direct->arraySize()) material = layer.materials.direct->arrayInt(p);
        }
        if (layer.normals.direct) {
          int64_t e = layer.normals.entry(uint32_t(v), p, counter);
          // Normals are three values per entry (some writers add a fourth).
          const int width = 3;
          // A normal the layer does not hold (its array ends early, its index points past it)
          // is marked not a number here and made from the corner's faces below.
          for (int c = 0; c < 3; ++c) key.normal[c] = layer.normals.value(e, width, c, kUnreadNormal);
          r_data.hasNormals = true;
        }
        // The first two layers that have UVs fill sets 0 and 1 in layer order; further ones are
        // ignored. A layer without UVs leaves no gap, so UVs in layers 0 and 2 become sets 0 and
        // 1.
        if (layer.uvs.direct && key.uvSets < 2) {
          int64_t e = layer.uvs.entry(uint32_t(v), p, counter);
          for (int c = 0; c < 2; ++c) key.uv[key.uvSets][c] = layer.uvs.value(e, 2, c, 0.0f);
          ++key.uvSets;
          if (key.uvSets == 2) maxTwoSets = true;
        }
        // Only the first layer with colours is used. Components it does not hold become 1, so a
        // missing colour is opaque white.
        if (layer.colours.direct && !colourRead) {
          int64_t e = layer.colours.entry(uint32_t(v), p, counter);
          for (int c = 0; c < 4; ++c) key.colour[c] = layer.colours.value(e, 4, c, 1.0f);
          colourRead = true;
          r_data.hasColours = true;
        }
      }
      const uint64_t hash = fnv1Hash64(&key, sizeof(key));
      int64_t found = weld.find(hash);
      uint32_t vertex;
      // The hash only proposes a candidate and the byte comparison decides. Two different keys
      // with the same hash therefore give two vertices, never a wrong merge.
      if (found >= 0 && std::memcmp(&keys[size_t(found)], &key, sizeof(key)) == 0) {
        vertex = uint32_t(found);
      } else {
        vertex = uint32_t(keys.size());
        keys.push_back(key);
        weld.insert(hash, vertex);
      }
      polygon.push_back(vertex);
      ++counter;
    }

    // Must run after the corners have set the material and before this polygon adds indices, so
    // that its triangles fall into the new section. A run without triangles is dropped; it has no
    // edges either, as both come only from polygons of three or more corners.
    if (material != open.material) {
      open.indexCount = uint32_t(triangles.size()) - open.indexStart;
      open.wireCount = uint32_t(wires.size()) - open.wireStart;
      if (open.indexCount != 0) sections.push_back(open);
      open = Section();
      open.material = material;
      open.indexStart = uint32_t(triangles.size());
      open.wireStart = uint32_t(wires.size());
    }

    const uint32_t* c = polygon.data();
    if (n == 3) {
      triangles.insert(triangles.end(), {c[0], c[1], c[2]});
    } else if (n == 4) {
      // Groups record which triangles came from one polygon, as a first index and a triangle
      // count. Single triangles get none.
      groups.push_back({uint32_t(triangles.size()), 2});
      // The shorter diagonal, unless it lies outside a concave quad and the other does not.
      float corners[12];
      // This local array hides the corner property of the same name until the end of the quad
      // branch.
      for (uint32_t k = 0; k < 4; ++k) std::memcpy(corners + 3 * k, keys[c[k]].position, 12);
      bool across02 =
          distance2(keys[c[0]].position, keys[c[2]].position) < distance2(keys[c[1]].position, keys[c[3]].position);
      // A fan from corner 0 cuts along diagonal 0-2 and one from corner 1 along 1-3. The cut
      // changes only when the other fan covers the quad. On a tie in length, as in a square,
      // across02 is false and 1-3 is used.
      if (!fanCoversPolygon(corners, 4, across02 ? 0 : 1) && fanCoversPolygon(corners, 4, across02 ? 1 : 0))
        across02 = !across02;
      if (across02)
        triangles.insert(triangles.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
      else
        triangles.insert(triangles.end(), {c[0], c[1], c[3], c[1], c[2], c[3]});
    } else if (n > 4) {
      groups.push_back({uint32_t(triangles.size()), n - 2});
      // The fan from the first corner, or for a concave polygon that it does not cover,
      // triangles that keep to the outline.
      outline.resize(3 * size_t(n));
      for (uint32_t k = 0; k < n; ++k) std::memcpy(outline.data() + 3 * k, keys[c[k]].position, 12);
      // An outline of n corners takes n - 2 triangles, so a pentagon needs 9 indices. The values
      // in cut are positions within the polygon and are mapped to mesh vertices through c.
      cut.resize(3 * size_t(n - 2));
      const PolygonCover cover = concavePolygonTriangles(outline.data(), n, cut.data(), polygonWork);
      if (cover == PolygonCover::Covered) {
        for (uint32_t k : cut) triangles.push_back(c[k]);
      } else {
        // Only a polygon stopped by the budget is counted for the warning; other results that are
        // not Covered use the fan silently. A pentagon's fan is 0-1-2, 0-2-3, 0-3-4.
        fannedConcave += cover == PolygonCover::OverBudget ? 1 : 0;
        for (uint32_t k = 1; k + 1 < n; ++k) triangles.insert(triangles.end(), {c[0], c[k], c[k + 1]});
      }
    } else {
      // One or two corners make no triangle and no edge.
      logInfo("FBXMeshConverter::loadAndIndexMeshData Warning: Collapsed poly %i (of %i) has %u verts", int(p),
              int(polygonCount), n);
    }
    // Edges follow the outline and wrap from the last corner to the first, so the diagonals of the
    // triangulation do not show in the wireframe. An edge shared by two polygons is stored twice.
    if (n >= 3)
      for (uint32_t k = 0; k < n; ++k) wires.insert(wires.end(), {c[k], c[(k + 1) % n]});
    // Advances for collapsed polygons too, because ByPolygon layers hold an entry for each polygon
    // in the file.
    ++p;
    first = last + 1;
  }
  if (missingPoints > 0)
    logWarning("FBX mesh %s: %u corners name control points that do not exist", name.c_str(),
               unsigned(std::min<uint64_t>(missingPoints, 0xFFFFFFFFu)));
  if (fannedConcave > 0)
    logWarning("FBX mesh %s: %u concave polygons were too large to cover as drawn; their triangles fan out from their "
               "first corner",
               name.c_str(), unsigned(std::min<uint64_t>(fannedConcave, 0xFFFFFFFFu)));

  // Radii from the farthest corner.
  const double s = p_nodeGlobalScale;
  const double length = std::sqrt(double(farthest2 > 0.0f ? farthest2 : 0.0f));
  r_data.radius[0] = float(s * length);
  {
    double rotation[3] = {0, 0, 0}, scaling[3] = {1, 1, 1};
    p_scene.vector3(node.object, "GeometricRotation", rotation);
    p_scene.vector3(node.object, "GeometricScaling", scaling);
    const AffineMatrixD r = AffineMatrixD::rotation(rotation);
    // The corner as the geometric transform places it: scaled, then rotated.
    double point[3] = {farthest[0], farthest[1], farthest[2]}, q[3];
    for (int i = 0; i < 3; ++i) point[i] *= scaling[i];
    r.multT(point, q);
    r_data.radius[1] = float(s * std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
  }

  // Closes the last run, which no change of material has closed.
  open.indexCount = uint32_t(triangles.size()) - open.indexStart;
  open.wireCount = uint32_t(wires.size()) - open.wireStart;
  if (open.indexCount != 0) sections.push_back(open);

  // Sections in material order; runs of one material join.
  MeshDesc desc;
  desc.numIndices = uint32_t(triangles.size());
  desc.numVertices = uint32_t(keys.size());
  desc.numWireframeIndices = uint32_t(wires.size());
  SmartReference<Mesh> mesh(new Mesh(desc));
  // The stable sort keeps runs of the same material in file order and makes them neighbours, which
  // the joining below depends on.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Section& p_a, const Section& p_b) { return p_a.material < p_b.material; });
  if (sections.size() < 2) {
    std::copy(triangles.begin(), triangles.end(), mesh->indices());
    std::copy(wires.begin(), wires.end(), mesh->wireframeIndices());
  } else {
    uint32_t at = 0, wireAt = 0;
    std::vector<PolyGroup> moved;
    for (Section& section : sections) {
      std::copy(triangles.begin() + section.indexStart, triangles.begin() + section.indexStart + section.indexCount,
                mesh->indices() + at);
      std::copy(wires.begin() + section.wireStart, wires.begin() + section.wireStart + section.wireCount,
                mesh->wireframeIndices() + wireAt);
      // Group starts refer to the file-order list and must move with their section. This has to
      // come before section.indexStart is overwritten. With material 1 at indices 0-5 and material
      // 0 at 6-11, material 0 is copied first, and a group at 0 moves to 0 - 0 + 6 = 6.
      for (const PolyGroup& group : groups) {
        if (group.indexStart >= section.indexStart && group.indexStart < section.indexStart + section.indexCount)
          moved.push_back({group.indexStart - section.indexStart + at, group.triangleCount});
      }
      section.indexStart = at;
      section.wireStart = wireAt;
      at += section.indexCount;
      wireAt += section.wireCount;
    }
    groups = std::move(moved);
    std::vector<Section> joined;
    for (const Section& section : sections) {
      // After the copy, neighbouring sections are contiguous in both index buffers, so adding the
      // counts is enough to join them.
      if (!joined.empty() && joined.back().material == section.material) {
        joined.back().indexCount += section.indexCount;
        joined.back().wireCount += section.wireCount;
      } else {
        joined.push_back(section);
      }
    }
    sections = std::move(joined);
  }

  // The pointers are kept across the later setVertexAttribute calls and written in the loop below,
  // so adding an attribute must not move those already set.
  float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  float* normals = mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
  float* uv0 = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2);
  // Created only when some corner has two UV sets; the null pointer skips the copy in the loop.
  float* uv1 = maxTwoSets ? mesh->setVertexAttribute(MESH_ATTR_TEXCOORD1, 2) : nullptr;
  float* colours = r_data.hasColours ? mesh->setVertexAttribute(MESH_ATTR_COLOR, 4) : nullptr;
  for (size_t v = 0; v < keys.size(); ++v) {
    const VertexKey& key = keys[v];
    std::memcpy(positions + 3 * v, key.position, 12);
    std::memcpy(normals + 3 * v, key.normal, 12);
    std::memcpy(uv0 + 2 * v, key.uv[0], 8);
    if (uv1) std::memcpy(uv1 + 2 * v, key.uv[1], 8);
    if (colours) std::memcpy(colours + 4 * v, key.colour, 16);
  }
  // Normals are computed from the mesh itself, so indices and positions must already have been
  // written at this point.
  if (!r_data.hasNormals) {
    computeVertexNormals(mesh);
  } else {
    // Vertices whose normal the file does not hold (or holds as no number) take the normals of
    // their own faces; the others keep the file's.
    std::vector<uint32_t> unread;
    for (uint32_t v = 0; v < uint32_t(keys.size()); ++v)
      if (!std::isfinite(normals[3 * v]) || !std::isfinite(normals[3 * v + 1]) || !std::isfinite(normals[3 * v + 2]))
        unread.push_back(v);
    if (!unread.empty()) {
      // computeVertexNormals writes normals for the whole mesh, so the file's values are saved
      // first. Only the unread entries of the copy are replaced, and the copy is then written back
      // over the computed result.
      std::vector<float> given(normals, normals + 3 * keys.size());
      computeVertexNormals(mesh);
      // Fetched again after the call instead of relying on the earlier pointer.
      normals = mesh->attribute(MESH_ATTR_NORMAL);
      for (uint32_t v : unread) std::memcpy(&given[3 * size_t(v)], normals + 3 * size_t(v), 12);
      std::memcpy(normals, given.data(), given.size() * 4);
      logWarning("FBX mesh %s: %u vertices have no normal in the file; they take the normals of their faces",
                 name.c_str(), unsigned(unread.size()));
    }
  }

  // Deformed meshes remember the control point of each render vertex.
  if (r_data.flags[1] || r_data.flags[3]) {
    const uint32_t sourceCount = uint32_t(std::min<size_t>(controlPoints, 0xFFFFFFFFu));
    r_data.allocate(desc.numVertices, sourceCount, true, r_data.hasNormals, true, r_data.hasNormals);
    // Taken after missing normals have been filled in, so the copy matches what the mesh holds.
    if (r_data.hasNormals) std::memcpy(r_data.normalsCopy.get(), normals, size_t(desc.numVertices) * 12);
    // One position per control point, including those no polygon uses, in the file's order, so
    // that srcVertexIndex can address them directly.
    for (uint32_t i = 0; i < sourceCount; ++i)
      for (int c = 0; c < 3; ++c) r_data.sourcePositions[3 * i + c] = float(points->arrayDouble(size_t(i) * 3 + c));
    bool badSource = false;
    for (uint32_t v = 0; v < desc.numVertices; ++v) {
      uint32_t source = keys[v].controlPoint;
      // A corner that named a missing control point is tied to control point 0, so that its table
      // entry does not point past the source positions. Its own render position stays at the
      // origin.
      if (source >= sourceCount) {
        badSource = true;
        source = 0;
      }
      r_data.srcVertexIndex[v] = source;
      if (r_data.hasNormals) r_data.srcNormalsIndex[v] = source;
    }
    if (badSource) logWarning("FBXMeshConverter::loadAndIndexMeshData Invalid src index?");
  }

  // Materials: the node's material connections in order.
  std::vector<uint32_t> materials;
  // The order matters: section material 1 means the second Material child of the node, with
  // children of other kinds not counted.
  for (uint32_t child : p_scene.object(node.object).children)
    if (p_scene.object(child).kind == "Material") materials.push_back(child);
  r_data.sections.clear();
  for (const Section& section : sections) {
    MeshSection out;
    // Negative numbers and numbers past the node's connected materials take the name "Default" and
    // never reach convertFBXMaterial.
    const bool known = section.material >= 0 && size_t(section.material) < materials.size();
    if (!known) {
      out.name = "Default";
    } else {
      const std::string& materialName = p_scene.object(materials[size_t(section.material)]).name;
      out.name = materialName.empty() ? "Default" : materialName;
    }
    // The file's own material when materials are imported (a material of the name that is
    // already cached is kept); otherwise, or when its text is refused, one of the name made
    // from the template.
    if (known && p_importMaterials) out.material = convertFBXMaterial(p_scene, materials[size_t(section.material)]);
    if (!out.material) out.material = createMaterial(out.name.c_str(), nullptr, true);
    out.indexStart = section.indexStart;
    out.indexCount = section.indexCount;
    out.wireframeStart = section.wireStart;
    out.wireframeCount = section.wireCount;
    r_data.sections.push_back(out);
  }
  // The groups already hold their final index positions here, whether or not the sections were
  // reordered.
  mesh->polyGroups.insert(mesh->polyGroups.end(), groups.begin(), groups.end());
  return mesh;
}

}  // namespace orvo
