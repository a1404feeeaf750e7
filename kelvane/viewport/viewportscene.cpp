// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportscene.h"
#include "viewport/vpguidedragmaterial.h"
#include "viewport/vpguidetexturepreview.h"
#include "viewport/vptooltransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/actionnames.h"
#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "denoise/denoisefactory.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/input.h"
#include "gui/inputsurface.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/outline.h"
#include "gui/uiframe.h"
#include "gui/guiclock.h"
#include "viewport/viewportgrainseed.h"
#include "gui/windowregistry.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "render/upscalerruntime.h"
#include "renderer/scenerender.h"
#include "renderer/tracebackend.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"
#include "scene/vpguide.h"
#include "scene/vptool.h"
#include "viewport/cameraviewops.h"
#include "viewport/toolinput.h"
#include "viewport/viewportpicktargets.h"
#include "viewport/viewportlink.h"
#include "viewport/materialassignment.h"
#include "gui/dragstate.h"
#include "gui/dragpayloadlayers.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/paintlayercontent.h"
#include "layers/projectchannels.h"
#include "scene/submeshsceneobject.h"
#include "resource/textureresource.h"
#include "viewport/vprenderprogress.h"

namespace orvo {

// Each mode number from 0 to 27 stands here once, and a position is not a mode: position 12 holds
// mode 19. Keep the two apart when a menu row is turned into viewMode.
const int32_t ViewportScene::kViewModeOrder[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 19, 20,
                                                   21, 22, 23, 24, 25, 26, 27, 12, 13, 14, 15, 16, 17, 18};

namespace {

// Degrees in a radian: multiplying turns radians into degrees, dividing goes back.
constexpr float kDegrees = 57.29577951308232f;

// One slot for the whole program, made on first use, so all scene viewports share a single camera
// scene.
SmartReference<Scene>& cameraSceneSlot() {
  static SmartReference<Scene> s_scene;
  return s_scene;
}

// True for mode 0 and modes 19 to 27. Other modes lose ray tracing, local reflections and area
// shadows in buildFrameOptions().
bool fullPathMode(int32_t p_mode) { return p_mode == 0 || p_mode == 19 || (p_mode >= 20 && p_mode <= 27); }

bool keyDown(const Input& p_input, int32_t p_key) { return p_input.key(p_key).down != 0; }

// Takes capital letters only and relies on the key codes from KEY_A on being consecutive.
int32_t letterKey(char p_letter) { return Input::KEY_A + (p_letter - 'A'); }

// The UI frame whose GUI tree holds the control.
UIFrame* frameOf(Control* p_control) {
  // Climbs to the topmost control and compares it with the root of each open frame; a control in
  // no open frame gives null.
  Control* top = p_control;
  while (top && top->parentControl()) top = top->parentControl();
  for (UIFrame* frame : UIFrame::getOpenFrames())
    if (static_cast<Control*>(frame->getRoot()) == top) return frame;
  return nullptr;
}

}  // namespace

ViewportScene::ViewportScene() {
  installViewportPaintPicks();
  sceneRender = new SceneRender(0);
  postRender = new PostRender();
  channelPreviewGuide = new VPGuideTexturePreview();
  channelPreviewGuide->viewportOwned = true;
  inputSurface->onDown = [this] { onSurfacePress(); };
  inputSurface->onUp = [this] { onSurfaceRelease(); };
  inputSurface->onDrag = [this] { onSurfaceDrag(); };
  inputSurface->onMove = [this] { onSurfaceHover(); };
  inputSurface->onWheel = [this] { onSurfaceWheel(); };
  cameraButton->clickCallback = [this](Button*) { onCameraButtonPress(); };
  cameraButton->setTooltip("viewport_currentCameraSettings", false);
  viewModeList->addLabel("Full Quality");
  // A placeholder row: buildViewModeMenu() fills the list just before it opens.
  viewModeList->selectIndex(0, false);
  viewModeList->beforeOpen = [this](Control*) { buildViewModeMenu(); };
  cameraList->beforeOpen = [this](Control*) { refreshCameraList(); };
  renderProgress = new VPRenderProgress();
  Control::addChild(SmartReference<Control>(renderProgress));
  setMinWidth(50.0f);
  setMinHeight(50.0f);
  setPreferredWidth(50.0f);
  setPreferredHeight(50.0f);
  movable = false;
  fixed = false;
  // Starting from the current project keeps the first animateSelf() from reporting a project
  // change that never took place.
  m_seenProject = currentProject();
  // Called for its effect: the shared camera scene exists, and documents can reach it, from the
  // first scene viewport on.
  cameraScene();
}

ViewportScene::~ViewportScene() {
  // The temporary camera leaves the camera scene with its viewport.
  if (viewCamera) {
    if (SceneObject* parent = viewCamera->getParent()) parent->removeChild(viewCamera.get());
    viewCamera.release();
  }
  postRender.release();
  sceneRender.release();
}

// Makes the camera scene when the slot is empty, so it also comes back after releaseCameraScene().
Scene* ViewportScene::cameraScene() {
  SmartReference<Scene>& slot = cameraSceneSlot();
  if (!slot) {
    slot = new Scene(false);
    slot->filePath = "PELLIVAR://cameras";
    // The callback reads the slot each time it is called, so after a release it gives null and not
    // a stale pointer.
    DocumentSceneObject::setViewCameraSceneSource([]() -> Scene* { return cameraSceneSlot().get(); });
  }
  return slot.get();
}

void ViewportScene::releaseCameraScene() {
  cameraSceneSlot().release();
  // The transform tools' shared images and meshes go with the views' other GPU objects.
  releaseTransformToolResources();
}

std::vector<CameraSceneObject*> ViewportScene::listViewCameras() {
  std::vector<CameraSceneObject*> cameras;
  // Reads the slot directly: listing the cameras must not create the scene.
  Scene* scene = cameraSceneSlot().get();
  if (!scene) return cameras;
  std::vector<SmartReference<SceneObject>> found;
  scene->collectObjectsOfType(found, fourCC("CAMO"));
  // The main camera is told apart by its name alone. The pointers returned hold no reference, so
  // they are good only while something else, such as the camera scene, keeps the cameras.
  for (const SmartReference<SceneObject>& object : found)
    if (object->name != "Main Camera") cameras.push_back(static_cast<CameraSceneObject*>(object.get()));
  return cameras;
}

// ---- Cameras ----

CameraSceneObject* ViewportScene::getCamera() {
  // The view's own camera wins over cameraId, and the scene's main camera is the last resort.
  // Callers must still expect null, when there is no scene or it has no main camera.
  if (viewCamera) return viewCamera.get();
  Scene* scene = viewportScene();
  if (!scene) return nullptr;
  if (cameraId) {
    SceneObject* object = scene->findObjectById(cameraId);
    // The id may name an object that is gone or is no camera; the type code guards the cast.
    if (object && object->getTypeCode() == fourCC("CAMO")) return static_cast<CameraSceneObject*>(object);
  }
  return scene->mainCamera;
}

// Reduces the list to one row with this name. Opening the list fills it with the cameras, and
// animateSelf() calls this again once it has closed.
void ViewportScene::showCameraName(const std::string& p_name) {
  cameraName = p_name;
  cameraList->clear();
  cameraList->addLabel(p_name.c_str());
  cameraList->selectIndex(0, false);
}

void ViewportScene::setCamera(CameraSceneObject* p_camera) {
  if (!p_camera) return;
  // getCamera() would go on returning the view's own camera if it stayed set, whatever cameraId
  // says.
  viewCamera.release();
  lookThroughId = 0;
  cameraId = p_camera->uid;
  showCameraName(p_camera->name);
  if (Scene* scene = viewportScene()) ++scene->generation;
}

void ViewportScene::setViewCamera(CameraSceneObject* p_camera, bool p_owned, SceneObject* p_source) {
  if (!p_camera) return;
  // The argument may be the very camera that viewCamera holds, as it is when lookThrough() reuses
  // it; the extra reference keeps it alive through the release.
  SmartReference<CameraSceneObject> keep(p_camera);
  viewCamera.release();
  lookThroughId = 0;
  // An owned camera is held by reference and the id is cleared. Any other is remembered by id only
  // and looked up on each use, so the view does not keep a deleted camera alive.
  if (p_owned) {
    viewCamera = keep;
    cameraId = 0;
  } else {
    cameraId = p_camera->uid;
  }
  showCameraName(p_camera->name);
  if (p_source) {
    lookThroughId = p_source->uid;
    // Asked for only after the fields above are set, so that the new camera, not the former one,
    // takes the source's name and place.
    if (CameraSceneObject* camera = getCamera()) {
      camera->name = p_source->name;
      camera->setWorldTransform(p_source->getWorldTransform());
      camera->propagateTransformChanged();
    }
  }
  if (Scene* scene = viewportScene()) ++scene->generation;
}

// Views the scene from an object by moving a camera of the view's own onto it. lookThroughId keeps
// the link, through which handleShortcuts() writes camera moves back to the object.
void ViewportScene::lookThrough(SceneObject* p_object) {
  if (!p_object) return;
  SmartReference<SceneObject> keep(p_object);
  // A view that already owns a camera reuses it, so looking through one object after another does
  // not pile up cameras in the shared scene.
  SmartReference<CameraSceneObject> camera = viewCamera;
  if (!camera) {
    Scene* cameras = cameraScene();
    camera = new CameraSceneObject(cameras);
    cameras->addObject(SmartReference<SceneObject>(camera.get()));
  }
  setViewCamera(camera.get(), true, p_object);
  camera->name = p_object->name;
  camera->view.projection = PROJECTION_PERSPECTIVE;
  camera->setWorldTransform(p_object->getWorldTransform());
  camera->propagateTransformChanged();
  const matrix& local = p_object->getLocalTransform();
  // The length of the object's local translation, its distance from its parent's origin: (3, 4, 0)
  // gives 5.
  camera->setOrbitDistance(std::sqrt(local.m[12] * local.m[12] + local.m[13] * local.m[13] + local.m[14] * local.m[14]));
  // setViewCamera() showed the name the camera had before it was renamed, so the label is set once
  // more.
  showCameraName(p_object->name);
}

// Decided by name: an owned camera counts as an axis view unless it is called "Perspective" or
// looks through an object, so renaming it changes the answer.
bool ViewportScene::isAxisView() {
  return viewCamera && lookThroughId == 0 && viewCamera->name != "Perspective";
}

// No camera counts as locked, so a caller that stops on true needs no separate test before it
// moves one.
bool ViewportScene::isCameraLocked() {
  CameraSceneObject* camera = getCamera();
  if (!camera || (camera->flags & SOF_LOCKED)) return true;
  // A move would be written back to the object looked through, so its lock holds for the camera as
  // well. An object that is gone locks nothing.
  if (lookThroughId) {
    Scene* scene = viewportScene();
    SceneObject* object = scene ? scene->findObjectById(lookThroughId) : nullptr;
    if (object && (object->flags & SOF_LOCKED)) return true;
  }
  return false;
}

// ---- Layout and per-frame update ----

void ViewportScene::setQuad(const GUIQuad& p_quad) {
  Viewport::setQuad(p_quad);
  // The list shows the camera's name from the first drawn frame on (a name read back from a
  // layout leaves the list empty until then).
  if (CameraSceneObject* camera = getCamera())
    if (camera->name != cameraName || cameraList->selectedLabel() != camera->name) showCameraName(camera->name);
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  renderProgress->getLayoutSize(w, h, sx, sy);
  // Measured in the viewport's own coordinates: with a width of 400 and a control 100 wide, x is
  // 276, which leaves 24 units free at the right.
  const float x = p_quad.width() - w - 24.0f, y = h - 11.0f;
  renderProgress->setQuad(GUIQuad::rect(x, y, x + w, y + h));
}

// Chains the sky's values onto the camera's hash, so one number tells animateSelf() whether either
// has changed.
uint64_t ViewportScene::computeViewStateHash(CameraSceneObject& r_camera, Scene& r_scene) {
  uint64_t hash = hashCameraView(r_camera.view);
  // The sky's settings block: sixteen 4-byte values.
  uint32_t block[16] = {};
  if (const SkyBoxSceneObject* sky = r_scene.currentSky) {
    // The bits are copied, not converted, so the smallest change of a float alters the hash.
    std::memcpy(&block[0], &sky->brightness, 4);
    std::memcpy(&block[1], &sky->childLightBrightness, 4);
    std::memcpy(&block[2], &sky->backgroundBrightness, 4);
    block[3] = sky->importanceSample ? 1u : 0u;
    std::memcpy(&block[4], sky->backgroundColor, 16);
    std::memcpy(&block[8], &sky->mode, 4);
    std::memcpy(&block[9], &sky->blur, 4);
    std::memcpy(&block[10], &sky->preset, 4);
    std::memcpy(&block[11], &sky->rotation, 4);
    // The resource's address goes in as two words. Another sky resource changes the hash, a change
    // inside the same one does not.
    const uintptr_t resource = reinterpret_cast<uintptr_t>(sky->getSky());
    block[12] = uint32_t(resource);
    block[13] = uint32_t(uint64_t(resource) >> 32);
  }
  return fnv1Continue(hash, block, sizeof(block));
}

void ViewportScene::animateSelf() {
  Viewport::animateSelf();
  // The menu rebuilt on opening leaves its rows behind; once it closes the label is the mode's.
  SmartReference<Menu> modeMenu = viewModeList->menu();
  // The label is corrected only while the menu is closed; doing it on an open menu would replace
  // the rows the user is choosing from.
  if (modeMenu && !modeMenu->isOpen() && viewModeList->selectedLabel() != viewModeLabel()) refreshViewModeLabel();
  SmartReference<Menu> cameraMenu = cameraList->menu();
  if (cameraMenu && !cameraMenu->isOpen() && cameraList->selectedLabel() != cameraName) showCameraName(cameraName);
  Scene* scene = viewportScene();
  if (!scene) return;
  CameraSceneObject* camera = getCamera();
  if (camera) {
    if (camera->name != cameraName) showCameraName(camera->name);
  } else {
    // A viewed camera that went away: the main camera takes over.
    cameraId = scene->mainCamera ? scene->mainCamera->uid : 0;
    camera = getCamera();
    if (camera) showCameraName(camera->name);
  }
  if (camera) {
    // The hash is compared once a frame, so a change of camera or sky is noticed whatever caused
    // it, without each editor having to report it.
    const uint64_t hash = computeViewStateHash(*camera, *scene);
    const bool changed = hash != viewStateHash;
    if (changed) {
      ++scene->generation;
      // Restarts the time that msSinceViewChange() measures, which drawSelf() reads to upscale for
      // a while after a change.
      noteViewChange();
    }
    viewStateHash = hash;
    // Linked axis views follow this one's camera.
    if (changed) {
      // An inverted box, with infinity in its first corner and minus infinity in its second,
      // contains no point.
      const float inf = INFINITY;
      syncLinkedViewports(Bounds{{inf, inf, inf}, {-inf, -inf, -inf}});
    }
  }
  // Keyboard moves of the active viewport, with the input of the frame that holds it.
  if (getActiveViewport() == this)
    if (UIFrame* frame = frameOf(this)) handleShortcuts(frame->getInput(), guiFrameTime());
  // A deselected project posts no request; its going is the same news to this view.
  if (currentProject() != m_seenProject) {
    // Stored before the handler runs, so one change is handled once.
    m_seenProject = currentProject();
    handleProjectRequest(false, true);
  }
  updateChannelPreview();
  refreshDragGuideForDrag();
}

void ViewportScene::resetChannelPreview() {
  channelPreviewTexture.release();
  // Reset together with the texture. If the old hash stayed, the same map coming back would match
  // it and updateChannelPreview() would keep the empty texture.
  channelPreviewHash = kFnv1OffsetBasis;
  // An inactive guide in its default state is left alone, since this runs on every frame without a
  // map.
  if (channelPreviewGuide->isActive() || channelPreviewGuide->linearGamma) channelPreviewGuide->clear(false);
}

void ViewportScene::updateChannelPreview() {
  LayerProject* project = currentProject();
  // Channel 24 and a missing project both ask for no map.
  const int32_t shown = project && channel != 24 ? resolveEditChannel(channel) : kNoChannel;
  // A map the project does not have shows nothing.
  if (!project || shown < 0 || shown >= kProjectChannels || (shown != 0 && !(project->channelMask & (1u << shown)))) {
    resetChannelPreview();
    return;
  }
  // The composite of the map, or the selected paint layer's own content of it (the composite
  // when the selection paints nothing there).
  SmartReference<TextureResource> source;
  if (!previewComposite)
    if (PaintLayerContent* paint = asPaintEffect(currentProjectEffect())) source = paint->contentTexture(shown);
  if (!source) source = project->getChannelTexture(uint32_t(shown));
  // A map without a buffer (a Mask nothing has painted) shows nothing: the scene is drawn.
  if (!source) {
    resetChannelPreview();
    return;
  }
  // The address is part of the key because the composite and a layer's own content are different
  // textures of the same channel.
  const uint64_t key[4] = {project->channelHash(shown), uint64_t(shown), previewComposite ? 1u : 0u,
                           uint64_t(reinterpret_cast<uintptr_t>(source.get()))};
  const uint64_t hash = fnv1Continue(kFnv1OffsetBasis, key, sizeof(key));
  if (hash != channelPreviewHash) {
    // The texture reference is replaced only when the key changes.
    channelPreviewTexture = source;
    channelPreviewHash = hash;
  }
  TexturePreviewEntry entry;
  for (const SmartReference<SubMeshSceneObject>& subMesh : collectProjectSubMeshes(project))
    if (subMesh) entry.uids.push_back(subMesh->uid);
  entry.texture = channelPreviewTexture;
  // Data maps are shown as stored, unless kept gamma-encoded in the 8-bit format.
  const bool linear =
      !isColorChannel(shown) && !channelBufferFormat(project->mapOptions.formats[shown], 0).sRGB;
  const std::vector<TexturePreviewEntry>& held = channelPreviewGuide->entries();
  // The guide already shows just this, so its entries are not set again on every frame.
  if (held.size() == 1 && held[0].texture == entry.texture && held[0].uids == entry.uids &&
      channelPreviewGuide->linearGamma == linear)
    return;
  std::vector<TexturePreviewEntry> entries;
  entries.push_back(std::move(entry));
  channelPreviewGuide->setEntries(std::move(entries));
  channelPreviewGuide->linearGamma = linear;
}

// True for this view's own map or for the preview guide shared through the scene. Both cover the
// shading, so buildFrameOptions() and drawSelf() then drop the full path.
bool ViewportScene::previewActive() const {
  if (channelPreviewGuide && channelPreviewGuide->isActive()) return true;
  Scene* scene = viewportScene();
  VPGuideTexturePreview* shared = scene ? VPGuideTexturePreview::find(*scene) : nullptr;
  return shared && shared->isActive();
}

void ViewportScene::refreshDragGuideForDrag() {
  SmartReference<DragPayload> payload = getDragPayload();
  if (!payload) return;
  // The view under the pointer tells the drag guide what it shows; a layers drag shows it only
  // while the pointer is inside the view.
  const bool inside = getDropTarget().get() == this;
  // Views that are neither the target nor hovered do nothing, so they cannot overwrite what the
  // hovered view tells the guide.
  const bool hovered = viewportLink().hoveredViewport == this;
  if (inside || (hovered && !dynamic_cast<DragPayloadLayers*>(payload.get())))
    MaterialAssignment::refreshDragGuide(payload, this);
  else if (hovered)
    MaterialAssignment::updateDragGuide(SmartReference<TextureResource>());
}

// ---- Keys ----

bool ViewportScene::onKeyDown(const Input& p_input) {
  // A tool gesture gets the key first; only a key it does not take can move the outline's
  // selection.
  if (Scene* scene = viewportScene())
    if (ToolGesture::key(scene->toolSlot, p_input)) return true;
  const bool arrow = keyDown(p_input, Input::KEY_UP) || keyDown(p_input, Input::KEY_DOWN) ||
                     keyDown(p_input, Input::KEY_LEFT) || keyDown(p_input, Input::KEY_RIGHT);
  const bool modifier = keyDown(p_input, Input::KEY_SHIFT) || keyDown(p_input, Input::KEY_CTRL) ||
                        keyDown(p_input, Input::KEY_ALT) || keyDown(p_input, Input::KEY_CMD);
  if (!arrow || modifier) return false;
  Window* sceneWindow = WindowRegistry::findWindow("scene");
  if (!sceneWindow) return false;
  // The scene window's outline takes the arrows.
  std::vector<Control*> pending{sceneWindow};
  while (!pending.empty()) {
    Control* control = pending.back();
    pending.pop_back();
    if (control->typeCode() == Outline::kTypeCode) {
      // The outline gets the focus before the key. The key then counts as handled, whatever the
      // outline did with it.
      control->setFocused(true);
      control->onKeyDown(p_input);
      return true;
    }
    for (const SmartReference<Control>& child : control->getChildren()) pending.push_back(child.get());
  }
  return false;
}

// Called on every frame for the active viewport, not once per key press, so a held key moves the
// camera steadily by the time passed.
void ViewportScene::handleShortcuts(const Input& p_input, float p_seconds) {
  if (isCameraLocked()) return;
  // Shift is not tested, so Alt with Shift still moves the camera, while Ctrl or Cmd stops it.
  const bool combination =
      keyDown(p_input, Input::KEY_ALT) && !keyDown(p_input, Input::KEY_CTRL) && !keyDown(p_input, Input::KEY_CMD);
  if (!combination) {
    // Set again whenever Alt is up, so Alt must be held a quarter of a second before the letters
    // act. With frames of 0.1 s the delay goes 0.15, 0.05, -0.05 and the third frame moves.
    m_moveDelay = 0.25f;
    return;
  }
  if (m_moveDelay > 0.0f) {
    m_moveDelay -= p_seconds;
    if (m_moveDelay > 0.0f) return;
  }
  auto held = [&](char p_letter) { return keyDown(p_input, letterKey(p_letter)); };
  if (!held('W') && !held('A') && !held('S') && !held('D') && !held('Q') && !held('E')) return;
  const float dt = p_seconds;
  // Opposite keys cancel out. D is +x, Q is +y and S is +z, so W moves along the camera's -z; each
  // part is in seconds.
  const float step[3] = {(held('D') ? dt : 0.0f) - (held('A') ? dt : 0.0f),
                         (held('Q') ? dt : 0.0f) - (held('E') ? dt : 0.0f),
                         (held('S') ? dt : 0.0f) - (held('W') ? dt : 0.0f)};
  CameraSceneObject* camera = getCamera();
  if (!camera) return;
  // moveLocal scales by the camera's movement scale and moves along its own axes.
  camera->moveLocal(step);
  if (lookThroughId) {
    Scene* scene = viewportScene();
    SceneObject* object = scene ? scene->findObjectById(lookThroughId) : nullptr;
    if (object && !(object->flags & SOF_LOCKED)) {
      // The object follows the camera it is viewed through; without this the view would drift away
      // from it.
      object->setWorldTransform(camera->getWorldTransform());
      setPendingActionNameIfNone("Frame " + camera->name);
    }
  }
  setPendingActionNameIfNone("Move " + camera->name);
}

// ---- Matrices and hash ----

matrix ViewportScene::getViewMatrix() {
  CameraSceneObject* camera = getCamera();
  Scene* scene = viewportScene();
  if (!camera || !scene) return matrix::identity();
  // A copy, because fitting the clip planes writes into the view and must not change the camera
  // itself.
  CameraView view = camera->view;
  scene->fitCameraClipPlanes(view);
  matrix m;
  std::memcpy(m.m, view.cameraMatrix, sizeof(m.m));
  // cameraMatrix places the camera in the world; its inverse takes world points into the camera's
  // space.
  invertAffineMatrix(m);
  return m;
}

// Starts from the options a frame is drawn with, so it includes the widening for a safe frame and
// matches what is on screen.
matrix ViewportScene::getProjectionMatrix() {
  SceneRenderOptions options;
  float fx = 1.0f, fy = 1.0f;
  if (!buildFrameOptions(options, fx, fy)) return matrix::identity();
  CameraView view = options;
  // The options hold render pixels, which may be halved or scaled, so the size in GUI units
  // replaces them; at least 1 keeps the aspect ratio finite.
  view.width = std::max(1u, uint32_t(std::max(0.0f, quad.width())));
  view.height = std::max(1u, uint32_t(std::max(0.0f, quad.height())));
  // Pushes onto the shared projection stack. The result is copied from the top and popped again,
  // so the stack is left as it was found.
  view.pushProjection(0.0f, 0.0f, 0.0f);
  matrix m;
  std::memcpy(m.m, cpr::Mat::getTop(cpr::Mat::PROJECTION), sizeof(m.m));
  // pop() works on the current mode, so the mode is switched for it and then put back.
  const uint32_t previous = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(previous);
  return m;
}

uint64_t ViewportScene::hashView() {
  CameraSceneObject* camera = getCamera();
  if (!camera) return kFnv1OffsetBasis;
  // The camera's settings key, then the viewport's width and height as floats.
  const float width = quad.width(), height = quad.height();
  uint64_t hash = hashCameraView(camera->view);
  hash = fnv1Continue(hash, &width, 4);
  return fnv1Continue(hash, &height, 4);
}

// ---- The frame ----

bool ViewportScene::buildFrameOptions(SceneRenderOptions& r_options, float& r_frameScaleX, float& r_frameScaleY) {
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera) return false;
  const float W = quad.width(), H = quad.height();
  const RenderSceneObject* render = scene->render;
  // A map preview over the meshes takes the shading's place: neither the full path nor full
  // quality then.
  const bool preview = previewActive();
  const bool fullPath = fullPathMode(viewMode) && !preview;
  const bool fullQuality = viewMode == 0 && !preview;

