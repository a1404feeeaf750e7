// GradientSlider: edits a GradientData: a preview of the gradient on top and, below it, a strip
// of handles, one per colour stop and, between neighbouring stops, a weight handle for the
// half-way point of their blend. A click on the bar adds a stop; stops and weights are dragged;
// a stop dragged 10 units below the bar is deleted on release; a double click on a stop opens
// the picker window on it; context menus give Edit, Delete, Normalize, Reset Gradient, Copy
// Gradient and Paste Gradient (the copy is kept in gradientClipboard, not the system
// clipboard).
//
// The handle strip, the preview and the stop colour link are members, not children: the slider
// places, draws and feeds them. The selection is a stop uid; the colour link edits the selected
// stop's colour. Main thread only.
#pragma once

#include "core/function.h"
#include "gui/colorpicker.h"
#include "gui/control.h"
#include "gui/gradientdata.h"
#include "gui/imagebox.h"
#include "gui/multislider.h"

namespace orvo {

class GradientSliderHandle;

class GradientSlider : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("GSLD");
  static constexpr float kStripHeight = 16.0f;
  static constexpr float kPreviewHeight = 20.0f;
  // A stop dragged this far below the bar is armed for deletion.
  static constexpr float kDeleteDepth = -10.0f;

  // The gradient is not owned. The owner then calls rebuildHandles and updatePreview.
  explicit GradientSlider(GradientData* p_gradient);
  ~GradientSlider() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void setEnabled(bool p_enabled) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  void setHovered(bool p_hovered) override;
  // A slider taken out while a stop is armed for deletion gets no release: the stop is kept
  // and shown again, in the ramp as on the bar.
  void onLeaveTree() override;

  void setGrayMode(bool p_gray, bool p_linearGray);
  // The stop colours are linear (colour gradients and linear grey gradients).
  bool stopsLinear() const;
  void rebuildHandles();
  void selectHandle(int p_index, bool p_notify);
  void updatePreview();
  void validateSelectedHandle();
  void showWeightHandles(bool p_visible, bool p_all);
  void resortIfNeeded();
  void onStopsEdited();

  // The menu actions, for the stop whose uid is menuStopUid (Edit: also the double click).
  void editStop(int32_t p_uid);
  void deleteStop(int32_t p_uid);
  void normalize();
  void resetGradient();
  void copyGradient();
  void pasteGradient();

  GradientData* getGradient() const { return gradient; }
  MultiSlider& getStrip() { return *strip; }
  ColorPicker& getColorLink() { return *colorLink; }

  Function<void(Control*)> onChange;
  Function<void(Control*)> onSelectHandle;
  Function<void(Control*, GradientHandle*)> onSelectWeightHandle;
  float stripHeight = kStripHeight;
  float previewHeight = kPreviewHeight;
  bool alphaMode = false;
  bool grayMode = false;
  int32_t menuStopUid = 0;

 private:
  // Root space to the slider's local space (0 at the bottom of the handle strip).
  void localPoint(float& r_x, float& r_y) const;
  GradientSliderHandle* stopHandle(size_t p_index) const;
  GradientSliderHandle* weightHandle(size_t p_index) const;
 public:
  // The weight knob before the handle of that uid; null for the first handle or an unknown uid.
  GradientSliderHandle* weightHandleOfUid(int32_t p_uid) const;

 private:
  // The stop handle that is dragging, with its stop index; null when none.
  GradientSliderHandle* draggingStopHandle(size_t* r_index) const;
  void notifySelect();

  SmartReference<MultiSlider> strip;
  SmartReference<ImageBox> preview;
  SmartReference<ColorPicker> colorLink;
  // Uid of the stop the colour link edits (0 for none).
  int32_t linkedUid = 0;
  GradientData* gradient;
  bool armed = false;
};

}  // namespace orvo
