// GLTFScene: the scene walk (convertScene), cameras and lights, and the shared helpers of the
// binary buffer. Meshes are in gltfscenemesh.cpp, materials in gltfscenematerial.cpp, images
// in gltfsceneimages.cpp and the document in gltfscenedocument.cpp.
#include "export/gltfscene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/matrix.h"
#include "export/nodematrix.h"
#include "export/sceneexportmap.h"
#include "layers/layerproject.h"
#include "render/light.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

int32_t clampedQuality(int32_t p_quality) { return std::clamp(p_quality, 0, 3); }

}  // namespace

uint32_t gltfTextureLimit(int32_t p_quality) {
  static const uint32_t kLimits[4] = {512, 1024, 2048, 16384};
  return kLimits[clampedQuality(p_quality)];
}

float gltfJPEGQuality(int32_t p_quality) {
  static const float kQualities[4] = {0.7f, 0.85f, 0.95f, 1.0f};
  return kQualities[clampedQuality(p_quality)];
}

GLTFScene::GLTFScene() : json(4096, 16384), bin(4194304, 8388608) {}

void GLTFScene::writeFloats(const float* p_values, size_t p_count) {
  // Copies in blocks so that a large array is written in a few calls.
  constexpr size_t kBlock = 4096;
  float block[kBlock];
  for (size_t start = 0; start < p_count; start += kBlock) {
    const size_t count = std::min(kBlock, p_count - start);
    bool clean = true;
    for (size_t i = 0; i < count; ++i) clean = clean && std::isfinite(p_values[start + i]);
    if (clean) {
      bin.write(p_values + start, int64_t(count * sizeof(float)));
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      const float v = p_values[start + i];
      if (std::isfinite(v)) {
        block[i] = v;
      } else {
        block[i] = 0.0f;
        ++m_nonFinite;
      }
    }
    bin.write(block, int64_t(count * sizeof(float)));
  }
}

int32_t GLTFScene::addAccessor(uint64_t p_byteOffset, uint32_t p_componentType, uint32_t p_components, uint32_t p_count,
                               bool p_normalized) {
  const uint64_t end = uint64_t(bin.size());
  if (end > 0xFFFFFFFFull) m_binOverflow = true;
  GLTFBufferView view;
  view.byteOffset = uint32_t(p_byteOffset);
  view.byteLength = uint32_t(end - p_byteOffset);
  bufferViews.push_back(view);
  GLTFAccessor accessor;
  accessor.bufferView = uint32_t(bufferViews.size() - 1);
  accessor.componentType = p_componentType;
  accessor.componentCount = p_components;
  accessor.count = p_count;
  accessor.normalized = p_normalized;
  accessors.push_back(accessor);
  return int32_t(accessors.size() - 1);
}

void GLTFScene::convertScene(const GLTFExportSettings& p_settings) {
  settings = p_settings;
  settings.textureQuality = clampedQuality(settings.textureQuality);
  const ExportTargetSettings& flags = settings.format;
  Scene* scene = settings.scene;
  if (!scene || !scene->root) {
    logWarning("GLTFScene::convertScene - no scene");
    return;
  }
  // The materials' painted maps come from the texture projects: updates the projects filed and
  // the next frame would run (a scene just opened, a layer just changed) run first, so that the
  // file holds what the scene shows.
  processLayerProjectUpdates();

  SceneExportMap map;
  ExportMapOptions& options = map.options;
  options.models = flags.models;
  options.lights = flags.lights;
  options.cameras = flags.cameras;
  options.selectedOnly = flags.selectedOnly;
  options.skies = 1;
  options.materials = 1;
  options.uvmaps = 1;
  options.reserved5 = options.reserved6 = options.reserved8 = 1;
  options.embedassets = 0;
  options.includeHidden = 0;
  options.triangulate = flags.triangulate;
  options.applySubdivision = flags.subdivisions;
  options.applyDisplacement = flags.displacement;
  options.weldVertices = 0;

  ExportMeshOptions meshOptions;
  meshOptions.keepPolygons = flags.triangulate ? 0 : 1;
  meshOptions.applySubdivision = flags.subdivisions;
  meshOptions.applyDisplacement = flags.displacement;
  meshOptions.texcoords0 = flags.uvs;
  meshOptions.texcoords1 = flags.uvs;
  meshOptions.vertexColors = flags.vertexColors;
  meshOptions.weld = 0;

  if (!map.init(scene->root)) {
    logWarning("GLTFScene::convertScene - the scene export map cannot be built");
    return;
  }
  const uint32_t count = uint32_t(map.exportIndices.size());
  for (uint32_t i = 0; i < count; ++i) {
    SceneObject* object = map.requestSceneObject(i);
    if (!object) {
      logWarning("GLTFScene::convertScene - sceneExportMap fails on object %i of %i", int(i), int(count));
      continue;
    }
    const uint32_t type = object->getTypeCode();
    if (type == fourCC("MSHO")) processMesh(object, meshOptions);
    else if (type == fourCC("LITO")) processLight(object);
    else if (type == fourCC("CAMO")) processCamera(object);
  }
}

