// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "export/usdscenepreviewer.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/event.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "cpr/texturedesc.h"
#include "denoise/denoisefactory.h"
#include "import/modelloadoptions.h"
#include "import/usd/modelloaderusd.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"
#include "resource/skyboxresource.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// The camera's vertical field of view: 2 atan(0.14117648), about 16.07 degrees, in degrees.
float previewFieldOfView() { return float(2.0 * std::atan(0.14117648) * 180.0 / 3.14159265358979323846); }

// Puts the USD importer's material mode back on every way out of a load.
class MaterialModeHold {
 public:
  explicit MaterialModeHold(int32_t p_mode) : m_saved(usdMaterialImportMode) { usdMaterialImportMode = p_mode; }
  ~MaterialModeHold() { usdMaterialImportMode = m_saved; }
  MaterialModeHold(const MaterialModeHold&) = delete;
  MaterialModeHold& operator=(const MaterialModeHold&) = delete;

 private:
  int32_t m_saved;
};

// Effectively hides every object of the type below p_start, the start included, depth first.
void hideObjectsOfType(Scene& r_scene, SceneObject* p_start, uint32_t p_code) {
  SceneObject* start = p_start ? p_start : r_scene.getRoot();
  if (!start) return;
  std::vector<SmartReference<SceneObject>> stack{SmartReference<SceneObject>(start)};
  while (!stack.empty()) {
    SmartReference<SceneObject> object = std::move(stack.back());
    stack.pop_back();
    if (object->getTypeCode() == p_code) object->setHidden(true, false);
    const std::vector<SmartReference<SceneObject>>& children = object->getChildren();
    for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
  }
}

bool validBounds(const Bounds& p_box) {
  return p_box.minimum.x <= p_box.maximum.x && p_box.minimum.y <= p_box.maximum.y &&
         p_box.minimum.z <= p_box.maximum.z && std::isfinite(p_box.minimum.x) && std::isfinite(p_box.maximum.x) &&
         std::isfinite(p_box.minimum.y) && std::isfinite(p_box.maximum.y) && std::isfinite(p_box.minimum.z) &&
         std::isfinite(p_box.maximum.z);
}

// The mesh bounds, starting from an empty box: invalid when the scene draws no mesh.
Bounds meshBoundsOf(const Scene& p_scene) {
  if (p_scene.subMeshDrawList.empty()) {
    const float inf = INFINITY;
    return Bounds{{inf, inf, inf}, {-inf, -inf, -inf}};
  }
  return p_scene.computeMeshBounds();
}

// The parent's space of an object: its animated world matrix when imported animation drives it.
matrix parentSpaceOf(SceneObject& r_object) {
  SceneObject* parent = r_object.getParent();
  if (!parent) return matrix::identity();
  return parent->isAnimationDriven() ? parent->getAnimatedWorldTransform() : parent->getWorldTransform();
}

// Keeps the current output and its layer while the preview draws, and makes them current again.
class OutputHold {
 public:
  OutputHold() : m_output(cpr::Render::getOutput()), m_layer(cpr::Render::getOutputLayer()) {}
  ~OutputHold() { cpr::Render::setOutput(m_output, m_layer); }
  OutputHold(const OutputHold&) = delete;
  OutputHold& operator=(const OutputHold&) = delete;

 private:
  cpr::Output* m_output;
  int64_t m_layer;
};

