// The camera's data, animated properties, view-state tracking and stored form. Navigation,
// framing, focus, follow target and limits are in cameranavigation.cpp.
#include "scene/camerasceneobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "anim/animatedpropertyset.h"
#include "anim/animatedtransform.h"
#include "core/log.h"
#include "render/posteffectfile.h"
#include "render/scenerenderoptions.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scene/vptool.h"

namespace orvo {

// Starts off. Until "limUse" in a stored camera or other code turns it on, limitAngleStep applies
// just the vertical clamp on pitch and skips the ranges in limits.
bool CameraSceneObject::useLimits = false;

namespace {

constexpr float kRadiansToDegrees = 57.295776f;

// Field readers that keep the member unless the stored field has exactly the expected size
// (the serializer reports a wrong size; its partial copy must not reach the member).
template <class T>
bool take(Serializer::ReadBlock& r_block, const char* p_tag, T* r_values, uint32_t p_count = 1) {
  // Room for 16 values, the size of the camera matrix, so p_count must not exceed 16. The reader
  // works on this copy, and r_values changes only after it has reported success.
  T values[16];
  for (uint32_t i = 0; i < p_count; ++i) values[i] = r_values[i];
  bool ok = false;
  // The member's type picks the reader at compile time. Types not named here fall through to the
  // float reader, so a new kind of field needs its own branch.
  if constexpr (std::is_same_v<T, bool>) ok = r_block.readBlockBool(p_tag, values, p_count);
  else if constexpr (std::is_same_v<T, int32_t>) ok = r_block.readBlockI32(p_tag, values, p_count);
  else if constexpr (std::is_same_v<T, uint32_t>) ok = r_block.readBlockU32(p_tag, values, p_count);
  else if constexpr (std::is_same_v<T, uint64_t>) ok = r_block.readBlockU64(p_tag, values, p_count);
  else ok = r_block.readBlockFloat(p_tag, values, p_count);
  if (!ok) return false;
  for (uint32_t i = 0; i < p_count; ++i) r_values[i] = values[i];
  return true;
}

// A distance or speed that navigation builds positions from: a stored NaN or infinity would
// take the camera's place with it at the first orbit or move, so it keeps the member.
void takeFinite(Serializer::ReadBlock& r_block, const char* p_tag, float* r_value) {
  float value = *r_value;
  if (take(r_block, p_tag, &value) && std::isfinite(value)) *r_value = value;
}

// A limit distance or angle list: each stored NaN or infinity keeps its member (a NaN range
// clamps nothing, and its handle in the viewport has no place to draw or grab). False when one
// was refused. A minimum above its maximum is a range like any other and is read as stored.
bool takeFiniteLimits(Serializer::ReadBlock& r_block, const char* p_tag, float* r_values, uint32_t p_count) {
  // Holds three values, enough for one pitch, yaw and roll list; a larger p_count would overrun
  // it.
  float values[3];
  for (uint32_t i = 0; i < p_count; ++i) values[i] = r_values[i];
  // A field that could not be read counts as nothing refused, so a file without limits raises no
  // warning in read.
  if (!take(r_block, p_tag, values, p_count)) return true;
  bool finite = true;
  // Each entry is judged alone. With the default minimums -45, -90, 0, a stored list of -30, NaN,
  // 5 leaves -30, -90, 5 and returns false.
  for (uint32_t i = 0; i < p_count; ++i) {
    if (std::isfinite(values[i])) r_values[i] = values[i];
    else finite = false;
  }
  return finite;
}

// Reads into a local text so that a failed read leaves r_text as it was. True says just that the
// field was read; a caller that can't use an empty text tests for it, as read does for the
// aperture shape.
bool takeString(Serializer::ReadBlock& r_block, const char* p_tag, std::string& r_text) {
  std::string text;
  if (!r_block.readBlockString(p_tag, &text)) return false;
  r_text = std::move(text);
  return true;
}

// Shared by write ("CamSO") and writeSubState ("CamSOSUB"), and mirrored by readViewState. A field
// added here must be added there too, or it is stored and never restored.
void addViewState(Serializer::WriteBlock& r_block, CameraSceneObject& r_camera) {
  r_block.addFloat("camFOV", r_camera.view.fieldOfView);
  r_block.addFloat("camOsca", r_camera.view.orthoHeight);
  r_block.addFloats("camMat", r_camera.view.cameraMatrix, 16);
  float angles[3];
  // The angles are worked out again from the local rotation instead of copied from orbitAngles,
  // whose yaw can run on past 180 degrees while a yaw limit is on.
  r_camera.storedAngles(angles);
  r_block.addFloats("angles", angles, 3);
  r_block.addFloat("orbitR", r_camera.orbitDistance);
  r_block.addFloat("velMov", r_camera.moveSpeed);
  r_block.addFloat("velPan", r_camera.panVelocity);
  r_block.addFloat("panMult", r_camera.panSpeed);
  r_block.addBool("autoMov", r_camera.autoMoveSpeed);
  r_block.addBool("autoPan", r_camera.autoPanSpeed);
}

}  // namespace

// The in-class starting speeds of 1 are replaced by computed ones before the animated properties
// are bound to their members.
CameraSceneObject::CameraSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {
  moveSpeed = updateMoveSpeed();
  panVelocity = computePanVelocity(true);
  registerProperties();
}

CameraSceneObject::~CameraSceneObject() = default;

// Binds property names to the addresses of this camera's own members, so the members must stay in
// place as long as the set uses them. The names are lookup keys as well: applyScale finds "Focus
// Distance" by its text, and renaming it here alone would leave its keys unscaled.
void CameraSceneObject::registerProperties() {
  AnimatedPropertySet* set = getPropertySet();
  if (!set) return;
  PropertyGroup* dof = set->addPropertyGroup("Depth Of Field", nullptr);
  PropertyGroup* flare = set->addPropertyGroup("Flare", nullptr);
  PropertyGroup* grain = set->addPropertyGroup("Grain", nullptr);
  PropertyGroup* viewGroup = set->addPropertyGroup("View", nullptr);
  PropertyGroup* post = set->addPropertyGroup("Post Effect", nullptr);
  PropertyGroup* misc = set->addPropertyGroup("Misc", post);
  auto scalar = [&](const char* p_name, float* p_value, PropertyGroup* p_group, float p_min = 0.0f, float p_max = 0.0f) {
    set->registerAnimatedProperty(p_name, p_value, p_group, p_name, p_min, p_max);
  };
  scalar("Focus Distance", &focusDistance, dof);
  scalar("Aperture", &fStop, dof);
  scalar("Anamorphic Ratio", &anamorphicRatio, dof);
  scalar("Rotation Degrees", &apertureShape.rotation, dof);
  scalar("Strength", &flareStrength, flare);
  scalar("Coating Color", &flareCoating, flare);
  scalar("Size", &flareSize, flare);
  set->registerAnimatedProperty("Mode", &postEffect.filmGrainMode, grain, "Mode", 2);
  scalar("Intensity", &postEffect.filmGrainIntensity, grain, 0.0f, 1.0f);
  set->registerAnimatedProperty("Scale", &postEffect.filmGrainTilingMode, grain, "Scale", 2);
  scalar("Dirt Intensity", &postEffect.filmGrainDirtIntensity, grain, 0.0f, 1.0f);
  scalar("Dirt Density", &postEffect.filmGrainDirtDensity, grain, 0.0f, 100.0f);
  scalar("Dirt Size", &postEffect.filmGrainDirtSize, grain, 0.0f, 1.0f);
  scalar("Field Of View", &view.fieldOfView, viewGroup);
  set->registerAnimatedVector("Brightness", postEffect.brightness, post, true);
  set->registerAnimatedVector("Contrast", postEffect.contrast, post, true);
  set->registerAnimatedVector("Bias", postEffect.bias, post, true);
  set->registerAnimatedVector("Saturation", postEffect.saturation, post, true);
  set->registerAnimatedVector("BloomColor", postEffect.bloomColor, post, true);
  set->registerAnimatedVector("Vignette", postEffect.vignette, post, true);
  set->registerAnimatedVector("Chromatic Aberration", postEffect.chromaticAberration, post, true);
  scalar("Sharpen", &postEffect.sharpen, misc);
  scalar("Sharpen Limit", &postEffect.sharpenLimit, misc);
  scalar("Bloom Size", &postEffect.bloomSize, misc);
  scalar("Vignette Curve", &postEffect.vignetteCurve, misc);
  scalar("Barrel", &postEffect.barrel, misc);
}

namespace {
// One maker serves all cameras. A later setCameraToolMaker call replaces it, and passing null
// makes addViewportTools add nothing again.
CameraToolMaker s_cameraToolMaker = nullptr;
}  // namespace

void setCameraToolMaker(CameraToolMaker p_make) { s_cameraToolMaker = p_make; }

void CameraSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  if (!s_cameraToolMaker) return;
  // The maker fills a list of its own, so the camera's tools go in as one run, in the maker's
  // order, wherever the insertion point turns out to be.
  std::vector<SmartReference<VPTool>> own;
  s_cameraToolMaker(this, own);
  // The scan skips null entries and stops at the first transform tool. A list A, transform, B with
  // own tools C, D becomes A, transform, C, D, B; without a transform tool C and D go last.
  auto at = r_tools.end();
  for (auto it = r_tools.begin(); it != r_tools.end(); ++it)
    if (*it && (*it)->getTypeCode() == VPTOOL_TRANSFORM) {
      at = it + 1;
      break;
    }
  r_tools.insert(at, own.begin(), own.end());
}

