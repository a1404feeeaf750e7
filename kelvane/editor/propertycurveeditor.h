// PropertyCurveEditor: the graph control of the "Keyframes" window. One GraphCurveData per
// animated property chosen in the property explorer, stacked (one row per curve, curve 0 on
// top) or overlapped (all curves in one area). Time runs across: the timeline's selected range
// fills the graph at zoom 1; each curve has its own value range. The control keeps zoom and
// pan, lays the curves out every frame, draws markers, the playback line, shading outside the
// range, the time scaler's preview, the curves and the keyframe scaler boxes, and offers the
// editing commands of the toolbar, the timeline and Python.
//
// Input: picking and selecting keys (Ctrl toggles), the rubber band, key drags with an axis
// lock (Ctrl) that stop short of unselected keys, tangent handles, the playback line, right
// button scrubbing, double-click to add a key, Alt+drag pan and zoom, the wheel, key commands
// with repeat (Ctrl+arrows move keys and values, Alt+arrows and "="/"-" pan and zoom) and a
// floating box to type a selected key's value (with values shown).
//
// Coordinates: the inner area is the control's rectangle without its side margins; the graph
// area is the inner area zoomed about its centre and panned. The curve mapping puts
// selectedStart at the graph's left and selectedEnd at its right; the cell mapping puts the left
// edge of frame selectedStart at the left and the right edge of selectedEnd at the right.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "cpr/blendstate.h"
#include "editor/clipboardtrackdata.h"
#include "editor/graphcurvedata.h"
#include "editor/keyframescaler.h"
#include "gui/valuetracker.h"

namespace orvo {

class AnimatedPropertyEditor;
class ContextTextBox;
class MaterialResource;
class Scene;
class TimelineView;

class PropertyCurveEditor : public ValueTracker {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PCED");
  static constexpr float kDoubleClickWindow = 0.33f;  // from a left release to the next left press
  enum RepeatKey { REPEAT_UP, REPEAT_DOWN, REPEAT_LEFT, REPEAT_RIGHT, REPEAT_EQUALS, REPEAT_MINUS, kRepeatKeys };
  enum Image : uint32_t {
    IMAGE_FRAME,
    IMAGE_FRAME_BORDER,
    IMAGE_SECONDS_MARKER,
    IMAGE_FRAMES_MARKER,
    IMAGE_PLAYBACK_LINE,
    IMAGE_TIME_STRETCH,
    IMAGE_EMPTY,
    IMAGE_OUT_OF_BOUNDS,
    IMAGE_TIME_SCALE_MASK,
    IMAGE_COUNT
  };
  static const char* const kImageNames[IMAGE_COUNT];

  explicit PropertyCurveEditor(std::function<Scene*()> p_sceneSource = nullptr);
  ~PropertyCurveEditor() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool onKeyDown(const Input& p_input) override;
  bool onMouseWheel(float p_delta, const Input& p_input) override;
  // The input snapshot of every frame: repeat timers, modifiers, Ctrl and Shift edges.
  void processKeyboard(const Input& p_input) override;
  void setFocused(bool p_focused) override;

  Scene* scene() const { return sceneSource ? sceneSource() : nullptr; }
  // The window that owns the editor (null in a bare control).
  AnimatedPropertyEditor* window = nullptr;
  std::function<Scene*()> sceneSource;

  // ---- Curves ----
  GraphCurveData* getCurve(uint32_t p_index) const;
  uint32_t curveCount() const { return uint32_t(curves.size()); }
  GraphCurveData* findCurve(const AnimatedProperty* p_property) const;
  void addObjectCurve(AnimatedProperty* p_property, const SceneObject& p_object);
  void addMaterialCurve(AnimatedProperty* p_property, const MaterialResource& p_material);
  void clearCurves();
  // Between the two, curves are added without refitting the scaler boxes and the timeline's
  // key marks each time; the end does both once. Thousands of explorer rows selected made
  // every added curve redo that work for all of them.
  void beginCurveBatch();
  void endCurveBatch();

  // ---- Selection ----
  void selectAll(bool p_select, bool p_onlyInRange);
  void selectKeysAtFrame(uint32_t p_frame);
  uint32_t selectionCount() const;
  void refreshFrameIndices();
  // Rebuilds every curve's key indices from its selected frames, after keys were inserted.
  void refreshKeyFrameIndices();
  bool timelineKeysFree() const;

