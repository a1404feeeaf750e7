// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolTransform: the move/rotate/scale gizmo of the scene viewport. It draws handles around a
// pivot, hit-tests the cursor against them, turns drags into translation, rotation and scale
// edits and hands each edit as a matrix to a Target, which applies it and names the undo step.
// Presses that hit no handle go to a Selector. One class with a handle mask serves the full
// transform tool and its reduced variants (selection, translation, scale, rotation).
//
// Handles 1-18: 1-3 translate axes, 4-6 rotation rings, 7-9 scale axes, 10-12 plane
// translation (XY, XZ, YZ), 13-15 plane scale, 16 centre (view-plane translation), 17 view ring,
// 18 uniform scale. Mask bits: 0x001 translate axes, 0x002 rings, 0x004 scale axes, 0x010
// plane translation, 0x020 uniform scale, 0x040 centre, 0x080 view ring, 0x100 plane scale.
//
// Matrices are 16 floats whose first three groups of four are the frame's X, Y and Z axes and
// whose fourth is its origin (orvo::matrix's layout); "A then B" is applyThen(A, B).
//
// The gizmo size s is the world length of 160 pixels at the pivot; every handle dimension is a
// multiple of it. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "core/vector.h"
#include "render/cameraview.h"
#include "gui/textbox.h"
#include "render/linerender.h"
#include "scene/vptool.h"
#include "scene/xform.h"

namespace orvo {

class Control;
class Scene;

// The per-type settings record of the transform family.
struct VPToolTransformSettings : VPToolTypeSettings {
  uint8_t enableSelection = 1;
  uint8_t rotationSnapping = 0;
  float rotationStep = 15.0f;       // degrees
  bool translationSnapping = false;
  float translationStep = 0.5f;     // scene units
  uint8_t worldSpace = 0;
};

class VPToolTransform : public VPTool {
 public:
  // What a transform tool edits.
  class Target : public SmartReferenceObject {
   public:
    // Nothing to edit: no gizmo is drawn and no handle is hit.
    virtual bool isEmpty() = 0;
    // Edits are refused; the rings draw grey.
    virtual bool isLocked() = 0;
    // The gizmo frame: axes in the first three groups, the pivot in the fourth.
    virtual void getTransform(matrix& r_frame, bool p_worldSpace) = 0;
    // One edit. relative: the delta is expressed in the gizmo frame (new = delta x old, the
    // delta applied first); otherwise in world space (new = old x delta). pivotOnly moves the
    // pivot and not the object; scaleOnly marks a pure scale. False when the edit was refused
    // and nothing changed (a result that is no finite number, a frame that cannot be inverted).
    virtual bool setTransform(const matrix& p_delta, bool p_relative, bool p_pivotOnly, bool p_scaleOnly,
                              std::string p_undoLabel) = 0;
  };

  // Takes the presses that hit no handle.
  class Selector : public SmartReferenceObject {
   public:
    virtual bool select(const ToolInput& p_input) = 0;
    virtual void draw(const SceneRenderOptions& p_view) = 0;
  };

  class TargetScene;
  class SceneObjectSelector;

  // The camera quantities of one view that the drag rules read.
  struct ViewBlock {
    float width = 0.0f, height = 0.0f;  // the viewport's size in GUI units, whatever its resolution
    float fieldOfView = 45.0f;          // vertical, degrees
    float orthoHeight = 1.0f;
    Vector3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, -1}, position{0, 0, 0};
    bool orthographic = false;
    static ViewBlock fromCamera(const CameraView& p_camera);
  };

  static constexpr uint32_t kMaskFull = 0xE7;
  static constexpr uint32_t kMaskTranslation = 0x51;
  static constexpr uint32_t kMaskScale = 0x124;
  static constexpr uint32_t kMaskRotation = 0x82;

  VPToolTransform(SmartReference<Target> p_target, uint32_t p_handleMask);
  ~VPToolTransform() override;

  uint32_t getTypeCode() const override;
  const char* getName() const override;
  void bindTypeSettings() override;
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  void handleShortcuts(const Input& p_input) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void placeToolSettings(AutoWindow& r_window) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void setActive(bool p_on) override;

