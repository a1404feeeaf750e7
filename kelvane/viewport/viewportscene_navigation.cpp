// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportScene: camera navigation. Pointer input on the input surface becomes orbit, pan,
// dolly, field-of-view change, focus, re-aiming, sky rotation and framing by the binding tables
// below; what no binding claims goes to the current tool. Every camera move names the pending
// undo step after the camera.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/actionnames.h"
#include "core/log.h"
#include "gui/framegui.h"
#include "gui/inputsurface.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "mesh/meshquery.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/skyboxsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "viewport/cameraviewops.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

// Turns a press into a mode through pressMode and a drag through dragMode, which is asked again at
// each drag event, so changing modifiers midway changes the move. A press without a binding is
// offered to the current tool; once accepted, toolDragActive keeps drags away from the camera
// until the last button is up, and as a static member it holds for all viewports at once. A pan
// press stores a point in panAnchor that panStep then keeps under the pointer. The framing
// operations move this camera first and then let syncLinkedViewports carry the result to other
// axis views.
bool ViewportScene::toolDragActive = false;

namespace {

// Stored values of the navigation modes.
enum class NavigationMode : int32_t { None = 0, SetFocus = 1, Orbit = 3, Pan = 4, Zoom = 5, RotateSky = 6, FrameCamera = 7 };

// Bits of the input surface's modifiers. The tables compare the whole mask, so an extra key means
// another binding or none: Alt with the left button orbits, Alt and Shift with it pan.
constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4;

// Any button other than left and middle counts as 2, the right one.
int32_t buttonIndex(Control::MouseButton p_button) {
  return p_button == Control::LEFT ? 0 : p_button == Control::MIDDLE ? 1 : 2;
}

// The drag table: the modifier mask as a whole, then the button.
NavigationMode dragMode(uint32_t p_mask, int32_t p_button) {
  using M = NavigationMode;
  switch (p_mask) {
    case kAlt: return p_button == 0 ? M::Orbit : p_button == 1 ? M::Pan : M::Zoom;
    case kAlt | kShift: return p_button == 0 ? M::Pan : M::None;
    case kAlt | kCtrl: return p_button == 2 ? M::Zoom : M::None;
    case kShift: return p_button == 2 ? M::RotateSky : M::None;
    // A drag without modifiers ends here, which is what leaves plain drags to the tool.
    default: return M::None;
  }
}

// The press table, falling back to the drag table where it gives no answer.
NavigationMode pressMode(uint32_t p_mask, int32_t p_button) {
  using M = NavigationMode;
  if (p_mask == (kShift | kCtrl)) {
    if (p_button == 0) return M::SetFocus;
    if (p_button == 1) return M::FrameCamera;
  } else if (p_mask == (kShift | kCtrl | kAlt)) {
    // Answered in full here, so the left and middle buttons with all three keys do not reach the
    // drag table.
    return p_button == 2 ? M::FrameCamera : M::None;
  } else if (!(p_mask & (kShift | kAlt))) {
    // The middle button, alone or with Ctrl, stays unclaimed so that the tool is asked first;
    // onSurfacePress sets the focus if the tool declines.
    if (p_button == 1) return M::None;
  }
  return dragMode(p_mask, p_button);
}

// The orbit response: small movements turn slowly, large ones about linearly.
float orbitResponse(float p_t) {
  // The factor s squared climbs from 0 towards 1: a movement of 1 gives 1 * 0.5 * 0.5 = 0.25, one
  // of 9 gives 9 * 0.9 * 0.9 = 7.29. The sign of the input is kept.
  const float a = std::fabs(p_t);
  const float s = a / (a + 1.0f);
  return p_t * s * s;
}

// The random pixels of the pan anchor's samples: a 32-bit linear congruential generator.
struct PanRandom {
  // Starting from 0 makes the sequence the same for each pan. The arithmetic wraps at 32 bits by
  // design of the generator.
  uint32_t state = 0;
  void step() { state = state * 214013u + 2531011u; }
  float next() {
    step();
    // The upper 16 bits over 65536 give a value from 0 up to but not including 1.
    return float(state >> 16) / 65536.0f;
  }
};

bool boxEmpty(const Bounds& p_box) {
  // Written as a negated test so that a NaN bound also counts as empty. A flat box or a single
  // point, where minimum equals maximum, does not.
  return !(p_box.minimum.x <= p_box.maximum.x && p_box.minimum.y <= p_box.maximum.y &&
           p_box.minimum.z <= p_box.maximum.z);
}

Bounds emptyBox() {
  // Minimum above maximum on each axis: the first point joined by min and max replaces both ends.
  const float inf = std::numeric_limits<float>::infinity();
  return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

void frameCamera(CameraSceneObject& r_camera, const Bounds& p_box, float p_aspect = 1.0f) {
  const float box[6] = {p_box.minimum.x, p_box.minimum.y, p_box.minimum.z,
                        p_box.maximum.x, p_box.maximum.y, p_box.maximum.z};
  r_camera.frameBounds(box, p_aspect);
}

}  // namespace

// ---- Surface handlers ----

void ViewportScene::onSurfacePress() {
  onSurfacePressBase();
  const uint32_t mask = inputSurface->modifiers;
  // Stored before the input check because getContextMenu reads it: a press with a modifier held
  // opens no context menu, even where the viewport takes no input.
  modifierAtPress = mask != 0;
  if (!acceptsInput) return;
  Scene* scene = viewportScene();
  const int32_t button = buttonIndex(inputSurface->button);
  const float x = inputSurface->x, y = inputSurface->y;
  NavigationMode mode = pressMode(mask, button);
  if (mode == NavigationMode::None) {
    ToolInput input;
    makeToolInput(input);
    // Without a scene the gesture is never asked and the press counts as declined, so the
    // fallbacks below still apply.
    const bool accepted = scene && m_gesture.press(scene->toolSlot, input);
    if (accepted) {
      // From here on onSurfaceDrag ignores the drag table, so pressing Alt during a paint stroke
      // does not start an orbit.
      toolDragActive = true;
      suppressContextMenu();
    } else if (!(mask & (kShift | kAlt)) && button == 1) {
      mode = NavigationMode::SetFocus;
    } else if (mask == (kShift | kCtrl) && button == 2) {
      mode = NavigationMode::FrameCamera;
    }
  }
  if (mode == NavigationMode::SetFocus) {
    setCameraFocusAt(x, y);
  } else if (mode == NavigationMode::FrameCamera) {
    frameCameraAt(int32_t(x), int32_t(y));
  } else if (mode == NavigationMode::Pan) {
    // The anchor takes up to 200 picks, so it is found once at the press and then carried along by
    // panStep.
    computePanAnchor(x, y);
  }
}

// Estimates how far away the things near the pointer are by averaging the depth of many picks,
// then places the anchor that far along the pointer's ray. One pick would miss, or jump to the
// background, at a thin object or an edge.
void ViewportScene::computePanAnchor(float p_x, float p_y) {
  CameraSceneObject* camera = getCamera();
  // Cleared first, so each early return leaves a fourth component of 0, which panStep reads as "no
  // anchor".
  for (float& value : panAnchor) value = 0.0f;
  if (!camera) return;
  const int32_t width = int32_t(std::max(0.0f, quad.width())), height = int32_t(std::max(0.0f, quad.height()));
  const matrix world = camera->getWorldTransform();
  float axis[3] = {world.m[8], world.m[9], world.m[10]};
  normalize3(axis);
  const float eye[3] = {world.m[12], world.m[13], world.m[14]};
  PanRandom random;
  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < 200; ++i) {
    const float angle = random.next() * 6.28f;
    const float v = random.next();
    // Squaring v crowds the samples towards the pointer: 0.5 gives a radius of 6, not 12.
    const float radius = v * v * 24.0f;
    float x = p_x + radius * std::cos(angle), y = p_y + radius * std::sin(angle);
    // The first 151 samples lie around the pointer; the last 49 are spread over the viewport, so a
    // pointer over empty space can still find a depth.
    if (i > 150) {
      // A pixel anywhere in the viewport; a viewport without pixels has none to offer.
      if (width < 1 || height < 1) continue;
      random.step();
      x = float((random.state >> 16) % uint32_t(width));
      random.step();
      y = float((random.state >> 16) % uint32_t(height));
      // The random pixel is relative to this control, while pick takes the same coordinates as the
      // pointer.
      Control::toRoot(this, x, y);
    }
    ViewportPickHit hit;
    pick(hit, x, y, 0);
    if (!hit.object) continue;
    const float offset[3] = {eye[0] - hit.position[0], eye[1] - hit.position[1], eye[2] - hit.position[2]};
    // Measures depth along the view axis, not the straight distance: an eye at (0,0,10) looking
    // along z and a hit at (3,0,0) give 10, not 10.44.
    sum += std::fabs(axis[0] * offset[0] + axis[1] * offset[1] + axis[2] * offset[2]);
    ++count;
  }
  if (count == 0) return;
  const Vector4 origin = getViewRayOrigin(p_x, p_y);
  const Vector4 direction = getViewRayDirection(p_x, p_y, false);
  float d[3] = {direction.x, direction.y, direction.z};
  normalize3(d);
  const float depth = sum / float(count);
  panAnchor[0] = origin.x + d[0] * depth;
  panAnchor[1] = origin.y + d[1] * depth;
  panAnchor[2] = origin.z + d[2] * depth;
  panAnchor[3] = 1.0f;
}