// The import posts change events for the materials it makes; queued, they hold those materials,
// which would then outlive the eviction (and reach the editor's windows later). Change events of
// materials that nothing but the cache and such events holds any more are dropped; every other
// queued event is put back in its order.
void dropChangeEventsOfIdleMaterials() {
  std::vector<SmartReference<Event>> queued;
  while (SmartReference<Event> event = takeEvent()) queued.push_back(std::move(event));
  std::unordered_map<const MaterialResource*, int32_t> held;
  for (const SmartReference<Event>& event : queued)
    if (const auto* change = dynamic_cast<const EventMaterialChange*>(event.get()))
      if (change->material) ++held[change->material.get()];
  std::unordered_set<const MaterialResource*> idle;
  for (const auto& [material, events] : held)
    if (material->refCount() <= events + (isResourceRegistered(material) ? 1 : 0)) idle.insert(material);
  for (SmartReference<Event>& event : queued) {
    const auto* change = dynamic_cast<const EventMaterialChange*>(event.get());
    if (change && idle.count(change->material.get())) continue;
    postEvent(std::move(event));
  }
}

}  // namespace

USDScenePreviewer::USDScenePreviewer(const Scene* p_editorScene)
    : m_scene(new Scene(false)), m_renderer(new SceneRender(0)), m_post(new PostRender()) {
  // The preview never traces: a traceable scene installed for the editor's scenes is dropped.
  m_scene->traceableScene = nullptr;
  m_renderer->setDenoiseBackend(createDenoiseBackend(0));
  if (p_editorScene && p_editorScene->document) {
    m_sceneUnits = p_editorScene->document->sceneUnits;
    m_importUnits = p_editorScene->document->importUnits;
  } else if (m_scene->document) {
    m_sceneUnits = m_scene->document->sceneUnits;
    m_importUnits = m_scene->document->importUnits;
  }
  if (m_scene->document) {
    m_scene->document->sceneUnits = m_sceneUnits;
    m_scene->document->importUnits = m_importUnits;
  }
  m_root = new ExternalSceneObject(m_scene.get());
  m_root->name = kRootName;
  if (SceneObject* sceneRoot = m_scene->getRoot()) sceneRoot->addChild(SmartReference<SceneObject>(m_root.get()), false);
}

USDScenePreviewer::~USDScenePreviewer() {
  m_root = nullptr;
  if (m_scene) m_scene->clear();
  dropChangeEventsOfIdleMaterials();
  evictUnreferencedResources();
  m_post = nullptr;
  m_renderer = nullptr;
  m_scene = nullptr;
}

SceneObject* USDScenePreviewer::root() const { return m_root.get(); }

bool USDScenePreviewer::load(const char* p_path) {
  if (!p_path || !*p_path || !m_root) {
    logError("USDScenePreviewer::load - No file");
    return false;
  }
  // A name already in use gets a new, unique one: the editor's materials are neither reused nor
  // overwritten. The importer may move the resource folder to the file's; both come back here.
  MaterialModeHold mode(2);
  ResourceFolderScope folder(getResourceFolder());
  ModelLoadOptions options;
  options.scene = m_scene.get();
  options.target = SmartReference<SceneObject>(m_root.get());
  options.sceneUnits = m_sceneUnits;
  options.importUnits = m_importUnits;
  options.scale = 1.0f;
  options.useFileUnits = true;
  options.ignoreUnits = false;
  options.importMeshes = true;
  options.importLights = true;
  options.importCameras = true;
  options.importAnimation = false;
  options.importMaterials = true;
  options.fullScene = false;
  options.showHiddenObjects = false;
  SmartReference<SceneObject> result = importUSDStage(p_path, &options);
  return result.get() != nullptr;
}

