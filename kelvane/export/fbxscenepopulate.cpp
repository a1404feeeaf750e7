// populateFbxScene and the export map's FBX node steps: units and axes, one node per exported
// map node carrying its local transform, then mesh and light attributes.
#include "export/fbxscenepopulate.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/matrix.h"
#include "core/vector.h"
#include "export/nodematrix.h"
#include "export/sceneexportmap.h"
#include "layers/layerproject.h"
#include "render/light.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

constexpr double kCentimetresPerUnit[8] = {0.1, 1.0, 100.0, 100000.0, 2.54, 30.48, 91.44, 160934.4};
constexpr double kMetresPerUnit[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};

const char* objectName(const SceneObject* p_object) { return p_object ? p_object->name.c_str() : ""; }

// The "Lcl" properties of a local matrix; returns the matrix they stand for (the translation,
// the turn read from the axes and the column lengths as scales).
matrix writeNodeTransform(FbxExportNode& r_node, const matrix& p_t) {
  const matrix& t = p_t;
  r_node.hasTransform = true;
  r_node.translation[0] = t[12], r_node.translation[1] = t[13], r_node.translation[2] = t[14];
  // A mirrored matrix (negative determinant) is a turn times a scale with one negative factor:
  // the X scale takes the sign, so that the turn read from the axes is a proper rotation and the
  // node keeps its handedness.
  const double det = double(t[0]) * (double(t[5]) * t[10] - double(t[6]) * t[9]) -
                     double(t[4]) * (double(t[1]) * t[10] - double(t[2]) * t[9]) +
                     double(t[8]) * (double(t[1]) * t[6] - double(t[2]) * t[5]);
  const bool mirrored = det < 0.0;
  matrix r = t;
  if (mirrored)
    for (int i = 0; i < 3; ++i) r[i] = -r[i];
  // An axis that a zero scale collapsed is rebuilt from the two others, so that the turn read
  // below keeps their directions (a camera or light keyed to a zero scale still looks and shines
  // where it did).
  orthonormalizeFrame(r);
  const double pi = 3.14159265358979323846;
  double x = 0, y = 0, z = 0;
  if (std::fabs(r[2]) < 1.0f) {
    const double a = std::asin(double(r[2]));
    x = std::atan2(double(r[6]), double(r[10]));
    z = std::atan2(double(r[1]), double(r[0]));
    y = -a;
    if (x >= pi && z >= pi) {
      x -= pi;
      y = pi + a;
      z -= pi;
    }
  } else if (r[2] <= -1.0f) {
    y = pi / 2;
    x = std::atan2(double(r[4]), double(r[8]));
  } else {
    y = -pi / 2;
    x = std::atan2(double(-r[4]), double(-r[8]));
  }
  double angles[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    if (angles[k] < 0) angles[k] += 2 * pi;
    r_node.rotation[k] = double(float(angles[k]) * 57.295776f);
    // An angle a hair below 0 comes back from the turn added above as a whole turn in single
    // precision: that is 0 again, so the range stays 0 up to (not including) 360.
    if (r_node.rotation[k] >= 360.0) r_node.rotation[k] = 0.0;
    if (r_node.rotation[k] == 0.0) r_node.rotation[k] = 0.0;  // no -0
  }
  for (int c = 0; c < 3; ++c)
    r_node.scaling[c] = double(std::sqrt(t[4 * c] * t[4 * c] + t[4 * c + 1] * t[4 * c + 1] + t[4 * c + 2] * t[4 * c + 2]));
  if (mirrored) r_node.scaling[0] = -r_node.scaling[0];
  matrix placed = matrix::identity();
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) placed[4 * c + k] = float(double(r[4 * c + k]) * r_node.scaling[c]);
  placed[12] = t[12], placed[13] = t[13], placed[14] = t[14];
  return placed;
}

}  // namespace

double fbxSystemUnit(int32_t p_unitIndex) {
  return p_unitIndex >= 0 && p_unitIndex < 8 ? kCentimetresPerUnit[p_unitIndex] : kCentimetresPerUnit[2];
}

double unitToMetres(int32_t p_unitIndex) {
  return p_unitIndex >= 0 && p_unitIndex < 8 ? kMetresPerUnit[p_unitIndex] : kMetresPerUnit[2];
}