  // The scene's render settings, then the camera's view and lens.
  if (render) {
    r_options = render->options;
  } else {
    // The caller's options may hold earlier values, so they are reset when the scene has no render
    // object.
    r_options = SceneRenderOptions();
  }
  copyCameraToRenderOptions(*camera, r_options);
  r_frameScaleX = r_frameScaleY = 1.0f;
  if (camera->safeFrame && render && render->images.height > 0 && H > 0.0f) {
    const float a = float(render->images.width) / float(render->images.height);
    const float v = W / H;
    // The frame is wider than the view. With a = 2, v = 1 and a 90 degree field, the field becomes
    // 2 x atan(2), about 126.9 degrees, and an orthographic height doubles.
    if (a > v) {
      // The view widens to show the whole frame; the lens (the depth of field's focal length and
      // aperture) stays the camera's, so the frame blurs as the final render does.
      if (r_options.lensFieldOfView == 0.0f) r_options.lensFieldOfView = r_options.fieldOfView;
      r_options.fieldOfView = 2.0f * std::atan(std::tan(r_options.fieldOfView / kDegrees / 2.0f) * a / v) * kDegrees;
      r_options.orthoHeight = r_options.orthoHeight * a / v;
    }
    // The share of the view the frame covers: a = 2, v = 1 gives 0.5 of the height, a = 1, v = 2
    // gives 0.5 of the width. drawRenderAspectMask() darkens the rest.
    const float r = v / a;
    if (r > 1.0f) {
      r_frameScaleX = 1.0f / r;
    } else {
      r_frameScaleY = r;
    }
  }
  if (!fullPath) {
    r_options.rayTracing = false;
    r_options.localReflections = false;
    r_options.localDiffuse = false;
    r_options.occlusionMode = 0;
    r_options.shadowQuality = 0;
    r_options.areaShadows = false;
  }
  if (scene->timeline.playing) {
    const DenoiseSettings& d = r_options.denoise;
    // During playback ray tracing stays on only with denoise mode 2 in real time, without fade and
    // starting at 1.
    if (!(d.mode == 2 && d.realTime && !d.fade && d.startAt == 1)) r_options.rayTracing = false;
  }
  // Overlays from the view options; the output is the viewport's size in whole pixels.
  r_options.wireframe = wireframe;
  r_options.wireframeColor[0] = wireframeColor[0];
  r_options.wireframeColor[1] = wireframeColor[1];
  r_options.wireframeColor[2] = wireframeColor[2];
  r_options.wireframeColor[3] = wireframeStrength;
  r_options.showScaleReference = showScaleReference;
  std::memcpy(r_options.scaleReferenceColor, scaleReferenceColor, sizeof(scaleReferenceColor));
  r_options.width = uint32_t(std::max(0.0f, W));
  r_options.height = uint32_t(std::max(0.0f, H));
  // A chosen map (channel other than 24) turns every view mode except 0 into render mode 1.
  r_options.viewMode = uint32_t(channel != 24 && viewMode != 0 ? 1 : viewMode);
  if (!r_options.rayTracing)
    r_options.accumulationCount = antiAliasing == 0 ? 1u : (r_options.localReflections || r_options.localDiffuse) ? 256u : 128u;
  // Comes after the general sample count on purpose: mode 4 replaces it with 16 or 1 and draws its
  // wires at full strength.
  if (r_options.viewMode == 4) {
    r_options.accumulationCount = antiAliasing != 0 ? 16u : 1u;
    r_options.wireframeColor[3] = 1.0f;
  }
  // 0 halves the size, 2 multiplies it by the GUI scale and any other value keeps one pixel per
  // unit. Fractions are dropped: 801 x 601 becomes 400 x 300.
  if (resolution == 0) {
    r_options.width /= 2;
    r_options.height /= 2;
    r_options.resolutionScale = 0.5f;
  } else if (resolution == 2) {
    const float s = GUIDraw::getScale();
    r_options.width = uint32_t(float(r_options.width) * s);
    r_options.height = uint32_t(float(r_options.height) * s);
    r_options.resolutionScale = s;
  }
  // A view narrower than a pixel at its resolution (one unit wide at Low) still renders one: a
  // frame of no pixels cannot be made.
  r_options.width = std::max(1u, r_options.width);
  r_options.height = std::max(1u, r_options.height);
  // A view larger than the device's largest texture (its window stretched past it) renders at
  // the largest size that fits, in the view's proportions, and is stretched over the view: the
  // frame backing of its full size cannot be made and every frame would be skipped.
  const uint32_t limit = cpr::Render::isInitialized() ? cpr::Render::getPlatformInfo().maxTextureSize : 0;
  if (limit && (r_options.width > limit || r_options.height > limit)) {
    // The tighter side decides for both: with a limit of 16384, a view of 32768 x 1000 has a fit
    // of 0.5 and renders at 16384 x 500. The clamp covers rounding and a side that would fall to
    // 0.
    const double fit = std::min(double(limit) / r_options.width, double(limit) / r_options.height);
    r_options.width = std::clamp(uint32_t(r_options.width * fit), 1u, limit);
    r_options.height = std::clamp(uint32_t(r_options.height * fit), 1u, limit);
    r_options.resolutionScale *= float(fit);
  }
  if (!fullQuality) r_options.depthOfFieldMode = 0;
  r_options.frameScaleX = r_frameScaleX;
  r_options.frameScaleY = r_frameScaleY;
  // Fitted after the field of view and the size are settled, and into the options only, so the
  // camera keeps its own planes.
  scene->fitCameraClipPlanes(r_options);
  return true;
}