// Every length the camera keeps has to change by the same factor, or it would no longer fit the
// scaled scene. The angle ranges in limits are left alone because an angle is the same in any
// unit.
void CameraSceneObject::applyScale(float p_factor, bool p_importedChange) {
  moveSpeed *= p_factor;
  panVelocity *= p_factor;
  orbitDistance *= p_factor;
  for (float& v : focusPoint) v *= p_factor;
  focusDistance *= p_factor;
  // The orbit distance limits are distances too: kept in the old units they would pull the
  // camera to the old near or far distance at its next move.
  limits.limMinR *= p_factor;
  limits.limMaxR *= p_factor;
  // The orthographic view's height is a length in scene units as well: kept as it was, an
  // orthographic camera (and the Top, Front and Side views) showed the scene at a new size.
  view.orthoHeight *= p_factor;
  // Keys of an animated focus distance hold lengths too. If only the member were scaled, the next
  // evaluation would put back a value in the old units.
  if (AnimatedPropertySet* set = getPropertySet())
    if (AnimatedProperty* property = set->findAnimatedProperty("Focus Distance", nullptr, true))
      property->scaleKeyValues(p_factor);
  // The placement is scaled last, so a transformChanged that results from it measures the sticky
  // focus distance to a focus point already in the new units.
  SceneObject::applyScale(p_factor, p_importedChange);
}