bool SceneExportMap::orientLightNodes() {
  for (size_t j = 1; j < nodes.size(); ++j) {
    SceneObject* object = nodes[j].object;
    if (!object || object->getTypeCode() != fourCC("LITO") || !object->getParent()) continue;
    matrix parent = object->getParent()->getWorldTransform();
    matrix inverse = parent;
    invertMatrix(inverse);
    matrix local = multiplyMatrix(inverse, object->getWorldTransform());
    const float kept[3] = {local[12], local[13], local[14]};
    local[12] = local[13] = local[14] = 0.0f;
    matrix turn = matrix::identity();
    rotateMatrix(turn, 90.0f, Vector3{1.0f, 0.0f, 0.0f});
    matrix turned = multiplyMatrix(local, turn);
    turned[12] = kept[0], turned[13] = kept[1], turned[14] = kept[2];
    nodes[j].worldMatrix = multiplyMatrix(parent, turned);
  }
  return true;
}

bool SceneExportMap::createFBXNodes(FbxExportScene& r_scene) {
  fbxNodes.assign(nodes.size(), -1);
  if (nodes.empty() || !nodes[0].object) {
    logWarning("SceneExportMap::createFBXNodes - error creating first node 0");
    return false;
  }
  fbxNodes[0] = r_scene.createNode(nodes[0].object->name, -1);
  const uint32_t count = uint32_t(nodes.size());
  // Per map node: the world frame its FBX node stands for, and whether that differs from the
  // node's own world matrix (then its children's local matrices are taken against it).
  std::vector<matrix> space(count, matrix::identity());
  std::vector<uint8_t> moved(count, 0);
  if (nodes[0].exported) space[0] = nodes[0].worldMatrix;
  uint32_t errors = 0;
  for (uint32_t j = 1; j < count; ++j) {
    if (!nodes[j].exported) continue;
    uint32_t p = nodes[j].parentIndex;
    if (p < count) {
      uint32_t steps = 0;
      while (!nodes[p].exported) {
        const uint32_t next = nodes[p].parentIndex;
        if (next == p || next >= count || ++steps > count) {
          p = 0;
          break;
        }
        p = next;
      }
    } else {
      p = 0;
    }
    if (fbxNodes[p] < 0) {
      const uint32_t direct = nodes[j].parentIndex < count ? nodes[j].parentIndex : 0;
      const SceneObject* named = nodes[p].object ? nodes[p].object : nodes[direct].object;
      logWarning("SceneExportMap::createNodes - orphan child node %s(%u of %u) from %s", objectName(nodes[j].object), j,
                 count, objectName(named));
      ++errors;
      continue;
    }
    const int32_t created = r_scene.createNode(objectName(nodes[j].object), fbxNodes[p]);
    fbxNodes[j] = created;
    FbxExportNode& node = r_scene.nodes[size_t(created)];
    // The local matrix against the frame the parent's FBX node really stands for.
    matrix local = getLocalTransform(j);
    if (moved[p]) {
      matrix inverse = space[p];
      invertMatrix(inverse);
      local = multiplyMatrix(inverse, nodes[j].worldMatrix);
    }
    if (isTRSMatrix(local.m)) {
      writeNodeTransform(node, local);
      space[j] = nodes[j].worldMatrix;
      continue;
    }
    // A shear (a turned child of a non-uniformly scaled group that is not exported) or a zero
    // scale: a mesh takes the linear part into its vertices and its node only the translation;
    // any other node keeps the nearest turn and scales. Children are placed against what the
    // node then stands for.
    moved[j] = 1;
    SceneObject* object = nodes[j].object;
    const bool mesh = object && object->getTypeCode() == fourCC("MSHO") && static_cast<MeshSceneObject*>(object)->getMesh();
    bool finite = true;
    for (int i = 0; i < 16; ++i) finite = finite && std::isfinite(local[i]);
    if (mesh && finite) {
      matrix translation = matrix::identity();
      translation[12] = local[12], translation[13] = local[13], translation[14] = local[14];
      writeNodeTransform(node, translation);
      node.bakeLinear = true;
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) node.linear[3 * c + k] = double(local[4 * c + k]);
      space[j] = multiplyMatrix(space[p], translation);
    } else {
      space[j] = multiplyMatrix(space[p], writeNodeTransform(node, local));
    }
  }
  return errors == 0;
}

void SceneExportMap::setFBXNodeTransform(FbxExportNode& r_node, uint32_t p_nodeIndex) const {
  writeNodeTransform(r_node, getLocalTransform(p_nodeIndex));
}

int32_t SceneExportMap::requestObjectNode(uint32_t p_exportIndex) const {
  if (p_exportIndex >= exportIndices.size()) {
    logWarning("SceneExportMap::requestObjectNode - export index %u exceeds total %u", p_exportIndex,
               uint32_t(exportIndices.size()));
    return -1;
  }
  const uint32_t k = exportIndices[p_exportIndex];
  if (k >= fbxNodes.size()) {
    logWarning("SceneExportMap::requestObjectNode - index %u exceeds total %u", k, uint32_t(fbxNodes.size()));
    return -1;
  }
  return fbxNodes[k];
}