// Renders the scene into the renderer's own textures, draws guides and tools into them, then has
// the post renderer put the picture into the viewport's rectangle of the current output. The GUI's
// drawing is closed for that time, and every way out after GUIDraw::end() must open it again.
void ViewportScene::drawSelf() {
  const float W = quad.width(), H = quad.height();
  if (!(W > 0.0f) || !(H > 0.0f) || isHidden()) return;
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera) return;
  // Keeps the scene alive until the frame is finished.
  SmartReference<Scene> keepScene(scene);

  // Close the GUI's drawing; the output and its rectangles come back afterwards.
  GUIDraw::end();
  cpr::Output* output = cpr::Render::getOutput();
  const int64_t outputLayer = cpr::Render::getOutputLayer();
  const cpr::Rect outputViewport = cpr::Render::getViewport();
  const cpr::Rect outputScissor = cpr::Render::getScissor();
  const cpr::Rect outputRect = cpr::Render::getOutputRect();

  rebuildBackdropList(*scene, camera);
  SceneRenderOptions options;
  float fx = 1.0f, fy = 1.0f;
  // The result can be ignored: the scene and camera that it needs were tested above.
  buildFrameOptions(options, fx, fy);
  options.upscaler = upscaler;
  const bool preview = previewActive();
  const bool fullQuality = viewMode == 0 && !preview;
  // Upscaler mode 1 works on every frame, mode 2 only in the 500 ms after a view change; either
  // one needs DLSS to be available.
  const bool upscaling = upscaler.mode != 0 && upscaler.kind == 1 && upscaler.preset != 0 &&
                         isStreamlineInitialized() && isDLSSSupported() &&
                         (upscaler.mode == 1 || (upscaler.mode == 2 && msSinceViewChange() <= 500.0));
  options.profile = recordPasses;
  // The shared denoiser of the kind the view asks for: the GPU one while upscaling or in a
  // ray-traced view with GPU denoising chosen, else the CPU one. Asked again only when the kind
  // changes, so that a backend that cannot be made is reported once.
  const bool rayTracedView =
      options.rayTracing && (options.viewMode == VIEW_FULL_QUALITY ||
                             (options.viewMode >= VIEW_AMBIENT_OCCLUSION && options.viewMode <= VIEW_SPECULAR_INDIRECT));
  const int32_t kind = upscaling || (rayTracedView && options.denoise.mode == 2) ? 1 : 0;
  if (kind != denoiseKind) {
    denoiseKind = kind;
    sceneRender->setDenoiseBackend(createDenoiseBackend(kind));
  }
  // Frames that may trace (the full path, or upscaling) trace through the editor's backend;
  // other frames keep what the renderer holds.
  if ((fullPathMode(viewMode) && !preview) || upscaling)
    sceneRender->setTraceBackend(SmartReference<TraceBackend>(viewportTraceBackend()));

  std::vector<std::string> passes;
  // Called twice, since renderFrame() and the "Viewport" profile frame opened below list their
  // zones separately. The outermost zone of each is left out.
  auto collect = [&]() {
    for (const Profiler::OpenedZone& zone : sceneRender->profiler.openedZones())
      if (zone.depth > 0) passes.push_back(zone.name);
  };
  sceneRender->renderFrame(options, *scene);
  if (recordPasses) collect();
  // Known only after the frame, so the values go into the viewport's settings and not into this
  // frame's copy.
  upscaler.renderWidth = sceneRender->frameBacking.width;
  upscaler.renderHeight = sceneRender->frameBacking.height;

  VPDrawRecord record;
  // Copies just the camera part of the options, so guides and tools use the same widened and
  // fitted view as the picture beneath them.
  static_cast<CameraView&>(record.camera) = static_cast<const CameraView&>(options);
  record.scene = scene;
  record.viewport = this;
  record.viewportType = kTypeCode;
  record.renderer = sceneRender.get();
  record.frameScaleX = fx;
  record.frameScaleY = fy;
  record.pixelScale = resolution == 0 ? 0.5f : resolution == 2 ? GUIDraw::getScale() : 1.0f;
  record.showGuides = showGuides;
  record.perspectiveView = options.viewMode < 4;
  if (recordPasses) sceneRender->profiler.beginFrame("Viewport", true);
  // Set for both UI passes and cleared after the overlay. A return added in between would leave it
  // pointing at this viewport.
  viewportLink().drawingViewport = this;
  // A drag's guide shows its ID colours on the project's meshes; the map shown there gives way.
  VPGuideTexturePreview* ownPreview = channelPreviewGuide.get();
  if (getDragPayload())
    for (const SmartReference<VPGuide>& guide : scene->viewportGuides)
      if (guide && guide->getTypeCode() == fourCC("DGMT") && static_cast<VPGuideDragMaterial*>(guide.get())->dragTexture)
        ownPreview = nullptr;
  // Comes before upscale(), so these guides are drawn at render size; renderUIOverlay() draws
  // later, directly over the finished picture.
  sceneRender->renderUI(options, record, ownPreview);
  sceneRender->upscale(options);

  // The destination: the viewport's corners in window pixels.
  const float scale = GUIDraw::getScale();
  float x0 = 0.0f, y0 = 0.0f;
  Control::toRoot(this, x0, y0);
  // The corners are rounded and the size is their difference, so neighbouring views meet without a
  // gap. At scale 1.5 a view from 1 to 2 covers pixels 2 to 3, and the next one starts at 3.
  const int32_t px = int32_t(std::lround(x0 * scale)), py = int32_t(std::lround(y0 * scale));
  const int32_t pw = int32_t(std::lround((x0 + W) * scale)) - px, ph = int32_t(std::lround((y0 + H) * scale)) - py;
  PostRenderParams params;
  params.output = output;
  // These are unsigned, so negative positions become 0; ndcRect below keeps the true position of a
  // view partly outside the window.
  params.rect[0] = uint32_t(std::max(0, px));
  params.rect[1] = uint32_t(std::max(0, py));
  params.rect[2] = uint32_t(std::max(0, pw));
  params.rect[3] = uint32_t(std::max(0, ph));
  const float ow = float(std::max(1, outputRect.width)), oh = float(std::max(1, outputRect.height));
  // Maps pixels to -1..1: in an output 1000 wide, a view at 250 that is 500 wide runs from -0.5 to
  // 0.5.
  params.ndcRect[0] = 2.0f * float(px) / ow - 1.0f;
  params.ndcRect[1] = 2.0f * float(px + pw) / ow - 1.0f;
  params.ndcRect[2] = 2.0f * float(py) / oh - 1.0f;
  params.ndcRect[3] = 2.0f * float(py + ph) / oh - 1.0f;
  params.forceAlphaToOne = true;
  cpr::Texture* source = &sceneRender->frameBacking.mainColor;
  // Both tests are needed: upscaling may be wanted while this frame's textures were made without
  // it, and then the main colour is shown.
  if (upscaling && sceneRender->frameBacking.desc.upscaling) source = &sceneRender->frameBacking.outputTexture;
  params.input = source;

  // The camera's post effect in a full-quality frame, else the defaults; the grain seed.
  if (!fullQuality && !m_defaultPostEffect) m_defaultPostEffect = std::make_unique<PostEffect>();
  // A copy, so that the seed set below does not alter the camera's effect or the shared default.
  PostEffect effect = fullQuality ? camera->postEffect : *m_defaultPostEffect;
  effect.filmGrainSeed =
      viewportGrainSeed(effect.filmGrainSeed, effect.filmGrainPreview, scene->timeline.frame, scene->timeline.fps);
  // The passes above may have left another output bound, so the window's is set again before each
  // step that draws into it.
  cpr::Render::setOutput(output, outputLayer);
  postRender->render(params, effect);

  cpr::Render::setOutput(output, outputLayer);
  cpr::Render::setViewport({px, py, pw, ph});
  sceneRender->renderUIOverlay(options, record);
  viewportLink().drawingViewport = nullptr;
  if (recordPasses) {
    collect();
    sceneRender->profiler.endFrame(false);
  }
  cpr::Render::setOutput(output, outputLayer);
  cpr::Render::setViewport(outputViewport);
  cpr::Render::setScissor(outputScissor);
  // The GUI draws again from here on, so the mask, which uses GUIDraw, cannot come earlier.
  GUIDraw::begin(true);

  if (camera->safeFrame) drawRenderAspectMask(camera->safeFrameOpacity);

  ViewportFrameInfo& info = lastFrame;
  info.drawn = true;
  info.rect[0] = px;
  // Counted from the top of the output: with a height of 1000, a view at 100 from the bottom and
  // 300 high gives 600.
  info.rect[1] = int32_t(oh) - (py + ph);
  info.rect[2] = pw;
  info.rect[3] = ph;
  info.renderWidth = options.width;
  info.renderHeight = options.height;
  info.frameScale[0] = fx;
  info.frameScale[1] = fy;
  info.pixelScale = record.pixelScale;
  info.samples = options.accumulationCount;
  info.rayTracing = options.rayTracing;
  info.renderMode = options.viewMode;
  info.viewMode = viewMode;
  info.hash = hashCameraView(options);
  info.passes = std::move(passes);
}

