// CameraSceneObject (CAMO): a camera in the scene.
//
// A transformable object holding everything a view of the scene needs besides the scene: the
// view block the renderer copies (projection, field of view, clip planes, camera matrix, lens
// shift and scale), the lens (depth of field, aperture shape, anamorphic ratio, flare, motion
// blur), the post-processing record, the safe frame, the navigation state the viewports drive
// (orbit style and distance, angles, move and pan speeds, limits) and a follow target.
//
// Stored form: after the base object's blocks one block "CamSO" (the view-state fields only
// outside whole-scene undo snapshots, which leave the camera's placement to its own history);
// the camera history keeps the view state in "CamSOSUB". Older files may carry "dofOn" in place
// of "dofMode", and a "camCtl"/"control" marker followed by a block "CamSOCtl" with the orbit
// radius. A field of the wrong size is reported and its member kept.
//
// Angles are degrees; matrices use the shared layout of core/matrix.h (the camera looks along
// its -Z axis; "row k" below is the axis column k of that layout, row 3 the translation).
// The property panel and the viewport tools of cameras live with the GUI and the tools; this
// class has what they call. Main thread only.
#pragma once

#include <cstdint>

#include "core/serializer.h"
#include "render/cameraview.h"
#include "render/posteffect.h"
#include "resource/textureresource.h"
#include "scene/transformsceneobject.h"

