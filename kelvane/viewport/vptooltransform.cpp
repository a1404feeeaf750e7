// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptooltransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/log.h"
#include "gui/input.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/cameraviewops.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolfactory.h"
#include "viewport/vptooltransformmath.h"
#include "viewport/vptooltransformsceneobjectselector.h"
#include "viewport/vptooltransformtargetscene.h"
#include "viewport/vptooltransformvariants.h"

namespace orvo {

using namespace xfmath;

bool VPToolTransform::pivotEditing = false;
bool VPToolTransform::pivotRestore = false;
uint64_t VPToolTransform::pivotRestoreUid = 0;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kScaleMin = 0.7692308f;
constexpr float kScaleMax = 1.3f;
constexpr float kMaxTypedScale = 1e9f;  // the largest scale the scene target gives an object

std::unique_ptr<VPToolTypeSettings> makeTransformSettings() { return std::make_unique<VPToolTransformSettings>(); }

// Closest points of the ray o + t d (t >= 0) and the axis line s a (s >= 0): both parameters
// clamped, the distance between the points.
float rayAxisDistance(const Vector3& o, const Vector3& d, const Vector3& a, float& r_t, float& r_s) {
  const float dd = dot(d, d), aa = dot(a, a), da = dot(d, a);
  const float od = dot(o, d), oa = dot(o, a);
  const float denominator = dd * aa - da * da;
  float t = 0.0f, s = 0.0f;
  if (std::fabs(denominator) > 1e-12f) {
    t = (da * oa - aa * od) / denominator;
    s = (dd * oa - da * od) / denominator;
  }
  t = std::max(t, 0.0f);
  s = std::max(s, 0.0f);
  // Re-project each clamped parameter against the other once.
  if (aa > 0.0f) s = std::max(0.0f, dot(o + d * t, a) / aa);
  if (dd > 0.0f) t = std::max(0.0f, dot(a * s - o, d) / dd);
  r_t = t;
  r_s = s;
  return length((o + d * t) - a * s);
}

// The frame's axis i normalised.
Vector3 frameAxis(const matrix& p_frame, int p_axis) { return normalized(row(p_frame, p_axis)); }

// Rotation by p_degrees about the axis through p (rotate about the origin between two moves).
matrix rotationAbout(const Vector3& p_axis, float p_degrees, const Vector3& p_point) {
  matrix rotation = matrix::identity();
  rotateMatrix(rotation, p_degrees, p_axis);
  return applyThen(applyThen(translation(p_point * -1.0f), rotation), translation(p_point));
}

// Scale by p_factors along the gizmo frame's axes, expressed in that frame (a relative edit).
matrix scaleInFrame(const matrix&, const Vector3& p_factors) {
  matrix scale = matrix::identity();
  scale.m[0] = p_factors.x;
  scale.m[5] = p_factors.y;
  scale.m[10] = p_factors.z;
  return scale;
}

float clampFactor(float p_factor) { return std::min(kScaleMax, std::max(kScaleMin, p_factor)); }

float nearestMultiple(float p_value, float p_step) { return p_step * std::nearbyint(p_value / p_step); }

}  // namespace

// ---- View block and size ----

VPToolTransform::ViewBlock VPToolTransform::ViewBlock::fromCamera(const CameraView& p_camera) {
  ViewBlock view;
  // The frame a view renders holds resolutionScale render pixels per GUI unit (half of one at the
  // Low resolution, fewer where a view is larger than the largest texture), a tool input one or
  // the GUI scale: in GUI units the gizmo is drawn as large as its handles are hit, 160 units
  // long at every resolution, where at Low it was drawn twice as large as it answered presses.
  const float scale = p_camera.resolutionScale > 0.0f && std::isfinite(p_camera.resolutionScale)
                          ? p_camera.resolutionScale
                          : 1.0f;
  view.width = float(p_camera.width) / scale;
  view.height = float(p_camera.height) / scale;
  view.fieldOfView = p_camera.fieldOfView;
  view.orthoHeight = p_camera.orthoHeight;
  const float* c = p_camera.cameraMatrix;
  view.right = normalized({c[0], c[1], c[2]});
  view.up = normalized({c[4], c[5], c[6]});
  view.forward = normalized({-c[8], -c[9], -c[10]});
  view.position = {c[12], c[13], c[14]};
  view.orthographic = p_camera.projection == PROJECTION_ORTHOGRAPHIC;
  return view;
}