  // ---- Editing ----
  void setInterpolation(int32_t p_mode);
  void addKeyAtCurrentFrame();
  void deleteSelectedKeyFrames();
  void moveSelectedFrames(int32_t p_delta);
  bool wouldOverlap(int32_t p_delta);
  bool shiftSelectedValues(float p_pixels);
  void copySelectedKeys();
  void pasteKeys();
  void applyScalers();
  void resetScalers();
  void postChange();

  // ---- View ----
  void resetView();
  void clampView();

  // ---- Geometry (control's parent space, like its quad) ----
  GUIQuad innerArea() const;
  GUIQuad graphArea() const;
  GUIQuad curveRow(uint32_t p_index) const;
  // The frame under a root-space x (cell mapping, halves up, 0 before the start).
  uint32_t frameAtPointer(float p_rootX) const;
  // x of a frame by the curve mapping, in the control's parent space.
  float curveX(double p_frame) const;

  // ---- Input helpers ----
  bool knotAtPointer(uint32_t& r_curve, uint32_t& r_frame) const;
  GraphCurveData* curveAtPointer(float p_radius) const;
  bool pressHandle(float p_x, float p_y);
  bool hitPlaybackLine(float p_x, float p_y);
  bool dragSelectedKeys(float p_dy);
  void applyRubberBand();
  bool openValueTextBox(float p_x, float p_y);
  void getEntryFromFloatingTextBox(const char* p_text);
  // The per-frame repeat and double-click timing for a frame time.
  void runTimers(float p_seconds, bool p_focused);
  // Home: the tangents of the selected keys reset.
  bool resetTangents();
  // True when 3 or 4 curves of one group are labelled as colour channels.
  bool isColorSet() const;

  std::vector<std::unique_ptr<GraphCurveData>> curves;
  KeyFrameScaler multiScaler;
  bool multiScalerActive = false;
  bool showValues = false;
  bool overlapped = false;
  float valueZoom = 1.0f;
  float zoom = 1.0f;
  float zoomStep = 1.1f;
  float minZoom = 0.01f;
  float panX = 0.0f, panY = 0.0f;
  float leftMargin = 5.0f, rightMargin = 6.0f;
  float knotPickRadius = 8.0f, playheadPickRadius = 8.0f, curvePickRadius = 8.0f;
  float doubleClickTimer = 0.0f;
  double doubleClickStart = -1.0e9;  // when the left release that opened the window happened (Input::releaseTime)
  bool rubberBandActive = false, playheadDrag = false;
  bool frameDragEnabled = true, valueDragEnabled = true, ctrlPickUnselected = true;
  int32_t appliedFrameOffset = 0;
  int64_t hoverFrame = -1;
  float dragStart[2] = {0.0f, 0.0f}, dragCurrent[2] = {0.0f, 0.0f};
  bool ctrlHeld = false, shiftHeld = false, altHeld = false;
  bool held[kRepeatKeys] = {};
  bool leftDown = false, rightDown = false, middleDown = false;
  float repeatTimers[kRepeatKeys] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  float repeatInterval = 0.1f;
  float pointerRoot[2] = {0.0f, 0.0f}, pointerLocal[2] = {0.0f, 0.0f}, dragAnchor[2] = {0.0f, 0.0f};
  bool leftPressInGraph = false;
  SmartReference<TextureResource> images[IMAGE_COUNT];
  cpr::BlendState curveBlend;
  ClipBoardTracks clipboardTracks;
  int32_t editBoxCurve = -1;
  int64_t editBoxFrame = -1;  // the frame of the key the value box edits (any key frame), -1 none
  SmartReference<ContextTextBox> editBox;

 private:
  void loadImages();
  TimelineView* timelineView() const;
  void refreshKeyedFrames();
  void refreshSelectedKeyFrames();
  // Inner-normalised position of a root-space point.
  void innerNormalised(float p_rootX, float p_rootY, float& r_x, float& r_y) const;
  // Graph-normalised position of a root-space point.
  void graphNormalised(float p_rootX, float p_rootY, float& r_x, float& r_y) const;
  // Stacked: the curve index for a graph-normalised y and its curve-normalised y.
  uint32_t rowOf(float p_y, float& r_curveY) const;
  void updatePointer(float p_rootX, float p_rootY);
  // Cell-mapped time (seconds) of an inner x in the control's parent space.
  double cellTimeAt(float p_x) const;
  float cellX(double p_seconds) const;
  bool anyScalerDragging() const;
  float lineHeight() const;
  bool hasCurveFor(const AnimatedProperty* p_property) const;
  void curvesAdded();
  double m_lastTick = -1.0;
  bool m_batching = false;
  std::unordered_set<const AnimatedProperty*> m_batchProperties;
};

}  // namespace orvo