namespace orvo {

struct SceneRenderOptions;
class Control;

// The navigation limits of one camera. Only the pitch (0) and yaw (1) entries of the angle
// arrays act; the roll entries are stored.
struct CameraLimits {
  bool limNear = false;  // minimum orbit distance on
  bool limFar = false;   // maximum orbit distance on
  float limMinR = 0.0f;  // minimum orbit distance
  float limMaxR = 0.0f;  // maximum orbit distance
  bool limAng[3] = {false, false, false};  // pitch, yaw, roll limit on
  float limMinA[3] = {-45.0f, -90.0f, 0.0f};  // degrees, relative to limOffA
  float limMaxA[3] = {45.0f, 90.0f, 0.0f};
  float limOffA[3] = {0.0f, 0.0f, 0.0f};     // offsets of the ranges
  bool panAxisLock[3] = {false, false, false};  // world X, Y, Z movement locked (from the pan mode)
  // Set once a limit was enabled: the minimum distance, maximum distance, pitch and yaw limits
  // are seeded from the camera only on first use.
  bool usedNear = false;
  bool usedFar = false;
  bool usedPitch = false;
  bool usedYaw = false;
};

// The camera's own viewport tools (the camera tool CAMR, focus FOCU and centre CENT), made for
// one camera by the maker the viewport library installs; without a maker a camera adds none.
class CameraSceneObject;
class VPTool;
using CameraToolMaker = void (*)(CameraSceneObject* p_camera, std::vector<SmartReference<VPTool>>& r_tools);
void setCameraToolMaker(CameraToolMaker p_make);

class CameraSceneObject : public TransformSceneObject {
 public:
  explicit CameraSceneObject(Scene* p_scene);
  ~CameraSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("CAMO"); }
  // Scales move and pan speeds, orbit distance, focus point and distance and the "Focus
  // Distance" keys, then the placement.
  void applyScale(float p_factor, bool p_importedChange) override;
  // The part of applyScale that the camera history keeps rather than the scene's undo steps:
  // the placement, the orbit distance and the move and pan speeds.
  void scaleNavigation(float p_factor);
  // Tracks the angles (within the limits) and refreshes the camera matrix.
  void transformChanged() override;
  // The camera, focus and centre tools right after the last transform tool (XFRM), else at
  // the end of the list.
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  // Icon pick in the camera's local frame.
  bool intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance, bool p_skipGizmos,
                    float p_viewScale, bool p_perspective) override;
  bool write(Serializer& p_serializer) override;
  bool writeSubState(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  void readSubState(Serializer& p_serializer) override;
  void readFinalize() override;
  bool skipsSubState() const override { return false; }

  // The view-state fields of a "CamSO" or "CamSOCtl" block (camFOV through autoPan).
  void readViewState(Serializer::ReadBlock& p_block, uint16_t p_mode);
  // The "angles" value: the local rotation's Euler angles with the limit correction of a
  // zero step.
  void storedAngles(float r_angles[3]);
  void setPostEffect(const PostEffect& p_effect) { postEffect = p_effect; }

  // ---- Orbit and free look ----
  void orbitPitch(float p_amount);
  void orbitYaw(float p_amount);
  void orbitRoll(float p_amount);
  // The local matrix from orbitAngles about the orbit centre.
  void rebuildOrbitTransform();
  // With orbit style, the point orbitDistance in front of the camera; else its position.
  void getOrbitCenter(float r_center[4]);
  float* getOrbitAngles() { return orbitAngles; }
  float getOrbitDistance() const { return orbitDistance; }
  void setOrbitDistance(float p_distance) { orbitDistance = p_distance < 0.0f ? 0.0f : p_distance; }

  // ---- Moving ----
  void panHorizontal(float p_amount);
  void panVertical(float p_amount);
  void moveLocal(const float p_vector[3]);
  void dolly(float p_amount);
  // Returns 2 tan(fov / 2) of the lens after the zoom.
  float zoomLens(float p_amount);
  // Zeroes the world components of a local step that the pan limits lock.
  void restrictMove(float r_step[3]);
  float updateMoveSpeed();
  float computePanVelocity(bool p_useScene);

  // ---- Framing ----
  // Box of min x, y, z then max x, y, z. A box with a non-finite coordinate, or one too large
  // to frame from a place in the float range, changes nothing (false).
  // p_aspect is the width over the height of the frame the box must fit: the vertical field of
  // view (or view size) bounds the framing, and so does the horizontal one of a frame narrower
  // than it is high.
  bool frameBounds(const float p_box[6], float p_aspect = 1.0f);
  void fieldOfViewChanged();

  // ---- Focus ----
  void setFocusPoint(const float p_point[4]);
  void focusPointFromDistance();
  void focusPointFromStickyDistance();
  void focusDistanceFromPoint();
  void stickyDistanceFromPoint();

  // ---- Follow target ----
  // Null clears the target; the camera itself is refused (it never follows itself).
  void setLookAtTarget(SceneObject* p_target, bool p_snap);
  void updateLookAt();
  SmartReference<SceneObject> getLookAtTarget() const { return lookAtTarget; }

  // ---- Limits ----
  void clampAngleStep(float r_step[4]);
  void clampOrbitDistanceStep(float& r_step);
  void applyPanLimitMode();
  void enforceMinimumLimits();
  void enforceMaximumLimits();
  void centerYawRange();
  void wrapYawOffset();
  void dragLimits(float r_step[4]);
  bool isNearMinimumLimit(int p_axis) const;
  bool isNearMaximumLimit(int p_axis) const;
  bool isWellInsideLimits() const;

  // ---- Limit handles (0 none, 1 centre, 2/3 minimum/maximum pitch, 4/5 minimum/maximum yaw) ----
  float limitHandleSphereRadius() const;
  void limitHandleOffset(int p_handle, float r_offset[4]) const;
  float limitHandlePickRadius(int p_handle) const;
  int pickLimitHandle(const float p_origin[3], const float p_direction[3]);
  bool isLimitHandleHighlighted(int p_handle) const;
  // Drags activeLimitHandle between two pick rays of a viewport whose camera-to-world matrix
  // is p_viewCamera; moves the limits only, not the camera.
  void dragLimitHandle(const matrix& p_viewCamera, const float p_previousOrigin[3], const float p_previousDirection[3],
                       const float p_origin[3], const float p_direction[3]);

  // ---- Data (initial values are the constructor's) ----
  int32_t activeLimitHandle = 0;
  int32_t hoveredLimitHandle = 0;
  bool limitHandleJustPressed = false;  // a handle was pressed and its drag has not moved a limit yet
  SmartReference<SceneObject> lookAtTarget;  // resolved follow target
  uint64_t lookAtID = 0;                     // uid of the follow target, 0 for none
  float lookLag = 50.0f;                     // above 1: each update moves the aim 1/lookLag of the way
  float lookAtPoint[4] = {0, 0, 0, 0};       // last smoothed aim point
  bool lookEnbl = false;                     // keep aiming at the follow target
  int32_t limPanM = 0;                       // pan limits: 0 None, 1 Locked, 2 Y-Only
  // The view block the renderer copies. Its orthographic height is the camera's orthoScale,
  // nearScale its near multiplier, farPlane its far distance, projection its projection mode;
  // cameraMatrix is held equal to the orthonormalised world transform.
  CameraView view;
  bool safeFrame = false;
  float safeFrameOpacity = 0.75f;
  ApertureTexture apertureShape;  // bokeh shape and its rotation (degrees)
  int32_t dofMode = 0;            // 0 Off, 1 Post Effect, 2 Ray Traced
  float focusDistance = 10.0f;
  float fStop = 2.82842708f;      // 2 sqrt 2
  float anamorphicRatio = 1.0f;
  bool stickyFocus = false;       // focus follows focusPoint
  float stickyFocusDistance = 10.0f;
  float focusPoint[4] = {0, 0, 0, 0};  // world space; w carried along
  float flareStrength = 1.0f;
  float flareCoating = 0.0f;
  float flareSize = 5.0f;
  bool motionBlur = false;
  bool motionBlurLoop = false;
  float shutterSpeed = 1.0f / 60.0f;  // seconds
  // The lens panel's range: a final render makes samples + 1 instants, so four billion (a broken
  // or hand-made file) would render for days.
  static constexpr uint32_t kMaxMotionBlurSamples = 65536;
  uint32_t motionBlurSamples = 16;  // 0..kMaxMotionBlurSamples
  PostEffect postEffect;
  bool orbitStyle = true;
  bool autoMoveSpeed = true;
  bool autoPanSpeed = true;  // stored only
  float moveSpeed = 1.0f;    // follows the scene size while autoMoveSpeed is on
  float panSpeed = 1.0f;
  float panVelocity = 1.0f;
  float orbitDistance = 0.0f;
  float orbitAngles[3] = {0, 0, 0};  // pitch, yaw, roll
  float focalLength = 0.0f;          // millimetres on a 24 mm frame height
  CameraLimits limits;
  bool editingLimits = false;
  bool symmetricLimitDrag = false;
  bool keepFramingOnFovChange = false;
  float previousFieldOfView = -1.0f;

  // The property panel's aperture list, f-stop dial, "Focus Distance" slider and its number box
  // while a panel shows this camera (the focus tool steps the dial). Not owned: the panel sets
  // them when it builds and clears them when it is rebuilt or its controls go away.
  Control* apertureList = nullptr;
  Control* fStopDial = nullptr;
  Control* focusDistanceSlider = nullptr;
  Control* focusDistanceBox = nullptr;

  // Makes the navigation limits act in the viewports; one flag for all cameras, stored by
  // every camera and set by reading any.
  static bool useLimits;

 private:
  void registerProperties();
  // The limit correction of an angle step taken from the given angles (pitch within -90..90
  // always, the pitch and yaw ranges while the limits act).
  void limitAngleStep(const float p_angles[3], float r_step[4]) const;
  // An orbit distance after the distance limits (clampOrbitDistanceStep's result).
  float limitedOrbitDistance(float p_distance) const;
  void viewAxisPoint(float p_distance, float r_point[4]) const;
  float distanceAlongView(const float p_point[4]) const;
};

// What a render through the camera takes from it: the view block (the output size and
// resolution scale of r_options are kept) and the lens settings (depth of field, aperture,
// flare, motion blur).
void copyCameraToRenderOptions(const CameraSceneObject& p_camera, SceneRenderOptions& r_options);

}  // namespace orvo