// Moves the camera so that the anchor stays under the pointer. The pointer's ray is cut with the
// plane through the anchor facing the camera, and the camera moves against the offset found there.
// If there is no anchor, no intersection or no inverse, the pan falls back to the raw pointer
// movement.
void ViewportScene::panStep(CameraSceneObject& r_camera, float p_x, float p_y, float p_dx, float p_dy) {
  if (panAnchor[3] != 0.0f) {
    const matrix world = r_camera.getWorldTransform();
    float n[3] = {world.m[8], world.m[9], world.m[10]};
    normalize3(n);
    const float anchor[3] = {panAnchor[0], panAnchor[1], panAnchor[2]};
    const Vector4 o = getViewRayOrigin(p_x, p_y), d = getViewRayDirection(p_x, p_y, false);
    const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    float hit[4];
    if (intersectRayPlane(origin, direction, n, anchor, hit)) {
      // Inverted in place, hence the copy.
      matrix inverse = world;
      if (invertAffineMatrix(inverse)) {
        const float delta[3] = {hit[0] - anchor[0], hit[1] - anchor[1], hit[2] - anchor[2]};
        const float* m = inverse.m;
        // The offset is a direction, so only the rotation and scale part of the inverse applies
        // and its translation is left out.
        const float x = delta[0] * m[0] + delta[1] * m[4] + delta[2] * m[8];
        const float y = delta[0] * m[1] + delta[1] * m[5] + delta[2] * m[9];
        // Negated because the scene should follow the hand: a pointer 2 units to the right of the
        // anchor sends the camera 2 units to the left.
        r_camera.panHorizontal(-x);
        r_camera.panVertical(-y);
        // The camera has moved, so the rays are asked for again. The point now under the pointer
        // becomes the anchor, and the next step measures only new movement.
        const Vector4 o2 = getViewRayOrigin(p_x, p_y), d2 = getViewRayDirection(p_x, p_y, false);
        const float origin2[3] = {o2.x, o2.y, o2.z}, direction2[3] = {d2.x, d2.y, d2.z};
        float moved[4];
        if (intersectRayPlane(origin2, direction2, n, anchor, moved)) {
          for (int k = 0; k < 3; ++k) panAnchor[k] = moved[k];
          panAnchor[3] = 1.0f;
        }
        return;
      }
    }
  }
  // A fixed rate without regard to depth: a drag of 20 pixels pans by -2.
  r_camera.panHorizontal(p_dx / -10.0f);
  r_camera.panVertical(p_dy / -10.0f);
}