float VPToolTransform::gizmoSize(const ViewBlock& p_view, const Vector3& p_pivot) {
  if (p_view.height <= 0.0f) return 1.0f;
  const float extent = p_view.orthographic
                           ? p_view.orthoHeight * 0.5f
                           : length(p_pivot - p_view.position) *
                                 std::tan(p_view.fieldOfView * 0.5f * float(kDegreesToRadians));
  return 320.0f / p_view.height * extent;
}

// ---- Construction ----

VPToolTransform::VPToolTransform(SmartReference<Target> p_target, uint32_t p_handleMask)
    : target(std::move(p_target)), handleMask(p_handleMask) {
  selector = new SceneObjectSelector();
  setNumericFromAccumulated();
  loadGizmoResources();
}

VPToolTransform::~VPToolTransform() {
  if (capturedCursor) setCursorLocked(false);
  for (SmartReference<LineRender::Mesh>& mesh : handleMeshes) mesh.release();
  selector.release();
  target.release();
}

uint32_t VPToolTransform::getTypeCode() const { return fourCC("XFRM"); }
const char* VPToolTransform::getName() const { return "Transform"; }

void VPToolTransform::bindTypeSettings() { typeSettings = toolTypeSettings(getTypeCode(), &makeTransformSettings); }

VPToolTransformSettings& VPToolTransform::settings() {
  if (!typeSettings) bindTypeSettings();
  auto* record = dynamic_cast<VPToolTransformSettings*>(typeSettings);
  if (!record) {
    // A record of another shape under this code (never made by this family): use defaults.
    static VPToolTransformSettings s_defaults;
    return s_defaults;
  }
  return *record;
}

uint32_t VPToolTransform::effectiveMask() const {
  return pivotEditing && hasTranslation() ? kMaskTranslation : handleMask;
}

const char* VPToolTransform::handleLabel(int32_t p_handle) {
  if ((p_handle >= 1 && p_handle <= 3) || (p_handle >= 10 && p_handle <= 12) || p_handle == 16) return "Translate";
  if ((p_handle >= 4 && p_handle <= 6) || p_handle == 17) return "Rotate";
  return "Scale";
}

bool VPToolTransform::isScaleHandle(int32_t p_handle) {
  return (p_handle >= 7 && p_handle <= 9) || (p_handle >= 13 && p_handle <= 15) || p_handle == 18;
}

float* VPToolTransform::numericField(int p_index) {
  if (p_index < 3) return &numericTransform.translation[p_index];
  if (p_index < 6) return &numericTransform.rotation[p_index - 3];
  return &numericTransform.scale[p_index - 6];
}

void VPToolTransform::setNumericFromAccumulated() {
  numericTransform.setMatrix(accumulatedEdit);
}

// ---- Hit test ----