void createLightNode(FbxExportScene& r_scene, int32_t p_node, LightSceneObject& p_light) {
  const Light* source = p_light.getLight();
  if (!source || p_node < 0) return;
  FbxExportLight light;
  float color[3] = {source->color[0], source->color[1], source->color[2]};
  if (source->useTemperature) {
    float tint[3];
    kelvinToRgb(source->temperature, tint);
    for (int c = 0; c < 3; ++c) color[c] *= tint[c];
  }
  for (int c = 0; c < 3; ++c) light.color[c] = double(color[c]);
  float factor = 50.0f;
  switch (source->type) {
    case LIGHT_DIRECTIONAL: light.type = FBX_LIGHT_DIRECTIONAL, factor = 100.0f; break;
    case LIGHT_SPOT: light.type = FBX_LIGHT_SPOT, factor = 106.666664f; break;
    case LIGHT_OMNI: light.type = FBX_LIGHT_POINT, factor = 94.117645f; break;
    default: break;
  }
  light.intensity = double(source->brightness * factor);
  if (source->type != LIGHT_DIRECTIONAL) light.hasAttenuation = true;
  if (source->type == LIGHT_SPOT) {
    light.hasCone = true;
    light.outerAngle = double(source->spotAngle);
    light.innerAngle = double((1.0f - 1.0f / std::pow(2.0f, source->spotSharpness - 1.0f)) * source->spotAngle);
  }
  light.castShadows = source->castShadows;
  r_scene.lights.push_back(light);
  FbxExportNode& node = r_scene.nodes[size_t(p_node)];
  node.attribute = FBX_ATTRIBUTE_LIGHT;
  node.light = int32_t(r_scene.lights.size() - 1);
}

void populateFbxScene(FbxExportScene& r_scene, const ModelExportOptions& p_options) {
  r_scene.unitScaleFactor = fbxSystemUnit(p_options.sceneUnit);
  r_scene.originalUnitScaleFactor = fbxSystemUnit(p_options.importUnit);
  if (p_options.scene) {
    const Timeline& timeline = p_options.scene->timeline;
    const float fps = timeline.usableFps();
    r_scene.frameRate = double(fps);
    r_scene.timeSpanStart = double(timeline.selectedStart) / double(fps);
    r_scene.timeSpanStop = double(uint64_t(timeline.selectedEnd) + 1) / double(fps);
  }
  // The materials' painted maps come from the texture projects: updates the projects filed and
  // the next frame would run (a scene just opened, a layer just changed) run first.
  if (p_options.materials) processLayerProjectUpdates();
  SceneExportMap map;
  uint8_t* flags = map.options.bytes();
  for (int i = 3; i <= 8; ++i) flags[i] = 1;
  map.options.models = p_options.models;
  map.options.lights = p_options.lights;
  map.options.cameras = p_options.cameras;
  map.options.embedassets = 0;
  map.options.selectedOnly = p_options.selectedOnly;
  map.options.includeHidden = p_options.includeHidden;
  map.options.triangulate = p_options.triangulate;
  map.options.applySubdivision = p_options.subdivisions;
  map.options.applyDisplacement = p_options.displacement;
  map.options.weldVertices = p_options.weldVertices;
  if (map.init(p_options.root)) {
    map.orientLightNodes();
    if (!map.createFBXNodes(r_scene)) {
      logWarning("SceneExportMap::init !createNodes with root object %s", objectName(p_options.root.get()));
      logWarning("populateFbxScene - !sceneExportMap.init");
      return;
    }
  }
  const uint32_t n = uint32_t(map.exportIndices.size());
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t node = map.requestObjectNode(i);
    SceneObject* object = map.requestSceneObject(i);
    if (node < 0 || !object) {
      logWarning("populateFbxScene - sceneExportMap fails on object %u of %u", i, n);
    } else if (object->getTypeCode() == fourCC("MSHO")) {
      auto* mesh = static_cast<MeshSceneObject*>(object);
      if (mesh->getMesh()) createMeshNode(r_scene, node, *mesh, p_options);
    } else if (object->getTypeCode() == fourCC("LITO")) {
      createLightNode(r_scene, node, *static_cast<LightSceneObject*>(object));
    }
    if (p_options.progress) p_options.progress(p_options.progressContext, float(i) / float(n));
  }
}

}  // namespace orvo