void CameraSceneObject::scaleNavigation(float p_factor) {
  moveSpeed *= p_factor;
  panVelocity *= p_factor;
  orbitDistance *= p_factor;
  for (float& t : transform.translation) t *= p_factor;
  // The translation was written directly into the transform, so the change has to be announced
  // here, once all three components are scaled.
  propagateTransformChanged();
}

// Corrects the step, not the angle: the limited target minus the starting angle. At pitch 80 a
// step of 20 comes back as 10. A start outside the range is pulled in even by a zero step, which
// storedAngles relies on.
void CameraSceneObject::limitAngleStep(const float p_angles[3], float r_step[4]) const {
  r_step[0] = std::fmin(std::fmax(p_angles[0] + r_step[0], -90.0f), 90.0f) - p_angles[0];
  if (!useLimits) return;
  for (int k = 0; k < 2; ++k) {
    if (!limits.limAng[k]) continue;
    // The angle after the step, measured from the range's offset. With yaw 80, offset 30, step 50
    // and maximum 90, t is 100, the step loses 10 and becomes 40, and the yaw ends at 120, which
    // is offset plus maximum.
    const float t = p_angles[k] - limits.limOffA[k] + r_step[k];
    // Max then min: a minimum above the maximum gives the maximum.
    r_step[k] += std::fmin(std::fmax(t, limits.limMinA[k]), limits.limMaxA[k]) - t;
  }
  // A pitch range set past the vertical (typed into a limit box, or given by a plugin) never
  // turns the camera over the top: the pitch stays within -90..90 whatever the limits say.
  r_step[0] = std::fmin(std::fmax(p_angles[0] + r_step[0], -90.0f), 90.0f) - p_angles[0];
}