bool VPToolTransform::hitTest(const ToolInput& p_input, bool p_press) {
  activeHandle = 0;
  hoveredHandle = 0;
  auto* viewport = dynamic_cast<ViewportScene*>(p_input.viewport);
  if (!viewport || !target) return false;
  // The gizmo of the view's own camera is not drawn: none of it is there to take a press.
  if (selectionIsViewer(viewport)) return false;
  const ViewBlock view = ViewBlock::fromCamera(p_input.camera);
  matrix frame;
  target->getTransform(frame, settings().worldSpace != 0);
  const Vector3 pivot = row(frame, 3);
  const float pivotPoint[3] = {pivot.x, pivot.y, pivot.z};
  const Vector4 projected = viewport->worldToViewport(pivotPoint);
  const float dx = p_input.cursorX - projected.x, dy = p_input.cursorY - projected.y;
  const float pixelDistance = std::sqrt(dx * dx + dy * dy);
  if (target->isEmpty()) return false;

  matrix inverse = frame;
  if (!invertAffineMatrix(inverse)) return false;
  // The ray in gizmo coordinates (the frame's axes are unit length, so distances keep).
  const Vector3 o = transformPoint(inverse, p_input.rayOrigin);
  const Vector3 d = transformDirection(inverse, p_input.rayDirection);
  const float s = gizmoSize(view, pivot);
  const uint32_t mask = effectiveMask();

  float score[19];
  std::fill(std::begin(score), std::end(score), kInfinity);

  const float dd = dot(d, d);
  const float t0 = dd > 0.0f ? -dot(o, d) / dd : 0.0f;
  // A pivot behind the ray's origin (the eye) shows no gizmo, and nothing of it is hit: the
  // pixel handles below would otherwise answer around the pivot's mirrored projection.
  const bool inFront = t0 >= 0.0f;
  const float gate = (mask & 0x04) ? 1.1f * s : s;
  if (inFront && length(o + d * t0) < gate) {
    if (mask & 0x05) {
      const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int i = 0; i < 3; ++i) {
        float t = 0.0f, along = 0.0f;
        const float distance = rayAxisDistance(o, d, axes[i], t, along);
        if (distance < 0.08f * s && along < 1.1f * s) {
          const int handle = (mask & 0x01) ? 1 + i : 7 + i;
          score[handle] = t;
          grabOffset[i] = along;
          if ((mask & 0x01) && (mask & 0x04) && along > 0.9f * s) score[7 + i] = -2.0f;
        }
      }
    }
    if (mask & 0x110) {
      const Vector3 normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
      const Vector3 centres[3] = {{0.65f, 0.65f, 0}, {0.65f, 0, 0.65f}, {0, 0.65f, 0.65f}};
      const Vector3 forward = transformDirection(inverse, view.forward);
      for (int j = 0; j < 3; ++j) {
        if (std::fabs(dot(normalized(forward), normals[j])) <= 0.05f) continue;
        Vector3 hit;
        if (!rayPlane(o, d, {0, 0, 0}, normals[j], hit)) continue;
        const float distance = length(hit * (1.0f / s) - centres[j]);
        if (distance < 0.15f) score[(mask & 0x010) ? 10 + j : 13 + j] = distance;
      }
    }
    if (mask & 0x02) {
      const float f = 0.08f * s;
      const float len = std::sqrt(dd);
      const Vector3 unit = len > 0.0f ? d * (1.0f / len) : d;
      const float tc = t0 * len;  // along the unit ray
      const float radius = 0.5f * s;
      for (int i = 0; i < 3; ++i) {
        // The distance of a sample to the ring: its height above the ring's plane and its
        // distance from the axis minus the radius (the nearest ring point lies straight out).
        float best2 = kInfinity;
        for (float t = tc - f - s; t <= tc + f + s; t += 0.05f * f) {
          const Vector3 sample = o + unit * t;
          const float c[3] = {sample.x, sample.y, sample.z};
          const float h = c[i], u = c[(i + 1) % 3], v = c[(i + 2) % 3];
          const float rho = std::sqrt(u * u + v * v);
          if (rho <= 0.0f) continue;
          const float across = rho - radius;
          best2 = std::min(best2, across * across + h * h);
        }
        const float best = std::sqrt(best2);
        if (best < 0.6f * f) score[4 + i] = best;
      }
    }
  }
  if (inFront) {
    if ((mask & 0x80) && std::fabs(pixelDistance - 97.0f) < 8.0f) score[17] = 0.0f;
    if ((mask & 0x40) && pixelDistance < ((mask & 0x20) ? 12.0f : 16.0f))
      score[16] = -1.0f;
    else if ((mask & 0x20) && pixelDistance < 22.0f)
      score[18] = -1.0f;
  }

  int32_t winner = 0;
  float best = kInfinity;
  for (int32_t handle = 0; handle <= 18; ++handle) {
    if (!isHandleEnabled(handle)) continue;
    if (score[handle] < best) {
      best = score[handle];
      winner = handle;
    }
  }
  if (!p_press) {
    hoveredHandle = winner;
    return winner != 0;
  }
  activeHandle = winner;
  const bool captures = (winner >= 4 && winner <= 9) || winner == 17;
  if (captures && !isCursorLocked()) {
    setCursorLocked(true);
    capturedCursor = true;
  }
  return winner != 0;
}

