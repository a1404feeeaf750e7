// GraphCurveData: the model of one curve of the keyframe curve editor. It binds one animated
// property of a scene object (or of the selected material) to a rectangle of the editor,
// keeps the curve's colour, label and displayed value range, the selection of keys and the
// tangent-handle state of a single selected key, and carries every edit the editor makes on
// the property's keys: moving in time and value, interpolation modes, deleting, scaling with
// the keyframe scaler box, dragging tangent handles. Drawing and input live with the editor.
//
// Positions: a frame f is nx(f) = (f/fps - start/fps) / (end/fps - start/fps) over the
// timeline's selected range [start, end]; a value v is ny(v) = (v - displayMin) /
// (displayMax - displayMin). Rectangles are GUIQuads, y up.
//
// frameIndices (selected frames) is the truth of the selection; keyframeIndices (their key
// indices) is rebuilt from it whenever the two may disagree. Every edit first requires
// isEditable (an object curve whose object is locked refuses; the selection still changes).
// Problems are logged warnings; the operation goes on or reports false.
//
// Not counted; the editor owns its curves. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "editor/keyframescaler.h"
#include "gui/guiquad.h"

namespace orvo {

class AnimatedProperty;
class Control;
struct TextStyle;
class AnimatedPropertySet;
class MaterialResource;
class Scene;
class SceneObject;
class TextureResource;
class Timeline;

// The handles of the one selected key, in positions normalised to the curve's rectangle.
struct TangentHandleState {
  uint32_t keyIndex = 0;
  float inX = 0.0f, inY = 0.0f;
  bool inActive = false;
  float outX = 0.0f, outY = 0.0f;
  bool outActive = false;
  float knotX = 0.0f, knotY = 0.0f;
};

class GraphCurveData {
 public:
  // The curve's images, in the order of kCurveImageNames.
  enum Image : uint32_t {
    IMAGE_BOOL_ON,
    IMAGE_BOOL_OFF,
    IMAGE_KEY,
    IMAGE_KEY_SELECTED,
    IMAGE_KEY_HIGHLIGHTED,
    IMAGE_KEY_SELECTED_HIGHLIGHTED,
    IMAGE_HORIZONTAL_MARKER,
    IMAGE_LINEAR_ICON,
    IMAGE_SPLINE_ICON,
    IMAGE_STEP_ICON,
    IMAGE_SPLINE_BREAK_ICON,
    IMAGE_HANDLE,
    IMAGE_HANDLE_CLICKED,
    IMAGE_LINE_COLOR,
    IMAGE_TIME_SCALE_LINE_COLOR,
    IMAGE_TIME_SCALED_PREVIEW,
    IMAGE_LOCK_OVERLAY,
    IMAGE_COUNT
  };
  static const char* const kCurveImageNames[IMAGE_COUNT];

  // An object curve (p_scene: the scene the object lives in, for the lookup by uid and the
  // timeline) and a material curve.
  GraphCurveData(Scene& r_scene, const SceneObject& p_object, AnimatedProperty* p_property);
  GraphCurveData(Scene& r_scene, const MaterialResource& p_material, AnimatedProperty* p_property);

  // The set the property lives in: the selected material's, or the object's found by uid.
  AnimatedPropertySet* getPropertySet() const;
  bool isEditable() const;
  const Timeline& timeline() const;

  // Label and colour for a display name (the colour table, else a hashed colour).
  static void labelAndColorFor(const std::string& p_displayName, std::string& r_label, float r_color[4]);

  // ---- Layout and range ----
  // Called every frame by the editor.
  void setRects(const GUIQuad& p_curveRect, bool p_fit, const GUIQuad& p_viewRect, bool p_hasAbove, bool p_hasBelow,
                float p_valueZoom);
  // The value range over the selected range with a margin; keeps the incoming values when
  // the result is not finite.
  void fitValueRange(float& r_min, float& r_max) const;
  float nx(double p_frame) const;
  float ny(double p_value) const;
  // displayMax - displayMin, in double: the span of two ends near the float limits (keys at
  // -3e38 and 3e38) is past the float range.
  double displaySpan() const { return double(displayMax) - double(displayMin); }

  // ---- Selection ----
  bool isFrameSelected(uint32_t p_frame) const;
  // The selected frames in increasing order, for loops that ask about every key.
  std::vector<uint32_t> sortedSelectedFrames() const;
  uint32_t selectionCount() const { return uint32_t(frameIndices.size()); }
  bool selectedFrame(uint32_t p_index, uint32_t& r_frame) const;
  void clearSelection();
  bool toggleFrameSelection(uint32_t p_frame);
  void setFrameSelected(uint32_t p_frame, bool p_selected);
  // Many frames at once, the key indices rebuilt once (one toggle at a time rebuilds them for
  // each frame, which takes minutes for tens of thousands of keys): selectFrames adds the
  // frames not yet selected, toggleFrames toggles each as toggleFrameSelection does.
  void selectFrames(const std::vector<uint32_t>& p_frames);
  void toggleFrames(const std::vector<uint32_t>& p_frames);
  bool selectedKnotKeyFrameIndex(uint32_t p_selectionIndex, uint32_t& r_keyIndex) const;
  bool refreshKeyFrameIndices();
  bool refreshFrameIndices();