// Follows the transform by moving orbitAngles by a limited difference. The limits hold back the
// tracked angles only; the transform and the camera matrix keep the placement they were given.
void CameraSceneObject::transformChanged() {
  matrix rotation = transform.getMatrix();
  // Scale and shear must be gone before the Euler angles are taken, since the conversion expects a
  // pure rotation.
  orthonormalizeFrame(rotation);
  const Vector3 euler = matrixToEuler(rotation);
  float step[4] = {euler.x * kRadiansToDegrees - orbitAngles[0], euler.y * kRadiansToDegrees - orbitAngles[1],
                   euler.z * kRadiansToDegrees - orbitAngles[2], 0.0f};
  // Keeps the yaw continuous across the half turn for the range test. From 170 to -170 the raw
  // step is -340; made 20, it gives 190, which lies inside a range of -90..90 around offset 180.
  // The raw step would be clamped and throw the yaw to 90.
  if (useLimits && limits.limAng[1]) {
    if (step[1] > 180.0f) step[1] -= 360.0f;
    else if (step[1] < -180.0f) step[1] += 360.0f;
  }
  limitAngleStep(orbitAngles, step);
  for (int k = 0; k < 3; ++k) {
    // Changes under a millionth of a degree are treated as rounding noise, so repeated updates
    // don't make the tracked angles creep.
    if (std::fabs(step[k]) < 1e-6f) step[k] = 0.0f;
    orbitAngles[k] += step[k];
  }
  // The angles above come from the local transform, but the view needs the world one; under a
  // parent the two differ.
  matrix world = getWorldTransform();
  orthonormalizeFrame(world);
  std::memcpy(view.cameraMatrix, world.m, sizeof(view.cameraMatrix));
  // The focus point stays where it is in the world, so a move of the camera changes its distance,
  // which is measured again here.
  if (stickyFocus) stickyFocusDistance = distanceAlongView(focusPoint);
}

// Reads just the transform, so r_angles may be orbitAngles itself, as in readFinalize. With a
// pitch limit acting, offset 0 and maximum 45, a local pitch of 60 gets a correction of -15 and is
// given as 45.
void CameraSceneObject::storedAngles(float r_angles[3]) {
  matrix rotation = transform.getMatrix();
  orthonormalizeFrame(rotation);
  const Vector3 euler = matrixToEuler(rotation);
  r_angles[0] = euler.x * kRadiansToDegrees;
  r_angles[1] = euler.y * kRadiansToDegrees;
  r_angles[2] = euler.z * kRadiansToDegrees;
  float step[4] = {0, 0, 0, 0};
  limitAngleStep(r_angles, step);
  for (int k = 0; k < 3; ++k) r_angles[k] += step[k];
}

// Treats the icon as a disc around the local origin and tests how close the ray passes to it.
// p_direction must have unit length, or the nearest point computed below is not on target.
bool CameraSceneObject::intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance,
                                     bool p_skipGizmos, float p_viewScale, bool p_perspective) {
  if (p_skipGizmos) return false;
  const float o2 = p_origin.x * p_origin.x + p_origin.y * p_origin.y + p_origin.z * p_origin.z;
  // A ray starting within 0.001 units of the camera can't pick its icon, as when looking from the
  // camera's own position.
  if (o2 < 1e-6f) return false;
  const float s = -(p_direction.x * p_origin.x + p_direction.y * p_origin.y + p_direction.z * p_origin.z);
  // The nearest point lies at or behind the ray's start, so the icon is not in front of the
  // viewer.
  if (s <= 0.0f) return false;
  const float cx = p_origin.x + s * p_direction.x, cy = p_origin.y + s * p_direction.y, cz = p_origin.z + s * p_direction.z;
  const float m = std::sqrt(cx * cx + cy * cy + cz * cz);
  // Keeps the pick size steady on screen. In perspective p_viewScale is the full angle in degrees
  // and the radius grows with distance: at 45 degrees the sines cancel, leaving 0.28 at distance
  // 10. Otherwise it is the view's size, and distance plays no part.
  const float radius = p_perspective
                           ? std::sin(p_viewScale * 3.14159265f / 360.0f) * 0.028f / std::sin(0.3926991f) * std::sqrt(o2)
                           : p_viewScale * 0.028f;
  // Written as a negated test so that a NaN on either side counts as a miss.
  if (!(m <= radius)) return false;
  // The result is how far the ray passes from the icon's centre, not a distance along the ray.
  p_distance = m;
  return true;
}