bool VPToolTransform::selectionIsViewer(Viewport* p_viewport) {
  auto* view = dynamic_cast<ViewportScene*>(p_viewport);
  Scene* scene = viewportScene();
  if (!view || !scene || scene->selection.size() != 1 || !scene->selection[0]) return false;
  SceneObject* only = scene->selection[0].get();
  if (view->lookThroughId != 0 && scene->findObjectById(view->lookThroughId) == only) return true;
  return only == view->getCamera();
}

// ---- Input ----

bool VPToolTransform::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  if (hitTest(p_input, true)) return true;
  const bool gateOpen = allowsSelection() && (handleMask == 0 || settings().enableSelection != 0);
  if (gateOpen && selector) return selector->select(p_input);
  return false;
}

void VPToolTransform::mouseUp(const ToolInput&) { endDrag(); }

void VPToolTransform::endDrag() {
  if (capturedCursor) {
    setCursorLocked(false);
    capturedCursor = false;
  }
  activeHandle = 0;
  rawAngle = appliedAngle = 0.0f;
  rawTranslation = appliedTranslation = {0, 0, 0, 0};
}

void VPToolTransform::mouseDrag(const ToolInput& p_input) {
  lastView = ViewBlock::fromCamera(p_input.camera);
  dragHandle(lastView, p_input.previousRayOrigin, p_input.rayOrigin, p_input.previousRayDirection,
             p_input.rayDirection);
}

void VPToolTransform::mouseMove(const ToolInput& p_input) {
  if (activeHandle == 0) hitTest(p_input, false);
}

void VPToolTransform::handleShortcuts(const Input& p_input) {
  VPTool::handleShortcuts(p_input);
  if (p_input.key(Input::KEY_A + ('T' - 'A')).pressed && ctrlHeld) {
    VPToolTransformSettings& record = settings();
    record.worldSpace = record.worldSpace ? 0 : 1;
  }
  if (p_input.key(Input::KEY_A + ('D' - 'A')).pressed && !shiftHeld && !ctrlHeld && !altHeld && hasTranslation())
    pivotEditing = !pivotEditing;
}

// ---- Drag ----