ImageHandle USDScenePreviewer::render(uint32_t p_width, uint32_t p_height) {
  // Twice the size must still fit a texture edge.
  if (p_width == 0 || p_height == 0 || p_width > 0x7FFF || p_height > 0x7FFF) {
    logError("USDScenePreviewer::render - Invalid size %ux%u", p_width, p_height);
    return nullptr;
  }
  Scene& scene = *m_scene;
  SceneObject* sceneRoot = scene.getRoot();
  if (!sceneRoot) return nullptr;

  // 1. The file's own lights and shadow catchers take no part.
  hideLights(scene, m_root.get());
  hideShadowCatchers(scene, m_root.get());

  // 2. The camera, framed on the meshes.
  SmartReference<CameraSceneObject> camera(new CameraSceneObject(&scene));
  camera->name = kCameraName;
  sceneRoot->addChild(SmartReference<SceneObject>(camera.get()), false);
  camera->orbitYaw(45.0f);
  camera->orbitPitch(-22.5f);
  camera->view.fieldOfView = previewFieldOfView();
  camera->fieldOfViewChanged();
  const Bounds bounds = meshBoundsOf(scene);
  const bool framed = validBounds(bounds);
  if (framed) {
    const float box[6] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z,
                          bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
    camera->frameBounds(box);
  }

  // 3. The key light.
  SmartReference<LightSceneObject> light(new LightSceneObject(&scene));
  light->name = kLightName;
  sceneRoot->addChild(SmartReference<SceneObject>(light.get()), false);
  if (Light* record = light->getLight()) {
    record->type = LIGHT_DIRECTIONAL;
    record->brightness = 2.5f;
    record->shape = LIGHT_SHAPE_SPHERE;
    record->size = 1.5f;
  }
  matrix aboutY = matrix::identity(), aboutX = matrix::identity();
  setRotationAboutAxis(aboutY, -22.5f, 1);
  setRotationAboutAxis(aboutX, -45.0f, 0);
  light->setLocalTransform(multiplyMatrix(aboutY, aboutX));

  // 4. The floor under the content: its plane scaled to 1.5 times the wider horizontal extent.
  SmartReference<ShadowCatcherSceneObject> floor(new ShadowCatcherSceneObject(&scene));
  floor->name = kShadowName;
  floor->addShadowPlane();
  sceneRoot->addChild(SmartReference<SceneObject>(floor.get()), false);
  {
    float extent = 1.0f, centre[3] = {0.0f, 0.0f, 0.0f};
    if (framed) {
      extent = std::fmax(1.0f, std::fmax(bounds.maximum.x - bounds.minimum.x, bounds.maximum.z - bounds.minimum.z));
      centre[0] = 0.5f * (bounds.minimum.x + bounds.maximum.x);
      centre[1] = bounds.minimum.y;
      centre[2] = 0.5f * (bounds.minimum.z + bounds.maximum.z);
    }
    matrix world = matrix::identity();
    world.m[0] = 1.5f * extent;
    world.m[5] = 1.0f;
    world.m[10] = 1.5f * extent;
    world.m[12] = centre[0];
    world.m[13] = centre[1];
    world.m[14] = centre[2];
    matrix parent = parentSpaceOf(*floor);
    if (!invertMatrix(parent)) parent = matrix::identity();
    floor->setLocalTransform(multiplyMatrix(parent, world));
  }

  // 5. The preview sky.
  SkyBoxSceneObject* sky = scene.currentSky ? scene.currentSky : scene.defaultSky;
  if (sky) {
    SmartReference<SkyBoxResource> resource = getSkyBoxResource(kSkyPath);
    if (resource) {
      resource->releaseImages();
      sky->setSky(resource);
    }
    sky->setRotation(60.0f);
    sky->setBrightness(0.5f);
  }

  // 6. The target texture, drawn into away from whatever output was current. The kept output is
  // made current again (the hold goes first) before the target and its output are released.
  cpr::Texture texture;
  cpr::Output output;
  OutputHold keep;
  cpr::Render::setOutput(nullptr);
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = cpr::BGRA8;
  // The post pass writes linear values; an sRGB view stores them display-encoded.
  desc.sRGB = 1;
  desc.renderTarget = 1;
  if (!texture.createWithData(desc, nullptr)) {
    logError("USDScenePreviewer::render - Cannot create a %ux%u target", p_width, p_height);
    return nullptr;
  }
  if (!output.createFromTexture(&texture, nullptr)) {
    logError("USDScenePreviewer::render - Cannot create the output of the %ux%u target", p_width, p_height);
    return nullptr;
  }

  // 7. The frames, accumulated from a fresh start.
  SceneRenderOptions options;
  copyCameraToRenderOptions(*camera, options);
  options.width = 2 * p_width;
  options.height = 2 * p_height;
  options.aspect = float(p_width) / float(p_height);
  options.depthOfFieldMode = 0;
  options.skipLensEffects = true;
  // The clear colour is the preview's own, not the scene sky's backdrop.
  options.drawBackground = false;
  options.backgroundColor[0] = options.backgroundColor[1] = options.backgroundColor[2] = 0.04f;
  options.backgroundColor[3] = 0.0f;
  options.accumulationCount = 64;
  scene.fitCameraClipPlanes(options);
  SceneRender& renderer = *m_renderer;
  renderer.sampleIndex = 0;
  const uint32_t frames = frameCount == 0 ? 1 : frameCount;
  for (uint32_t i = 0; i < frames; ++i) {
    renderer.renderFrame(options, scene);
    if (renderer.failureFlags & SCENE_RENDER_FAILED_FRAME_BACKING) {
      logError("USDScenePreviewer::render - The frame could not be rendered");
      return nullptr;
    }
  }

  // 8. The post effect from the renderer's result into the target.
  cpr::Texture* color = nullptr;
  if (renderer.denoiseFrameStorage) color = renderer.denoiseFrameStorage->colorTexture();
  if (!color) color = &renderer.frameBacking.mainColor;
  cpr::Render::setOutput(&output);
  cpr::Render::setViewport({0, 0, int32_t(p_width), int32_t(p_height)});
  PostRenderParams params;
  params.input = color;
  params.output = &output;
  params.rect[2] = p_width;
  params.rect[3] = p_height;
  // The frame's alpha is not coverage without an alpha output: the thumbnail is opaque.
  params.forceAlphaToOne = true;
  params.dither = true;
  PostEffect effect;
  effect.toneMap = TONEMAP_HEJL;
  m_post->render(params, effect);

  // 9-10. The image, read back through the target's output.
  const cpr::TextureDesc& made = texture.getDesc();
  ImageDesc imageDesc;
  imageDesc.width = made.width;
  imageDesc.height = made.height;
  imageDesc.depth = made.depth;
  imageDesc.mipCount = made.mipLevels;
  imageDesc.format = made.format;
  imageDesc.layers = made.type == cpr::TEXTURE_CUBE ? 6 : 1;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return nullptr;
  cpr::Render::setOutput(&output, -1);
  const bool read = cpr::Render::copyOutputToMemory(image->level(0, 0).data, cpr::Render::getOutputRect(), 0);
  cpr::Render::finish();
  if (!read) {
    logError("USDScenePreviewer::render - The image could not be read back");
    return nullptr;
  }
  return image;
}

void hideLights(Scene& r_scene, SceneObject* p_start) { hideObjectsOfType(r_scene, p_start, fourCC("LITO")); }

void hideShadowCatchers(Scene& r_scene, SceneObject* p_start) { hideObjectsOfType(r_scene, p_start, fourCC("SCAO")); }

uint32_t evictUnreferencedResources() {
  uint32_t total = 0;
  for (;;) {
    // One walk in the cache's order; the entries are removed after it, since the cache may not
    // change during a walk. Names are copied: removing an entry frees its name.
    std::vector<std::string> idle;
    SmartReference<ResourceCacheIterator> iterator;
    const char* name = nullptr;
    while (Resource* resource = nextResource(iterator, &name)) {
      if (resource->refCount() < 2) idle.emplace_back(name ? name : "");
    }
    iterator = nullptr;
    uint32_t removed = 0;
    for (const std::string& entry : idle) {
      logInfo("evicting resource: %s", entry.c_str());
      if (releaseResourceByName(entry.c_str())) ++removed;
    }
    total += removed;
    if (removed == 0) return total;
  }
}

}  // namespace orvo