void ViewportScene::onSurfaceDrag() {
  viewportLink().activeViewport = this;
  const uint32_t mask = inputSurface->modifiers;
  const NavigationMode mode =
      toolDragActive ? NavigationMode::None : dragMode(mask, buttonIndex(inputSurface->button));
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  std::string subject = "Camera";
  // A locked camera skips the moves but the mode stays claimed, so an Alt drag over it does not
  // reach the tool.
  if (camera && !isCameraLocked()) {
    subject = camera->name;
    if (mode == NavigationMode::Orbit) {
      // Axis views keep their direction: nothing happens at all.
      if (isAxisView()) return;
      // The curve works on the movement since the last event, so the same path turns the camera
      // less when dragged slowly: one pixel gives 0.1, nine in one event about 2.9.
      camera->orbitYaw(orbitResponse(-inputSurface->dx) * 0.4f);
      camera->orbitPitch(orbitResponse(inputSurface->dy) * 0.4f);
      setPendingActionNameIfNone("Rotate " + subject);
    } else if (mode == NavigationMode::Zoom) {
      setPendingActionNameIfNone("Zoom " + subject);
      camera->dolly(inputSurface->dy / 10.0f);
    } else if (mode == NavigationMode::Pan) {
      setPendingActionNameIfNone("Pan " + subject);
      panStep(*camera, inputSurface->x, inputSurface->y, inputSurface->dx, inputSurface->dy);
    }
  }
  if (camera && (mode == NavigationMode::Orbit || mode == NavigationMode::Zoom || mode == NavigationMode::Pan) &&
      lookThroughId && scene) {
    SceneObject* object = scene->findObjectById(lookThroughId);
    // The temporary camera has already moved; a locked object just does not follow it.
    if (object && !(object->flags & SOF_LOCKED)) {
      object->setWorldTransform(camera->getWorldTransform());
      object->propagateTransformChanged();
      setPendingActionNameIfNone("Rotate " + subject);
    }
  }
  if (mode == NavigationMode::None) {
    // While a window is being moved or resized the pointer's drag belongs to that window, and the
    // tool must not act on it.
    const bool frameBusy = UIFrame::isAnyFrameResizing() || [] {
      for (UIFrame* frame : UIFrame::getOpenFrames())
        if (frame->isMoving()) return true;
      return false;
    }();
    if (scene && scene->toolSlot.current && acceptsInput && !frameBusy) {
      ToolInput input;
      makeToolInput(input);
      m_gesture.drag(scene->toolSlot, input);
    }
  } else if (mode == NavigationMode::RotateSky) {
    rotateSceneSky(inputSurface->dx);
  }
  updateCursor();
}