void VPToolTransform::dragHandle(const ViewBlock& p_view, const Vector3& p_previousOrigin, const Vector3& p_origin,
                                 const Vector3& p_previousDirection, const Vector3& p_direction) {
  if (!target || target->isLocked()) return;
  const int32_t handle = activeHandle;
  if (handle <= 0 || handle > 18) return;
  VPToolTransformSettings& record = settings();
  const uint8_t worldSpace = record.worldSpace;
  if ((handle >= 7 && handle <= 9) || (handle >= 13 && handle <= 15)) record.worldSpace = 0;

  matrix frame;
  target->getTransform(frame, record.worldSpace != 0);
  const Vector3 applied{appliedTranslation.x, appliedTranslation.y, appliedTranslation.z};
  Vector3 raw{rawTranslation.x, rawTranslation.y, rawTranslation.z};
  const Vector3 p = row(frame, 3) - applied + raw;
  const bool snapRotation = record.rotationSnapping || ctrlHeld;
  const bool snapTranslation = record.translationSnapping || ctrlHeld;
  const float step = record.translationStep;
  matrix delta = matrix::identity();
  bool relative = false;
  const float angleBefore = appliedAngle;
  Vector3 newApplied = applied;

  if (handle >= 1 && handle <= 3) {
    const Vector3 a = frameAxis(frame, handle - 1);
    Vector3 n = p_view.forward - a * dot(p_view.forward, a);
    Vector3 hit;
    if (length(n) > 0.0f && rayPlane(p_origin, p_direction, p, normalized(n), hit)) {
      n = normalized(n);
      const float t = dot(hit - (p + a * grabOffset[handle - 1]), a) / dot(a, a);
      raw = raw + a * t;
      Vector3 move = a * t;
      if (snapTranslation && step > 0.0f) {
        newApplied = a * nearestMultiple(dot(a, raw), step);
        move = newApplied - applied;
      } else {
        newApplied = raw;
      }
      if (length(move) > 0.0f) setRow(delta, 3, move);
    }
  } else if ((handle >= 10 && handle <= 12) || handle == 16) {
    Vector3 n = p_view.forward;
    if (handle != 16) {
      const int axis = 12 - handle;  // 10: Z, 11: Y, 12: X
      n = worldSpace ? Vector3{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f}
                     : frameAxis(frame, axis);
    }
    Vector3 previousHit, hit;
    if (rayPlane(p_previousOrigin, p_previousDirection, p, n, previousHit) && rayPlane(p_origin, p_direction, p, n, hit)) {
      const Vector3 increment = hit - previousHit;
      raw = raw + increment;
      Vector3 move = increment;
      if (snapTranslation && step > 0.0f) {
        Vector3 b1{1, 0, 0}, b2;
        if (std::fabs(dot(n, b1)) > 0.1f) b1 = {0, 1, 0};
        // The grid's first direction lies in the plane, so that a snapped move stays in it
        // when the plane is turned a little off the world axis.
        b1 = normalized(b1 - n * dot(n, b1));
        b2 = normalized(cross(n, b1));
        if (handle == 16) {
          b1 = normalized(p_view.right);
          b2 = normalized(p_view.up);
        }
        newApplied = b1 * (nearestMultiple(dot(b1, raw), step)) + b2 * (nearestMultiple(dot(b2, raw), step));
        move = newApplied - applied;
      } else {
        newApplied = raw;
      }
      if (length(move) > 0.0f) setRow(delta, 3, move);
    }
  } else if ((handle >= 4 && handle <= 6) || handle == 17) {
    const Vector3 axis = handle == 17 ? p_view.forward : frameAxis(frame, handle - 4);
    const Vector3 m = p_view.orthographic && p_view.orthoHeight != 0.0f
                          ? (p_origin - p_previousOrigin) * (1.0f / p_view.orthoHeight)
                          : p_direction - p_previousDirection;
    const float u = dot(m, p_view.up), r = dot(m, p_view.right);
    float increment = 400.0f * std::sqrt(u * u + r * r);
    if (u + r > 0.0f) increment = -increment;
    if (handle == 17 || dot(p_view.position - p, axis) < 0.0f) increment = -increment;
    rawAngle += increment;
    if (snapRotation && record.rotationStep > 0.0f) {
      const float snapped = nearestMultiple(rawAngle, record.rotationStep);
      increment = snapped - appliedAngle;
      appliedAngle = snapped;
    } else {
      appliedAngle = rawAngle;
    }
    if (std::fabs(increment) > 0.01f) delta = rotationAbout(axis, increment, p);
  } else if (handle >= 7 && handle <= 9) {
    const Vector3 a = frameAxis(frame, handle - 7);
    Vector3 n = p_view.forward - a * dot(p_view.forward, a);
    Vector3 previousHit, hit;
    if (length(n) > 0.0f && rayPlane(p_previousOrigin, p_previousDirection, p, normalized(n), previousHit) &&
        rayPlane(p_origin, p_direction, p, normalized(n), hit)) {
      const float a0 = std::fabs(dot(previousHit - p, a)), a1 = std::fabs(dot(hit - p, a));
      if (a0 != 0.0f && a1 != 0.0f) {
        const float factor = clampFactor(handle == 8 ? a0 / a1 : a1 / a0);
        Vector3 factors{1, 1, 1};
        (&factors.x)[handle - 7] = factor;
        delta = scaleInFrame(frame, factors);
        relative = true;
      }
    }
  } else if (handle >= 13 && handle <= 15) {
    const int first = handle == 15 ? 1 : 0, second = handle == 13 ? 1 : 2;
    const Vector3 w = normalized(frameAxis(frame, first) + frameAxis(frame, second));
    Vector3 previousHit, hit;
    if (rayPlane(p_previousOrigin, p_previousDirection, p, p_view.forward, previousHit) &&
        rayPlane(p_origin, p_direction, p, p_view.forward, hit)) {
      const float a0 = std::fabs(dot(previousHit - p, w)), a1 = std::fabs(dot(hit - p, w));
      if (a0 != 0.0f && a1 != 0.0f) {
        const float factor = clampFactor(a1 / a0);
        Vector3 factors{1, 1, 1};
        (&factors.x)[first] = factor;
        (&factors.x)[second] = factor;
        delta = scaleInFrame(frame, factors);
        relative = true;
      }
    }
  } else if (handle == 18) {
    Vector3 previousHit, hit;
    if (rayPlane(p_previousOrigin, p_previousDirection, p, p_view.forward, previousHit) &&
        rayPlane(p_origin, p_direction, p, p_view.forward, hit)) {
      const Vector3 diagonal = p_view.right + p_view.up;
      const float h = gizmoSize(p_view, p) * 0.5f;
      const float x0 = dot(previousHit - p, diagonal) / h, x1 = dot(hit - p, diagonal) / h;
      auto g = [](float x) { return x > 0.0f ? 1.0f + x : 1.0f / (1.0f - x); };
      const float factor = g(x1) / g(x0);
      if (std::isfinite(factor) && factor > 0.0f) {
        delta = scaleInFrame(frame, {factor, factor, factor});
        relative = true;
      }
    }
  }

  rawTranslation = {raw.x, raw.y, raw.z, 0.0f};
  const char* label = pivotEditing ? "Modify Pivot" : handleLabel(handle);
  // A step the target refuses moved nothing: what was applied stays as it was, so that the next
  // step it takes catches up with the cursor and the fields read what the objects took.
  if (target->setTransform(delta, relative, pivotEditing, isScaleHandle(handle), label)) {
    appliedTranslation = {newApplied.x, newApplied.y, newApplied.z, 0.0f};
    accumulatedEdit = relative ? applyThen(delta, accumulatedEdit) : applyThen(accumulatedEdit, delta);
    setNumericFromAccumulated();
  } else {
    appliedAngle = angleBefore;
  }
  record.worldSpace = worldSpace;
}