// ---- Stored form ----

bool CameraSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  const uint16_t mode = p_serializer.context;
  Serializer::WriteBlock block("CamSO", p_serializer);
  // With the fields left out, reading a snapshot back keeps the camera's current view state,
  // because take leaves a member alone when its field can't be read.
  if (mode != STREAM_UNDO_SNAPSHOT) addViewState(block, *this);
  block.addU32("camMode", view.projection);
  block.addFloat("camNear", view.nearScale);
  block.addFloat("camFar", view.farPlane);
  block.addBool("sfFrame", safeFrame);
  block.addFloat("sfAlpha", safeFrameOpacity);
  block.addBool("orbit", orbitStyle);
  std::string effect;
  postEffect.toString(effect);
  block.addString("pfx", effect);
  block.addI32("dofMode", dofMode);
  block.addFloat("dofRot", apertureShape.rotation);
  block.addString("dofShape", apertureShape.path);
  block.addBool("dofFauto", stickyFocus);
  // read fills both focusDistance and stickyFocusDistance from "dofFdist". With 10 and 25 in the
  // members, a scene file gets 25 and both come back as 25; other contexts store the plain focus
  // distance and point.
  if (mode == STREAM_SCENE_FILE && stickyFocus) {
    // The focus point stored is the one on the view axis at the sticky distance.
    float point[4];
    viewAxisPoint(stickyFocusDistance, point);
    block.addFloat("dofFdist", stickyFocusDistance);
    block.addFloats("dofFpt", point, 4);
  } else {
    block.addFloat("dofFdist", focusDistance);
    block.addFloats("dofFpt", focusPoint, 4);
  }
  block.addFloat("dofAper", fStop);
  block.addFloat("dofRatio", anamorphicRatio);
  block.addFloat("lfStrth", flareStrength);
  block.addFloat("lfCoat", flareCoating);
  block.addFloat("lfSize", flareSize);
  block.addBool("mbEnable", motionBlur);
  block.addBool("mbbLoop", motionBlurLoop);
  block.addFloat("mbSpeed", shutterSpeed);
  block.addU32("mbCount", motionBlurSamples);
  block.addBool("limUse", useLimits);
  // Only the mode is stored; read derives the axis locks from it through applyPanLimitMode.
  block.addI32("limPanM", limPanM);
  block.addBool("limNear", limits.limNear);
  block.addBool("limFar", limits.limFar);
  block.addFloat("limMinR", limits.limMinR);
  block.addFloat("limMaxR", limits.limMaxR);
  block.addBools("limAng", limits.limAng, 3);
  block.addFloats("limMinA", limits.limMinA, 3);
  block.addFloats("limMaxA", limits.limMaxA, 3);
  block.addFloats("limOffA", limits.limOffA, 3);
  block.addU64("lookAtID", lookAtID);
  block.addFloat("lookLag", lookLag);
  block.addBool("lookEnbl", lookEnbl);
  // finish comes first in the expression so that the block is closed even when the base object's
  // write failed.
  return block.finish() && ok;
}

bool CameraSceneObject::writeSubState(Serializer& p_serializer) {
  bool ok = SceneObject::writeSubState(p_serializer);
  // readSubState makes the same context test. The two must agree, or the reader would look for a
  // block that was not written.
  if (p_serializer.context != STREAM_CAMERA_STATE) return ok;
  Serializer::WriteBlock block("CamSOSUB", p_serializer);
  addViewState(block, *this);
  return block.finish() && ok;
}