void ViewportScene::onSurfaceHover() {
  Scene* scene = viewportScene();
  if (!scene) return;
  ToolInput input;
  makeToolInput(input);
  m_gesture.move(scene->toolSlot, input);
  updateCursor();
}

void ViewportScene::onSurfaceRelease() {
  Scene* scene = viewportScene();
  // With another button still held (a right click during a left drag) the tool hears this
  // release, and its gesture goes on until the last button is up: the release of the button
  // that began it reaches the tool too (a paint stroke ends there).
  bool held = false;
  // Looks at the frame's current button states, because the release event alone does not tell
  // whether another button is still down.
  if (UIFrame* frame = frameOfControl(this))
    for (const KeyState& button : frame->getInput().mouse.buttons) held = held || button.down;
  if (toolDragActive && scene && scene->toolSlot.current) {
    ToolInput input;
    makeToolInput(input);
    // The last argument tells the gesture whether this was the last button up.
    m_gesture.release(scene->toolSlot, input, !held);
  }
  // Cleared even if the scene or tool has gone meanwhile; otherwise camera drags would stay
  // blocked.
  if (!held) toolDragActive = false;
}

void ViewportScene::onSurfaceWheel() {
  onSurfacePressBase();
  zoomStep(inputSurface->wheel, (inputSurface->modifiers & kCtrl) != 0);
}

