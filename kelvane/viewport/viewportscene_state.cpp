// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene viewport's saved view state: its camera and view options written to a layout
// record, and read back from one. Only values inside each option's range are taken back, so a
// damaged workspace cannot index past a table; anything else keeps the option's default.
#include <cmath>

#include "core/framelayout.h"
#include "gui/listbox.h"
#include "layers/projectchannels.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

constexpr int32_t kNoChannelStored = 48879;

int32_t inRange(int32_t p_value, int32_t p_low, int32_t p_high, int32_t p_default) {
  return p_value >= p_low && p_value <= p_high ? p_value : p_default;
}

float finiteOr(float p_value, float p_default) { return std::isfinite(p_value) ? p_value : p_default; }

// The camera's local transform from a position and stored angles (degrees, R_Y R_X R_Z).
matrix transformFrom(const float p_position[3], const float p_angles[3]) {
  matrix m = matrix::identity();
  rotateMatrixAboutAxis(m, p_angles[1], 1);
  rotateMatrixAboutAxis(m, p_angles[0], 0);
  rotateMatrixAboutAxis(m, p_angles[2], 2);
  m.m[12] = p_position[0];
  m.m[13] = p_position[1];
  m.m[14] = p_position[2];
  return m;
}

}  // namespace

void ViewportScene::saveViewState(ViewportNodeState& r_state) {
  // The options and the canvas fields are written even without a camera (no scene yet), so a
  // layout saved then loses none of what it was read with; the camera fields need a camera.
  saveOptions(r_state);
  CameraSceneObject* camera = getCamera();
  if (!camera) {
    // Without a camera the camera fields the viewport was read with go back unchanged.
    const SavedCamera& c = m_savedCamera;
    r_state.cameraID = c.id;
    r_state.cameraName = c.name;
    r_state.virtualCamera = c.viewName;
    r_state.camX = c.values[0], r_state.camY = c.values[1], r_state.camZ = c.values[2];
    r_state.camRotateX = c.values[3], r_state.camRotateY = c.values[4], r_state.camRotateZ = c.values[5];
    r_state.camOrthoScale = c.values[6], r_state.fieldOfView = c.values[7], r_state.camOrbitRadius = c.values[8];
    return;
  }
  r_state.cameraID = lookThroughId ? lookThroughId : (viewCamera ? 0 : camera->uid);
  r_state.cameraName = camera->name;
  r_state.virtualCamera = viewCamera ? viewCamera->name : std::string();
  const matrix& local = camera->getLocalTransform();
  r_state.camX = local.m[12];
  r_state.camY = local.m[13];
  r_state.camZ = local.m[14];
  float angles[3] = {0, 0, 0};
  camera->storedAngles(angles);
  r_state.camRotateX = angles[0];
  r_state.camRotateY = angles[1];
  r_state.camRotateZ = angles[2];
  r_state.camOrthoScale = camera->view.orthoHeight;
  r_state.fieldOfView = camera->view.fieldOfView;
  r_state.camOrbitRadius = camera->getOrbitDistance();
}

void ViewportScene::saveOptions(ViewportNodeState& r_state) {
  r_state.resolutionMode = resolution;
  r_state.antiAliasing = antiAliasing;
  r_state.wireframe = wireframe;
  r_state.wireframeR = wireframeColor[0];
  r_state.wireframeG = wireframeColor[1];
  r_state.wireframeB = wireframeColor[2];
  r_state.wireframeA = wireframeStrength;
  r_state.selectionMode = selectionBehavior;
  r_state.showGuides = showGuides;
  r_state.showScaleRef = showScaleReference;
  r_state.scaleRefR = scaleReferenceColor[0];
  r_state.scaleRefG = scaleReferenceColor[1];
  r_state.scaleRefB = scaleReferenceColor[2];
  r_state.scaleRefA = scaleReferenceColor[3];
  r_state.renderPass = viewMode;
  r_state.independentCenter = independentCenter;
  r_state.independentScale = independentScale;
  r_state.channelID = channel >= -1 && channel <= 23 ? channel : kNoChannelStored;
  r_state.showComposite = previewComposite;
  r_state.imageUpscaleAdaptiveResolution = upscaler.mode;
  r_state.imageUpscaleAlgorithm = upscaler.kind;
  r_state.dlssMode = upscaler.preset;
  // Canvas fields are kept as they came (a canvas record shown as a scene view saves them back).
  r_state.isCanvas = m_canvasState.isCanvas;
  r_state.canvasPanX = m_canvasState.canvasPanX;
  r_state.canvasPanY = m_canvasState.canvasPanY;
  r_state.canvasZoom = m_canvasState.canvasZoom;
}