void CameraSceneObject::readViewState(Serializer::ReadBlock& p_block, uint16_t p_mode) {
  take(p_block, "camFOV", &view.fieldOfView);
  take(p_block, "camOsca", &view.orthoHeight);
  take(p_block, "camMat", view.cameraMatrix, 16);
  // Taken without a test for NaN; readFinalize rebuilds the angles if one got in.
  take(p_block, "angles", orbitAngles, 3);
  takeFinite(p_block, "orbitR", &orbitDistance);
  takeFinite(p_block, "velMov", &moveSpeed);
  takeFinite(p_block, "velPan", &panVelocity);
  takeFinite(p_block, "panMult", &panSpeed);
  take(p_block, "autoMov", &autoMoveSpeed);
  take(p_block, "autoPan", &autoPanSpeed);
  // Restoring a history step moves the camera but not its focus point, so the distance is measured
  // anew. A "CamSO" read needs no such step, as it sets the distance from "dofFdist" later.
  if (p_mode == STREAM_CAMERA_STATE && stickyFocus) stickyFocusDistance = distanceAlongView(focusPoint);
}

void CameraSceneObject::read(Serializer& p_serializer) {
  const uint16_t mode = p_serializer.context;
  SceneObject::read(p_serializer);
  flags |= SOF_TRANSFORMABLE;
  // Declared outside the block's scope because the "CamSO" block must be closed before the control
  // block after it can be opened.
  bool legacyControl = false;
  {
    Serializer::ReadBlock block("CamSO", p_serializer);
    if (!block.found()) return;
    readViewState(block, mode);
    take(block, "camMode", &view.projection);
    take(block, "camNear", &view.nearScale);
    take(block, "camFar", &view.farPlane);
    take(block, "sfFrame", &safeFrame);
    take(block, "sfAlpha", &safeFrameOpacity);
    take(block, "orbit", &orbitStyle);
    legacyControl = block.findField("camCtl") || block.findField("control");
    std::string effect;
    // A cut-off or foreign text keeps the post effect as it is, the rest of the camera still reads.
    if (takeString(block, "pfx", effect) && !readPostEffectText(effect, postEffect))
      logWarning("CameraSceneObject::read - the post effect of camera '%s' is unreadable, kept as it was",
                 name.c_str());
    bool dofOn = false;
    // The on/off field wins when present and can give modes 0 and 1 only; mode 2 comes from
    // "dofMode" alone.
    if (take(block, "dofOn", &dofOn)) dofMode = dofOn ? 1 : 0;
    else take(block, "dofMode", &dofMode);
    take(block, "dofFdist", &focusDistance);
    stickyFocusDistance = focusDistance;
    take(block, "dofFauto", &stickyFocus);
    // Without a stored point, sticky focus gets one from the distance. This has to follow the view
    // state, the distance and the sticky flag, all read above.
    if (!take(block, "dofFpt", focusPoint, 4) && stickyFocus) focusPointFromDistance();
    take(block, "dofAper", &fStop);
    take(block, "dofRatio", &anamorphicRatio);
    std::string shape;
    if (takeString(block, "dofShape", shape) && !shape.empty()) apertureShape.set(shape, true);
    take(block, "dofRot", &apertureShape.rotation);
    take(block, "lfStrth", &flareStrength);
    take(block, "lfCoat", &flareCoating);
    take(block, "lfSize", &flareSize);
    take(block, "mbEnable", &motionBlur);
    take(block, "mbbLoop", &motionBlurLoop);
    take(block, "mbSpeed", &shutterSpeed);
    if (take(block, "mbCount", &motionBlurSamples))
      motionBlurSamples = std::min(motionBlurSamples, kMaxMotionBlurSamples);
    // Replaces the shared flag, so the last camera read decides for all of them.
    take(block, "limUse", &useLimits);
    take(block, "limPanM", &limPanM);
    applyPanLimitMode();
    take(block, "limNear", &limits.limNear);
    take(block, "limFar", &limits.limFar);
    bool limitsFinite = takeFiniteLimits(block, "limMinR", &limits.limMinR, 1);
    // The non-short-circuit &= matters: after one refused value the remaining limit fields are
    // still read.
    limitsFinite &= takeFiniteLimits(block, "limMaxR", &limits.limMaxR, 1);
    take(block, "limAng", limits.limAng, 3);
    limitsFinite &= takeFiniteLimits(block, "limMinA", limits.limMinA, 3);
    limitsFinite &= takeFiniteLimits(block, "limMaxA", limits.limMaxA, 3);
    limitsFinite &= takeFiniteLimits(block, "limOffA", limits.limOffA, 3);
    if (!limitsFinite)
      logWarning("CameraSceneObject::read - camera '%s' has limits that are not numbers; they keep their defaults",
                 name.c_str());
    take(block, "lookAtID", &lookAtID);
    take(block, "lookLag", &lookLag);
    take(block, "lookEnbl", &lookEnbl);
  }
  if (legacyControl) {
    // Older files keep the orbit radius in a block of its own right after the camera's; a
    // file without it must not lose the blocks that follow.
    const bool rewind = p_serializer.rewindOnMiss;
    p_serializer.rewindOnMiss = true;
    {
      Serializer::ReadBlock control("CamSOCtl", p_serializer);
      if (control.found()) take(control, "radius", &orbitDistance);
    }
    // Put back once the control block is closed, so later reads from this serializer treat a
    // missing block as they did before.
    p_serializer.rewindOnMiss = rewind;
    // For these files the camera matrix decides the placement, overriding what the base object's
    // blocks gave.
    setWorldTransform(matrixFromColumns(view.cameraMatrix));
  }
}