void ViewportScene::onCameraButtonPress() {
  Scene* scene = viewportScene();
  if (!scene) return;
  SceneObject* object = lookThroughId ? scene->findObjectById(lookThroughId) : nullptr;
  if (!object) object = getCamera();
  if (object) SceneOutline(*scene).selectObject(object, false, false);
}

// ---- Camera operations ----

void ViewportScene::zoomStep(float p_amount, bool p_changeFieldOfView) {
  CameraSceneObject* camera = getCamera();
  if (!camera || isCameraLocked()) return;
  setPendingActionNameIfNone("Zoom " + camera->name);
  if (!p_changeFieldOfView) {
    // An amount of 100 dollies by -8.
    camera->dolly(p_amount * -0.08f);
    return;
  }
  CameraView& view = camera->view;
  if (view.projection == PROJECTION_ORTHOGRAPHIC) {
    // A height outside the range (a huge or tiny object framed) only moves back toward it.
    // A height of 0 or below draws as the smallest one: the zoom starts from the height drawn.
    const float height = view.orthoHeight > 0.0f && std::isfinite(view.orthoHeight)
                             ? view.orthoHeight
                             : CameraView::heldOrthoHeight(view.orthoHeight);
    // An amount of 100 turns a height of 40 into 41. The limits stretch to include the starting
    // height: at 200000 the upper limit is 200000, so the height can shrink but not grow.
    view.orthoHeight = std::clamp((p_amount * 0.005f * 0.05f + 1.0f) * height, std::min(0.001f, height),
                                  std::max(100000.0f, height));
  } else {
    // An amount of 100 halves the angle, from 60 to 30. The lower limit also catches larger
    // amounts, where the factor turns negative.
    view.fieldOfView = std::clamp((1.0f - p_amount * 0.005f) * view.fieldOfView, 0.1f, 150.0f);
  }
  // The focal length follows from the view, so it is recomputed after either change above.
  camera->focalLength = getFocalLength(view);
}

bool ViewportScene::setCameraFocusAt(float p_x, float p_y) {
  CameraSceneObject* camera = getCamera();
  Scene* scene = viewportScene();
  if (!camera || !scene || isCameraLocked()) return false;
  // Fitting an orthographic view also pulls its eye back to take in the whole scene; the focus
  // distance is the camera's own, so the camera keeps its eye.
  float cameraMatrix[16];
  std::memcpy(cameraMatrix, camera->view.cameraMatrix, sizeof(cameraMatrix));
  scene->fitCameraClipPlanes(camera->view);
  std::memcpy(camera->view.cameraMatrix, cameraMatrix, sizeof(cameraMatrix));
  camera->view.eyePullBack = 0.0f;
  // Asked for after the fit and the restored matrix, so the rays belong to the view as it now
  // stands.
  const Vector4 o = getViewRayOrigin(p_x, p_y), d = getViewRayDirection(p_x, p_y, true);
  const bool perspective = camera->view.projection != PROJECTION_ORTHOGRAPHIC;
  // The orthographic ray starts behind the camera (the view takes in the whole scene), where it
  // would first meet the viewed camera's own icon: it starts on the camera's plane instead, as a
  // perspective ray starts at the camera. What the focus lands on is what lies in front of it;
  // the camera itself or the object looked through is passed by.
  const matrix eye = camera->getWorldTransform();
  SceneObject* viewer = lookThroughId ? scene->findObjectById(lookThroughId) : nullptr;
  SmartReference<SceneObject> hit;
  float distance = 0.0f;
  if (!perspective)
    distance = std::max(0.0f, (eye.m[12] - o.x) * d.x + (eye.m[13] - o.y) * d.y + (eye.m[14] - o.z) * d.z);
  SceneObject* root = scene->getRoot();
  // Up to four picks, each starting just behind the last thing passed by, so that the camera's or
  // viewer's own icon does not take the focus.
  for (int attempt = 0; root && attempt < 4; ++attempt) {
    const Vector3 start{o.x + distance * d.x, o.y + distance * d.y, o.z + distance * d.z};
    float along = std::numeric_limits<float>::infinity();
    root->pick(hit, start, {d.x, d.y, d.z}, along, !showGuides,
               perspective ? effectiveFieldOfView() : effectiveOrthoSize(), perspective);
    if (!hit) break;
    // The running total from the ray's origin: an own icon at 2 restarts the pick at 2.0002, and
    // an object 5 further on ends at 7.0002.
    distance += std::max(along, 0.0f);
    if (hit.get() != camera && hit.get() != viewer) break;
    // Reset so that running out of attempts counts as a miss and not as a hit on the camera
    // itself.
    hit = nullptr;
    // The step grows with the distance: at 10000 a fixed 0.0001 would vanish in float rounding and
    // the same icon would be hit again.
    distance += 1.0e-4f * std::max(1.0f, distance);
  }
  if (!hit) return false;
  float point[4] = {o.x + distance * d.x, o.y + distance * d.y, o.z + distance * d.z, 1.0f};
  if (!perspective) {
    // The orthographic ray starts where the view's eye was pulled back to take in the whole
    // scene, not at the camera: the focus goes to the depth of the hit on the camera's axis.
    float depth = 0.0f;
    // With the eye at (0,0,10), z (0,0,1) and a hit at (3,2,4) the depth is 6 and the focus point
    // becomes (0,0,4).
    for (int k = 0; k < 3; ++k) depth -= (point[k] - eye.m[12 + k]) * eye.m[8 + k];
    for (int k = 0; k < 3; ++k) point[k] = eye.m[12 + k] - depth * eye.m[8 + k];
  }
  camera->setFocusPoint(point);
  setPendingActionNameIfNone("Set Camera Focus");
  return true;
}