// Darkens what the final render will not show, with two equal bars beside or above and below the
// frame.
void ViewportScene::drawRenderAspectMask(float p_opacity) {
  Scene* scene = viewportScene();
  const RenderSceneObject* render = scene ? scene->render : nullptr;
  if (!render || render->images.height == 0) return;
  const float W = quad.width(), H = quad.height();
  if (!(W > 0.0f) || !(H > 0.0f)) return;
  const float x0 = quad.left(), y0 = quad.bottom(), x1 = x0 + W, y1 = y0 + H;
  // The frame's proportions over the view's: below 1 the bars stand at the sides, above 1 they lie
  // at the top and bottom.
  const float e = (float(render->images.width) / float(render->images.height)) / (W / H);
  if (e == 1.0f) return;
  GUIDraw::bindProgram(nullptr, 0);
  auto bar = [&](float p_l, float p_b, float p_r, float p_t) {
    GUIQuad q = GUIQuad::rect(p_l, p_b, p_r, p_t);
    q.setColour(0.0f, 0.0f, 0.0f, p_opacity);
    GUIDraw::addQuad(q);
  };
  if (e < 1.0f) {
    // For a square frame in a 200 x 100 view, e is 0.5 and each bar is 50 wide.
    const float b = (W - e * W) / 2.0f;
    bar(x0, y0, x0 + b, y1);
    bar(x1 - b, y0, x1, y1);
    // The bars go out before the lines are added, so that the lines lie on top of their edges.
    GUIDraw::flush();
    GUIDraw::addLine(x0 + b, y0, x0 + b, y1, 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
    GUIDraw::addLine(x1 - b, y0, x1 - b, y1, 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
  } else {
    // For a 2:1 frame in a 100 x 100 view, e is 2 and each bar is 25 high, which leaves the half
    // that frameScaleY reports.
    const float b = (H - H / e) / 2.0f;
    bar(x0, y0, x1, y0 + b);
    bar(x0, y1 - b, x1, y1);
    GUIDraw::flush();
    GUIDraw::addLine(x0, y0 + b, x1, y0 + b, 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
    GUIDraw::addLine(x0, y1 - b, x1, y1 - b, 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
  }
  GUIDraw::flush();
}

}  // namespace orvo