void CameraSceneObject::readSubState(Serializer& p_serializer) {
  SceneObject::readSubState(p_serializer);
  if (p_serializer.context != STREAM_CAMERA_STATE) return;
  Serializer::ReadBlock block("CamSOSUB", p_serializer);
  if (block.found()) readViewState(block, STREAM_CAMERA_STATE);
}

// Brings the derived state in line after reading. The order matters: an animated pose must be
// applied before the camera matrix is taken from the world transform, and that matrix replaces the
// one read from "camMat".
void CameraSceneObject::readFinalize() {
  // A NaN would never clear by itself, since transformChanged adds a difference computed from the
  // old angle. One bad entry makes all three be rebuilt.
  if (std::isnan(orbitAngles[0]) || std::isnan(orbitAngles[1]) || std::isnan(orbitAngles[2])) storedAngles(orbitAngles);
  if (isAnimationDriven()) applyAtTime(*this, currentPoseTime(*this), true);
  matrix world = getWorldTransform();
  orthonormalizeFrame(world);
  std::memcpy(view.cameraMatrix, world.m, sizeof(view.cameraMatrix));
}

void copyCameraToRenderOptions(const CameraSceneObject& p_camera, SceneRenderOptions& r_options) {
  // Saved first because the assignment of the whole view block below overwrites them with the
  // camera's own values.
  const uint32_t width = r_options.width, height = r_options.height;
  const float resolutionScale = r_options.resolutionScale;
  // The cast limits the assignment to the view part of the options, leaving the other settings to
  // be filled one by one.
  static_cast<CameraView&>(r_options) = p_camera.view;
  r_options.holdProjectionRange();
  r_options.eyePullBack = 0.0f;
  r_options.width = width;
  r_options.height = height;
  r_options.resolutionScale = resolutionScale;
  r_options.depthOfFieldMode = p_camera.dofMode;
  r_options.focusDistance = p_camera.focusDistance;
  r_options.fStop = p_camera.fStop;
  r_options.apertureRatio = p_camera.anamorphicRatio;
  // The flag and both distances are handed over as they are; which distance applies is not decided
  // here.
  r_options.stickyFocus = p_camera.stickyFocus;
  r_options.stickyFocusDistance = p_camera.stickyFocusDistance;
  r_options.aperture = p_camera.apertureShape;
  r_options.apertureRotation = p_camera.apertureShape.rotation;
  r_options.flareStrength = p_camera.flareStrength;
  r_options.flareCoating = p_camera.flareCoating;
  r_options.flareSize = p_camera.flareSize;
  r_options.motionBlur = p_camera.motionBlur;
  r_options.motionBlurFrameWrap = p_camera.motionBlurLoop;
  r_options.shutterTime = p_camera.shutterSpeed;
  r_options.motionBlurSamples = p_camera.motionBlurSamples;
}

}  // namespace orvo