// Aims the camera at the clicked surface point but keeps its distance to it: frameBounds finds the
// new direction, and the distance is then put back by hand.
void ViewportScene::frameCameraAt(int32_t p_x, int32_t p_y) {
  ViewportPickHit hit;
  pick(hit, float(p_x), float(p_y), 0);
  if (!hit.object) return;
  SceneObject* parent = hit.object->getParent();
  // The type code is checked first because the static_cast below checks nothing itself.
  if (!parent || parent->getTypeCode() != fourCC("MSHO")) {
    logWarning("SubMesh has somehow become the child of something other than a MeshObject");
    return;
  }
  auto* meshObject = static_cast<MeshSceneObject*>(parent);
  const float* corners[3] = {};
  if (!getMeshTrianglePointers(meshObject->mesh, uint32_t(hit.triangle), corners, nullptr)) return;
  // Blends the triangle's corners by the hit's barycentric weights, giving the point in the mesh's
  // own space; the sub-mesh's world matrix then carries it to world space.
  float local[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) local[k] += hit.barycentric[c] * corners[c][k];
  const matrix subWorld = hit.object->getWorldTransform();
  const float* s = subWorld.m;
  float P[3];
  for (int k = 0; k < 3; ++k) P[k] = local[0] * s[k] + local[1] * s[4 + k] + local[2] * s[8 + k] + s[12 + k];

  CameraSceneObject* camera = getCamera();
  if (!camera || isCameraLocked()) return;
  matrix world = camera->getWorldTransform();
  const float C[3] = {world.m[12], world.m[13], world.m[14]};
  const float toP[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
  const float H = std::sqrt(toP[0] * toP[0] + toP[1] * toP[1] + toP[2] * toP[2]);
  // A camera exactly at the point has no direction to keep: it stays where it is.
  if (!(H > 0.0f)) return;
  Bounds box;
  // A box centred on P whose diagonal is H. The vector to P may have negative components, so min
  // and max sort the ends: with P at the origin and toP (0,0,-10), z runs from -5 to 5.
  box.minimum = {std::min(P[0] + toP[0] / 2, P[0] - toP[0] / 2), std::min(P[1] + toP[1] / 2, P[1] - toP[1] / 2),
                 std::min(P[2] + toP[2] / 2, P[2] - toP[2] / 2)};
  box.maximum = {std::max(P[0] + toP[0] / 2, P[0] - toP[0] / 2), std::max(P[1] + toP[1] / 2, P[1] - toP[1] / 2),
                 std::max(P[2] + toP[2] / 2, P[2] - toP[2] / 2)};
  frameCamera(*camera, box);
  world = camera->getWorldTransform();
  const float framed[3] = {P[0] - world.m[12], P[1] - world.m[13], P[2] - world.m[14]};
  const float O = std::sqrt(framed[0] * framed[0] + framed[1] * framed[1] + framed[2] * framed[2]);
  // Guards the division when framing leaves the camera exactly at P; the offset is then zero and
  // the factor has no effect.
  const float inverseO = O == 0.0f ? 1.0f : 1.0f / O;
  // Scales the new offset back to the old length: with H 10 and a framed distance of 25 it is
  // multiplied by 0.4.
  for (int k = 0; k < 3; ++k) world.m[12 + k] = P[k] - framed[k] * H * inverseO;
  camera->setWorldTransform(world);
  camera->propagateTransformChanged();
  camera->setOrbitDistance(std::max(H, 0.0f));
  setPendingActionNameIfNone("Frame Camera");
}

void ViewportScene::rotateSceneSky(float p_dx) {
  Scene* scene = viewportScene();
  SkyBoxSceneObject* sky = scene ? scene->currentSky : nullptr;
  // A locked sky neither turns nor names an undo step.
  if (!sky || (sky->flags & SOF_LOCKED)) return;
  sky->setRotation(sky->rotation + p_dx * 0.5f);
  setPendingActionNameIfNone("Rotate Sky");
}

void ViewportScene::frameSelection() {
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera || isCameraLocked()) return;
  const std::vector<SmartReference<SceneObject>> selection = scene->selection;
  // A camera cannot frame itself, so a selection of just the camera in use changes nothing.
  if (selection.size() == 1 && selection[0].get() == camera) return;
  Bounds box = emptyBox();
  for (const SmartReference<SceneObject>& object : selection)
    if (object) object->accumulateBounds(box, false, true);
  // The second pass, with the other flag, runs only if the first found no bounds, so objects that
  // gave some in the first pass decide the framing alone.
  if (boxEmpty(box))
    for (const SmartReference<SceneObject>& object : selection)
      if (object) object->accumulateBounds(box, true, true);
  if (boxEmpty(box)) return;
  frameCamera(*camera, box, framingAspect());
  // Called after the framing, since it reads this camera's new position and height.
  syncLinkedViewports(box);
  if (lookThroughId)
    if (SceneObject* object = scene->findObjectById(lookThroughId))
      if (!(object->flags & SOF_LOCKED)) object->setWorldTransform(camera->getWorldTransform());
  setPendingActionNameIfNone("Frame " + camera->name);
}