// ---- Numeric fields ----

void VPToolTransform::applyUserTransform() {
  if (!target) return;
  // A locked target refuses typed edits as it refuses drags; the fields go back to what was applied.
  if (target->isLocked()) {
    setNumericFromAccumulated();
    return;
  }
  matrix typed = numericTransform.getMatrix();
  matrix probe = typed;
  // A typed scale of 0 changes nothing, and the field goes back to what was applied: left at 0
  // it would keep every later typed move or turn from applying while the fields showed them.
  if (!invertAffineMatrix(probe)) {
    setNumericFromAccumulated();
    return;
  }
  // The scene target holds an object's scale within 1e9: a larger typed factor would be recorded
  // as applied while the object took less, and the next typed value (2 after 1e30) would be
  // divided by the factor that never reached it, leaving the object all but flat.
  for (float& value : numericTransform.scale) value = std::min(std::max(value, 0.001f), kMaxTypedScale);
  numericTransform.updateMatrix();
  const matrix m = numericTransform.getMatrix();
  matrix inverseA = accumulatedEdit;
  if (!invertAffineMatrix(inverseA)) {
    logWarning("Broken matrix when trying to apply user transform!");
    return;
  }
  // D then A gives M.
  const matrix delta = applyThen(m, inverseA);
  // The typed transform is applied whole: the label follows the group of fields that changed,
  // and only a scale field makes it a scale edit.
  const matrix& before = accumulatedEdit;
  XForm previous;
  previous.setMatrix(before);
  const char* label = "Scale";
  bool scaleOnly = true;
  bool movedT = false, movedR = false;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(previous.translation[i] - numericTransform.translation[i]) > 1e-6f) movedT = true;
    if (std::fabs(previous.rotation[i] - numericTransform.rotation[i]) > 1e-4f) movedR = true;
  }
  if (movedT) {
    label = "Translate";
    scaleOnly = false;
  } else if (movedR) {
    label = "Rotate";
    scaleOnly = false;
  }
  if (pivotEditing) label = "Modify Pivot";
  // The fields are expressed in the gizmo frame as the tool shows it: the target is asked for
  // it first, so that it applies the edit in that frame.
  matrix frame;
  target->getTransform(frame, settings().worldSpace != 0);
  // A typed value the target refuses (a place beyond the float range) leaves the fields showing
  // what was applied, and later values are measured from there.
  if (!target->setTransform(delta, true, pivotEditing, scaleOnly, label)) {
    setNumericFromAccumulated();
    return;
  }
  accumulatedEdit = m;
}