  // ---- Editing ----
  bool dragSelectionWouldOverlap(int32_t p_delta);
  bool shiftSelectionFrames(int32_t p_delta);
  // p_pixels upwards; true when a key changed.
  bool shiftSelectionValues(float p_pixels);
  bool setInterpolation(int32_t p_mode);
  void deleteSelectedKeyFrames();
  // Maps the selected keys through the curve's scaler box (its drag) and selects them again.
  // Refused, keys untouched, when a mapped key would land on a key that is not selected or
  // on a frame the sequence does not have.
  void applyKeyFrameScaler();
  // True when the scaled box would put a selected key on the frame of a key that is not
  // selected (which the scaling would overwrite).
  bool scaledKeysWouldOverwrite();
  // True when the scaled box would put a selected key at or past the sequence's last frame,
  // where no key move reaches it.
  bool scaledKeysWouldLeaveSequence();
  // Either refusal above, with its warning logged; false when the scaling may be applied.
  bool scaledKeysRefused();
  bool computeHandles(TangentHandleState& r_handles, bool p_weighted) const;
  bool dragHandle(float p_x, float p_y);

  // Loads the images once; the drawing calls it (loading needs the GPU device).
  void loadImages();

  // ---- Drawing (graphcurvedrawing.cpp), in the editor's control-parent space ----
  // The whole curve under the scissor of clipRect; nothing when clipRect lies wholly above or
  // below the control rectangle.
  void drawClipped(const Control& p_editor, const GUIQuad& p_controlRect, const TextStyle& p_style, bool p_showValues,
                   bool p_colorSet);
  void draw(TextStyle& r_style, bool p_showValues, bool p_colorSet);
  // Horizontal value lines with labels across the view rectangle (under clipRect's scissor).
  void drawValueMarkers(const Control& p_editor, const GUIQuad& p_view, const TextStyle& p_style);
  // Keys moved by the time scaler (source s0..s1 to destination d0..d1); marks outside
  // p_visible (the editor's drawn area) and marks on pixels already drawn are left out.
  void drawTimeScalePreview(int32_t p_s0, int32_t p_s1, int32_t p_d0, int32_t p_d1, const GUIQuad& p_visible);
  // Selected keys where the keyframe scaler box would put them, left out as above.
  void drawScalerPreview(const GUIQuad& p_visible);
  // The curve line from frame a to b, one sample per pixel column.
  void drawSamplesBlock(uint32_t p_a, uint32_t p_b, const float p_color[4]);
  // The colour strip of the R, G and B channels over the sequence.
  void drawColorBlock(uint32_t p_frameCount);
  // The marker step and decimals for a value span (0 step: no markers).
  static void valueMarkerStep(float p_span, float p_base, float& r_step, int& r_decimals, float& r_start);

  // ---- Picking (normalised positions, radius in pixels) ----
  bool hitKnot(float p_x, float p_y, uint32_t& r_frame, float p_radius) const;
  bool hitCurve(float p_x, float p_y, float p_radius) const;

  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::string label;
  GUIQuad graphRect;
  GUIQuad clipRect;
  uint64_t objectId = 0;
  bool isMaterialCurve = false;
  std::string materialName;
  AnimatedProperty* property = nullptr;  // not owned
  float colorStripAlpha = 0.125f;
  float displayMax = 50.0f, displayMin = -50.0f;
  float fittedMax = 50.0f, fittedMin = -50.0f;
  SmartReference<TextureResource> images[IMAGE_COUNT];
  // Selected frames, every frame a key can have (also those past 2^31 of a sequence that long).
  std::vector<uint32_t> frameIndices;
  std::vector<uint32_t> keyframeIndices;  // their key indices, parallel once refreshed
  TangentHandleState handles;
  KeyFrameScaler scaler;
  cpr::BlendState stripBlend;  // standard alpha blending for the colour strip

  // The value nearest to p_value that the property can hold: whole steps of a stepped or bool
  // property, within its range when it has one.
  double validValue(double p_value) const;

 private:
  void setUp(AnimatedProperty* p_property);
  bool isBoolProperty() const;
  // keyframeIndices rebuilt when the two vectors differ in length (with p_who's message).
  void checkInSync(const char* p_who);
  // The index of the key at exactly this frame; false when none.
  bool keyIndexAtFrame(uint32_t p_frame, uint32_t& r_index) const;
  // The selected keys mapped through the scaler box, in selection order, on rising frames.
  std::vector<KeyFrame> scaledSelectedKeys() const;

  Scene* m_scene;  // the editor's scene; outlives the curve
};

}  // namespace orvo