void ViewportScene::frameAll() {
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera || (camera->flags & SOF_LOCKED)) return;
  // Without meshes the scene's box is the point at the origin: there is nothing to frame.
  if (scene->subMeshDrawList.empty()) return;
  const Bounds box = scene->computeMeshBounds();
  if (boxEmpty(box)) return;
  frameCamera(*camera, box, framingAspect());
  syncLinkedViewports(box);
  if (lookThroughId)
    if (SceneObject* object = scene->findObjectById(lookThroughId))
      if (!(object->flags & SOF_LOCKED)) object->setWorldTransform(camera->getWorldTransform());
  setPendingActionNameIfNone("Frame " + camera->name);
}

// Carries this axis view's centre and scale to the other open axis views. Each keeps the
// coordinate along its own view direction and the one this view cannot show. A box with size on
// all three axes overrides both and frames it there instead.
void ViewportScene::syncLinkedViewports(const Bounds& p_box) {
  if (independentCenter && independentScale) return;
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera || !isAxisView() || isCameraLocked()) return;
  const matrix mine = camera->getWorldTransform();
  float f[3] = {mine.m[8], mine.m[9], mine.m[10]};
  normalize3(f);
  const float p[3] = {mine.m[12], mine.m[13], mine.m[14]};
  const float fp = f[0] * p[0] + f[1] * p[1] + f[2] * p[2];
  // The position without its part along the view direction: looking along z, (3,4,50) becomes
  // (3,4,0).
  const float flat[3] = {p[0] - f[0] * fp, p[1] - f[1] * fp, p[2] - f[2] * fp};
  // False for an inverted or flat box, in which case centre and height are taken from this camera.
  const bool sized = p_box.maximum.x > p_box.minimum.x && p_box.maximum.y > p_box.minimum.y &&
                     p_box.maximum.z > p_box.minimum.z;
  for (const auto& [name, window] : WindowRegistry::windows()) {
    (void)name;
    auto* other = dynamic_cast<ViewportScene*>(window.get());
    if (!other || other == this || other->typeCode() != kTypeCode) continue;
    CameraSceneObject* theirs = other->getCamera();
    if (!theirs || !other->isAxisView() || other->isCameraLocked()) continue;
    // A link needs both sides: either view marked independent is enough to break it.
    const bool centres = !independentCenter && !other->independentCenter;
    const bool scales = !independentScale && !other->independentScale;
    bool changed = false;
    matrix world = theirs->getWorldTransform();
    if (centres) {
      float x[3] = {world.m[0], world.m[1], world.m[2]}, y[3] = {world.m[4], world.m[5], world.m[6]},
            g[3] = {world.m[8], world.m[9], world.m[10]};
      normalize3(x);
      normalize3(y);
      normalize3(g);
      // U and V tell how much of the other view's x and y axes runs along this view's direction.
      // Along such an axis this view has no position to offer, so the other's own coordinate is
      // kept.
      const float U = std::fabs(f[0] * x[0] + f[1] * x[1] + f[2] * x[2]);
      const float V = std::fabs(f[0] * y[0] + f[1] * y[1] + f[2] * y[2]);
      // The axes serve as masks from here on, so their signs are dropped. g keeps its sign because
      // it enters the last term twice, once through R.
      for (float& value : x) value = std::fabs(value);
      for (float& value : y) value = std::fabs(value);
      const float q[3] = {world.m[12], world.m[13], world.m[14]};
      const float R = g[0] * q[0] + g[1] * q[1] + g[2] * q[2];
      // From Front with flat (3,4,0) to a Top view at (7,20,9): x is shared and becomes 3, z is
      // hidden from Front and stays 9, and y is Top's own depth and stays 20.
      for (int k = 0; k < 3; ++k)
        world.m[12 + k] = (flat[k] - g[k] * flat[k]) * (x[k] + y[k]) + (q[k] - g[k] * R) * (U * x[k] + V * y[k]) +
                          g[k] * R;
      if (sized) {
        const float c[3] = {(p_box.minimum.x + p_box.maximum.x) / 2, (p_box.minimum.y + p_box.maximum.y) / 2,
                            (p_box.minimum.z + p_box.maximum.z) / 2};
        const float e[3] = {p_box.maximum.x - p_box.minimum.x, p_box.maximum.y - p_box.minimum.y,
                            p_box.maximum.z - p_box.minimum.z};
        // The box's diagonal, used as the distance from its centre: sides of 3, 4 and 12 put the
        // camera 13 away.
        const float s = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        for (int k = 0; k < 3; ++k) world.m[12 + k] = c[k] + s * world.m[8 + k];
      }
      theirs->setWorldTransform(world);
      theirs->propagateTransformChanged();
      changed = true;
    }
    if (scales) {
      theirs->view.orthoHeight = camera->view.orthoHeight;
      if (sized) {
        const float e[3] = {p_box.maximum.x - p_box.minimum.x, p_box.maximum.y - p_box.minimum.y,
                            p_box.maximum.z - p_box.minimum.z};
        // No side of the box looks taller than its diagonal, so this height takes it in from
        // whichever axis the other view uses.
        theirs->view.orthoHeight = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      }
      changed = true;
    }
    // The other view's state hash follows, so the change is not sent back to this one.
    if (changed) other->viewStateHash = other->computeViewStateHash(*theirs, *scene);
  }
}

}  // namespace orvo
