// Slider: the value slider of property panels: a framed track with a knob dragged with the left
// button, the caption centred on the track. The value is a float read and written through the
// tracker's converter. Knob position and value are related by a power curve that can be split
// at a neutral value, so that a wide range keeps fine control around the values that matter.
// Horizontal by default; a vertical mode exists (zoom).
#pragma once

#include "core/function.h"
#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "gui/valuetracker.h"
#include "resource/textureresource.h"

namespace orvo {

class Slider : public ValueTracker {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SLDR");

  explicit Slider(const char* p_caption = nullptr);
  ~Slider() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  SmartReference<TooltipString> getTooltip() override;
  // True while enabled, so that a press on the slider never starts a drag of an enclosing control.
  bool isDragSource(float, float) override { return enabled; }
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void setHovered(bool p_hovered) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  // A slider taken out of the tree in the middle of a drag ends it and gives the cursor back.
  void onLeaveTree() override;

  virtual void drawVertical();
  virtual void drawHorizontal();
  virtual float knobWidth();
  virtual float knobHeight();
  // The knob in local coordinates (origin at the bottom-left corner).
  virtual GUIQuad knobRect();
  // The UI text database's tooltip for the key, shown while the knob is hovered.
  virtual void setKnobTooltip(const char* p_key);
  // The knob's horizontal (vertical) span at the current value; returns its far edge.
  virtual float knobSpanX(float* r_x0, float* r_x1);
  virtual float knobSpanY(float* r_y0, float* r_y1);

  void setRange(float p_minimum, float p_maximum);
  float minimum() const { return m_minimum; }
  float maximum() const { return m_maximum; }
  // Not above 0 stores 1.
  void setExponent(float p_exponent);
  float exponent() const { return m_exponent; }
  // The neutral value; it splits the curve only when strictly inside the range.
  void setCenter(float p_center) { m_center = p_center; }
  float center() const { return m_center; }
  float value();
  // Stores the value clamped to the range, then runs onChange.
  void setValue(float p_value);
  // The second image may be null: the first serves for hovering too.
  void setKnobImages(const char* p_knob, const char* p_hoverKnob);
  // Position 0..1 along the track for a value, and back.
  float valueToPosition(float p_value) const;
  float positionToValue(float p_position) const;

  bool isDragging() const { return m_dragging; }
  bool isKnobHovered() const { return m_knobHovered; }
  void setVertical(bool p_vertical) { m_vertical = p_vertical; }
  void setShowCaption(bool p_show) { m_showCaption = p_show; }
  void setDrawFrame(bool p_draw) { m_drawFrame = p_draw; }
  void setDragAnywhere(bool p_anywhere) { m_dragAnywhere = p_anywhere; }
  void setWidthFromCaption(bool p_fromCaption) { m_widthFromCaption = p_fromCaption; }

  // Called with the slider after every value change by setValue (each drag step).
  Function<void(Control*)> onChange;
  // Called with the slider when a drag ends.
  Function<void(Control*)> onRelease;
  OwnedCallback<ContextMenu*(float, float, const Input&)> contextMenuProvider;
  // Asked before the provider above: a menu built anew at every right click, or null.
  OwnedCallback<ContextMenu*()> contextMenuBuilder;
  // The step panels give the value (the number box beside the slider); the slider itself
  // rounds nothing.
  float step = 1.0f;

 protected:
  // The knob and hovered-knob images drawn over x0..x0 + knob width (horizontal) or y0..y0 +
  // knob height (vertical) in the quad's colours, grey when disabled.
  void drawKnob(float p_x0, float p_y0, float p_x1, float p_y1);

  SmartReference<TextureResource> m_trackImage;
  SmartReference<TextureResource> m_knobImage;
  SmartReference<TextureResource> m_knobHoverImage;
  SmartReference<TooltipString> m_knobTooltip;
  float m_minimum = 0.0f;
  float m_maximum = 1.0f;
  float m_exponent = 1.0f;
  float m_center = 0.0f;
  bool m_dragging = false;
  bool m_vertical = false;
  bool m_showCaption = true;
  bool m_drawFrame = true;
  bool m_dragAnywhere = true;
  bool m_knobHovered = false;
  bool m_widthFromCaption = true;
  bool m_cursorPushed = false;
};

}  // namespace orvo