  // ---- Own virtual operations ----
  // Applies the numeric fields (the numeric transform as typed).
  virtual void applyUserTransform();
  // False in a subclass whose clicks must never select scene objects.
  virtual bool allowsSelection() { return true; }
  // One drag step between the previous and the current cursor ray.
  virtual void dragHandle(const ViewBlock& p_view, const Vector3& p_previousOrigin, const Vector3& p_origin,
                          const Vector3& p_previousDirection, const Vector3& p_direction);
  // The hit test and the drawing skip handles for which this is false.
  virtual bool isHandleEnabled(int32_t) { return true; }

  // ---- Queries ----
  // The world length of 160 pixels at p_pivot for the view; 1 for a viewport of height 0.
  static float gizmoSize(const ViewBlock& p_view, const Vector3& p_pivot);
  // The hit test (press or hover mode); true when a handle was set.
  bool hitTest(const ToolInput& p_input, bool p_press);
  uint32_t getHandleMask() const { return handleMask; }
  // 0x51 while pivot editing on a tool with translation, else the tool's mask.
  uint32_t effectiveMask() const;
  bool hasTranslation() const { return (handleMask & 0x51) != 0; }
  bool hasRotation() const { return (handleMask & 0x82) != 0; }
  // The settings record (the defaults before the first activation).
  VPToolTransformSettings& settings();
  const SmartReference<Target>& getTarget() const { return target; }
  const SmartReference<Selector>& getSelector() const { return selector; }
  // The undo label and the is-scale flag of a handle's drag rule.
  static const char* handleLabel(int32_t p_handle);
  static bool isScaleHandle(int32_t p_handle);
  // The numeric transform's nine fields (translation, rotation, scale), for the panel.
  float* numericField(int p_index);
  // The accumulated edit and the numeric fields start again from identity, as at activation:
  // for an edit of the tool's taken back without the tools being rebuilt (a camera undo).
  void restartEdit();
  // The "Center Pivot" action: every selected object's pivot to the centre of its bounds.
  static void centerPivotOfSelection(Scene* p_scene);
  // The settings panel's controls named for scripted runs: the nine numeric boxes and the two
  // step boxes (null in the compact form or when absent).
  SmartReference<TextBox> numericBoxes[9];
  SmartReference<TextBox> rotationStepBox, translationStepBox;

  // ---- Process-wide state ----
  static bool pivotEditing;
  static bool pivotRestore;
  static uint64_t pivotRestoreUid;

  // ---- State ----
  SmartReference<Target> target;
  SmartReference<Selector> selector;
  int32_t activeHandle = 0;
  int32_t hoveredHandle = 0;
  float grabOffset[3] = {0, 0, 0};
  SmartReference<LineRender::Mesh> handleMeshes[19];
  uint32_t handleMask = 0;
  Vector4 rawTranslation{0, 0, 0, 0};
  Vector4 appliedTranslation{0, 0, 0, 0};
  float rawAngle = 0.0f;
  float appliedAngle = 0.0f;
  matrix accumulatedEdit = matrix::identity();
  XForm numericTransform;
  ViewBlock lastView;  // the camera block of the last drag
  bool capturedCursor = false;

  // Images of the gizmo (loaded at construction).
  SmartReference<TextureResource> axisImage, centreImage, pivotImage, emptyRectImage, ringImage;

  // The toolbar image of the class (one process-wide reference per file).
  void loadIcon(const char* p_file);

 private:
  // No gizmo: an empty target, or the view's own camera as the only selection.
  bool gizmoHidden(const SceneRenderOptions& p_options);
  // The only selected object is what the viewport looks from: its camera (a standard view's
  // own camera included) or the object it looks through.
  static bool selectionIsViewer(Viewport* p_viewport);
  void fillPanel(AutoWindow& r_window, bool p_compact);
  void loadGizmoResources();
  void setNumericFromAccumulated();
  // Ends the current drag: releases a captured cursor, clears the active handle and the drag's
  // raw and applied values.
  void endDrag();
};

// The reduced variants, each its own type code, name, mask and toolbar image.
class VPToolSelectionOnly;
class VPToolTranslationOnly;
class VPToolScaleOnly;
class VPToolRotationOnly;

// Registers XFRM, SLCT, TRSL, SCLE and ROT8 with the tool factory (each over a new scene target
// of the editor's scene); repeated calls do nothing more.
void registerTransformTools();

// Lets go of the gizmo images, the toolbar images and the shared ring meshes (before the GPU
// device goes away); tools made later load them again.
void releaseTransformToolResources();

}  // namespace orvo