namespace {

// Makes a node matrix that no glTF node can hold (a shear, a collapsed axis) into the frame the
// renderer views and lights with: the axes made orthonormal, y first, then x, then z, an axis
// that collapsed rebuilt from the ones left, or the translation alone when nothing is usable.
void holdableFrame(matrix& r_m) {
  if (isTRSMatrix(r_m.m)) return;
  const matrix source = r_m;
  orthonormalizeFrame(r_m);
  if (isTRSMatrix(r_m.m)) return;
  r_m = matrix::identity();
  for (int i = 12; i < 15; ++i) r_m.m[i] = std::isfinite(source.m[i]) ? source.m[i] : 0.0f;
}

}  // namespace

int32_t GLTFScene::processCamera(SceneObject* p_camera) {
  if (!p_camera || p_camera->getTypeCode() != fourCC("CAMO")) return -1;
  CameraView view = static_cast<CameraSceneObject*>(p_camera)->view;
  view.holdProjectionRange();
  GLTFCamera camera;
  const float aspect = view.aspect > 0.0f ? view.aspect : float(view.width) / float(std::max(view.height, 1u));
  if (view.projection == PROJECTION_ORTHOGRAPHIC) {
    // glTF's magnifications are half the width and half the height of the view; ours is the
    // whole height, and the width follows from the aspect.
    camera.type = 1;
    camera.ymag = view.orthoHeight * 0.5f;
    camera.xmag = camera.ymag * (aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f);
  } else {
    camera.type = 0;
    camera.aspectRatio = aspect;
    camera.yfov = view.fieldOfView * float(M_PI / 180.0);
  }
  camera.zfar = view.farPlane;
  camera.znear = view.nearPlane;
  // Values glTF readers refuse (a zero magnification, a field of view outside (0, pi), a
  // near plane not in front of the camera, an orthographic far plane not beyond it) take the
  // nearest ones they accept.
  // An infinite near plane is as unusable as one behind the camera; an infinite far plane is
  // the infinite projection of a perspective view and the farthest plane of an orthographic one.
  if (!(camera.znear > 0.0f) || !std::isfinite(camera.znear)) camera.znear = camera.type == 1 ? 0.0f : 1e-4f;
  if (camera.type == 1) {
    if (!(std::fabs(camera.xmag) > 0.0f) || !(std::fabs(camera.ymag) > 0.0f)) camera.xmag = camera.ymag = 1.0f;
    if (std::isinf(camera.zfar) && camera.zfar > 0.0f) camera.zfar = std::numeric_limits<float>::max();
    if (!(camera.zfar > camera.znear)) camera.zfar = camera.znear + 1.0f;
  } else {
    if (!std::isfinite(camera.zfar)) camera.zfar = 0.0f;
    if (!(camera.yfov > 0.0f)) camera.yfov = 1e-4f;
    if (!(camera.yfov < float(M_PI))) camera.yfov = float(M_PI) - 1e-4f;
    if (!(camera.aspectRatio > 0.0f) || !std::isfinite(camera.aspectRatio)) camera.aspectRatio = 1.0f;
  }
  cameras.push_back(camera);
  const int32_t index = int32_t(cameras.size() - 1);

  // The inner node holds the camera and no matrix of its own: the outer node's matrix already
  // places it, and glTF cameras look down their node's -Z as ours do.
  GLTFNode inner;
  inner.name = p_camera->name;
  inner.camera = index;
  nodes.push_back(inner);
  // The two nodes are named apart: readers that name a camera after its node (assimp) refuse
  // two nodes of one name holding one camera.
  GLTFNode outer;
  outer.name = p_camera->name + " Pivot";
  matrix frame;
  std::memcpy(frame.m, view.cameraMatrix, sizeof(frame.m));
  // A camera scaled to nothing on an axis (a scale keyed down to 0) has a frame no glTF node
  // can hold.
  holdableFrame(frame);
  std::memcpy(outer.matrix, frame.m, sizeof(outer.matrix));
  outer.children.push_back(uint32_t(nodes.size() - 1));
  nodes.push_back(outer);
  return index;
}