// ---- Activation ----

void VPToolTransform::setActive(bool p_on) {
  // A tool switched away during a drag (a tool shortcut) gets no release: the drag ends here, so
  // that the cursor it captured is not left hidden and held in place.
  if (!p_on) endDrag();
  const bool wasActive = active;
  const uint32_t previousType = lastActivatedToolType();
  if (hasTranslation()) {
    if (wasActive && !p_on && pivotEditing) {
      pivotRestore = true;
      pivotEditing = false;
    } else if (wasActive && p_on) {
      pivotEditing = false;
    }
    if (p_on) {
      Scene* scene = viewportScene();
      const size_t count = scene ? scene->selection.size() : 0;
      if (pivotRestore && count == 1 && getTypeCode() == previousType && scene->selection[0] &&
          scene->selection[0]->uid == pivotRestoreUid)
        pivotEditing = true;
      if (count > 0) {
        pivotRestore = false;
        pivotRestoreUid = scene->selection[0] ? scene->selection[0]->uid : 0;
      }
    }
  }
  VPTool::setActive(p_on);
  restartEdit();
}

void VPToolTransform::restartEdit() {
  accumulatedEdit = matrix::identity();
  setNumericFromAccumulated();
}

// ---- Pivot action ----

void VPToolTransform::centerPivotOfSelection(Scene* p_scene) {
  if (!p_scene) return;
  setPendingActionNameIfNone("Center Pivot");
  const std::vector<SmartReference<SceneObject>> selection = p_scene->selection;
  for (const SmartReference<SceneObject>& object : selection)
    if (object) object->centerPivotOnBounds();
}

// ---- Registration ----

void registerTransformTools() {
  static bool s_done = false;
  if (s_done) return;
  s_done = true;
  setToolConstructor(fourCC("XFRM"), []() -> VPTool* {
    auto* tool = new VPToolTransform(SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene()),
                                     VPToolTransform::kMaskFull);
    tool->loadIcon("toolbartransform.tga");
    return tool;
  });
  setToolConstructor(fourCC("SLCT"), []() -> VPTool* { return new VPToolSelectionOnly(); });
  setToolConstructor(fourCC("TRSL"), []() -> VPTool* { return new VPToolTranslationOnly(); });
  setToolConstructor(fourCC("SCLE"), []() -> VPTool* { return new VPToolScaleOnly(); });
  setToolConstructor(fourCC("ROT8"), []() -> VPTool* { return new VPToolRotationOnly(); });
}

}  // namespace orvo