void ViewportScene::loadViewState(const ViewportNodeState& p_state) {
  Scene* scene = viewportScene();
  if (scene) ++scene->generation;
  cameraName = p_state.cameraName;
  m_savedCamera = {p_state.cameraID, p_state.cameraName, p_state.virtualCamera,
                   {p_state.camX, p_state.camY, p_state.camZ, p_state.camRotateX, p_state.camRotateY,
                    p_state.camRotateZ, p_state.camOrthoScale, p_state.fieldOfView, p_state.camOrbitRadius}};
  const ViewportNodeState defaults;

  // The camera.
  if (p_state.cameraID != 0) {
    SceneObject* object = scene ? scene->findObjectById(p_state.cameraID) : nullptr;
    if (!p_state.virtualCamera.empty()) {
      if (object) lookThrough(object);
    } else if (auto* camera = dynamic_cast<CameraSceneObject*>(object)) {
      setCamera(camera);
    } else if (scene) {
      std::vector<SmartReference<SceneObject>> cameras;
      scene->collectObjectsOfType(cameras, fourCC("CAMO"));
      for (const SmartReference<SceneObject>& c : cameras)
        if (c->name == p_state.cameraName) {
          setCamera(static_cast<CameraSceneObject*>(c.get()));
          break;
        }
    }
  } else if (!p_state.virtualCamera.empty()) {
    // A temporary view camera of that name at the saved place.
    SmartReference<CameraSceneObject> camera = viewCamera;
    if (!camera) {
      Scene* cameras = cameraScene();
      camera = new CameraSceneObject(cameras);
      cameras->addObject(SmartReference<SceneObject>(camera.get()));
    }
    setViewCamera(camera.get(), true, nullptr);
    camera->name = p_state.virtualCamera;
    const bool perspective = p_state.virtualCamera == "Perspective";
    camera->view.projection = perspective ? PROJECTION_PERSPECTIVE : PROJECTION_ORTHOGRAPHIC;
    const float position[3] = {finiteOr(p_state.camX, 0.0f), finiteOr(p_state.camY, 0.0f), finiteOr(p_state.camZ, 0.0f)};
    const float angles[3] = {finiteOr(p_state.camRotateX, 0.0f), finiteOr(p_state.camRotateY, -45.0f),
                             finiteOr(p_state.camRotateZ, 0.0f)};
    camera->setLocalTransform(transformFrom(position, angles));
    if (std::isfinite(p_state.camOrthoScale) && p_state.camOrthoScale > 0.0f) camera->view.orthoHeight = p_state.camOrthoScale;
    if (std::isfinite(p_state.camOrbitRadius) && p_state.camOrbitRadius >= 0.0f)
      camera->setOrbitDistance(p_state.camOrbitRadius);
    if (perspective && std::isfinite(p_state.fieldOfView) && p_state.fieldOfView >= 0.1f && p_state.fieldOfView <= 150.0f)
      camera->view.fieldOfView = p_state.fieldOfView;
    camera->getOrbitAngles()[0] = angles[0];
    camera->getOrbitAngles()[1] = angles[1];
    camera->getOrbitAngles()[2] = angles[2];
    camera->propagateTransformChanged();
    showCameraName(camera->name);
  }

  // The options, each inside its range.
  resolution = inRange(p_state.resolutionMode, 0, 2, defaults.resolutionMode);
  antiAliasing = inRange(p_state.antiAliasing, 0, 1, defaults.antiAliasing);
  wireframe = p_state.wireframe;
  wireframeColor[0] = finiteOr(p_state.wireframeR, defaults.wireframeR);
  wireframeColor[1] = finiteOr(p_state.wireframeG, defaults.wireframeG);
  wireframeColor[2] = finiteOr(p_state.wireframeB, defaults.wireframeB);
  wireframeStrength = finiteOr(p_state.wireframeA, defaults.wireframeA);
  selectionBehavior = inRange(p_state.selectionMode, 0, 2, defaults.selectionMode);
  showGuides = p_state.showGuides;
  showScaleReference = p_state.showScaleRef;
  scaleReferenceColor[0] = finiteOr(p_state.scaleRefR, defaults.scaleRefR);
  scaleReferenceColor[1] = finiteOr(p_state.scaleRefG, defaults.scaleRefG);
  scaleReferenceColor[2] = finiteOr(p_state.scaleRefB, defaults.scaleRefB);
  scaleReferenceColor[3] = finiteOr(p_state.scaleRefA, defaults.scaleRefA);
  setViewMode(inRange(p_state.renderPass, 0, 27, defaults.renderPass));
  independentCenter = p_state.independentCenter;
  independentScale = p_state.independentScale;
  // The map comes back as the one to show again once its project is selected, if it is not now.
  channel = previousChannel = p_state.channelID >= -1 && p_state.channelID <= 23 ? p_state.channelID : kNoChannel;
  previewComposite = p_state.showComposite;
  refreshViewModeLabel();
  upscaler.mode = inRange(p_state.imageUpscaleAdaptiveResolution, 0, 2, defaults.imageUpscaleAdaptiveResolution);
  upscaler.kind = p_state.imageUpscaleAlgorithm == 1 ? 1 : defaults.imageUpscaleAlgorithm;
  upscaler.preset = inRange(p_state.dlssMode, 0, 5, defaults.dlssMode);
  m_canvasState.isCanvas = p_state.isCanvas;
  m_canvasState.canvasPanX = p_state.canvasPanX;
  m_canvasState.canvasPanY = p_state.canvasPanY;
  m_canvasState.canvasZoom = p_state.canvasZoom;
}

}  // namespace orvo