int32_t GLTFScene::processLight(SceneObject* p_light) {
  if (!p_light || p_light->getTypeCode() != fourCC("LITO")) return -1;
  const Light* parameters = static_cast<LightSceneObject*>(p_light)->getLight();
  if (!parameters) return -1;
  GLTFLight light;
  // An infinite brightness shines as the brightest one a float holds, so that the range and
  // the intensity stay numbers.
  const float brightness = std::isinf(parameters->brightness) && parameters->brightness > 0.0f
                               ? std::numeric_limits<float>::max()
                               : std::max(parameters->brightness, 0.0f);
  light.intensity = brightness;
  const DocumentSceneObject* document = settings.scene ? settings.scene->document : nullptr;
  const int32_t unit = document ? document->sceneUnits : 2;
  const float inverseMetres = float(1.0 / unitMetres(unit));
  light.range = inverseMetres * float(std::sqrt(double(brightness) / 0.003921568859368563));
  if (parameters->type == LIGHT_SPOT) {
    light.type = "spot";
    // glTF's outer angle is measured from the axis: half our full cone angle, at most pi / 2,
    // and above the inner angle of 0. The float nearest pi / 2 lies above it, so the largest
    // float below it is the widest cone.
    const float half = parameters->spotAngle * 0.5f * 0.017453292f;
    const float widest = std::nextafter(float(M_PI / 2), 0.0f);
    light.outerConeAngle = std::clamp(std::isfinite(half) ? half : 0.0f, 1e-4f, widest);
    light.innerConeAngle = 0.0f;
    light.intensity = light.outerConeAngle * light.outerConeAngle * 3.1415927f * light.range;
  } else if (parameters->type == LIGHT_OMNI) {
    light.type = "point";
  } else {
    light.type = "directional";
  }
  // A directional light has no range in glTF.
  if (light.type == "directional") light.range = 0.0f;
  // The colour the light shines with: tinted by its temperature when it uses one.
  float color[3];
  parameters->getColor(color);
  for (int c = 0; c < 3; ++c) light.color[c] = std::clamp(std::isfinite(color[c]) ? color[c] : 0.0f, 0.0f, 1.0f);
  lights.push_back(light);
  const int32_t index = int32_t(lights.size() - 1);
  GLTFNode node;
  node.name = p_light->name;
  node.light = index;
  // A world matrix that shears (a turned light under a non-uniform scale) or has lost an axis
  // (a scale keyed down to 0) cannot be a node's; glTF lights ignore their node's scale.
  matrix world = p_light->getWorldTransform();
  holdableFrame(world);
  std::memcpy(node.matrix, world.m, sizeof(node.matrix));
  nodes.push_back(node);
  return index;
}

}  // namespace orvo
