// MultiSlider: one horizontal track carrying several knobs, each a Slider bound to its own
// float. The knobs are kept in the order of their values when added, share the track, may keep
// the inner knobs between the outer two, and get the input forwarded to them; drags and
// releases are reported through two callbacks.
//
// The knobs are owned here and are not children in the control tree: they get points in the
// multi-slider's local space and are drawn in it.
#pragma once

#include <vector>

#include "core/function.h"
#include "gui/slider.h"

namespace orvo {

class MultiSlider : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MSLD");

  explicit MultiSlider(const char* p_label = nullptr);
  ~MultiSlider() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void setEnabled(bool p_enabled) override;
  void drawSelf() override;
  // A press goes to the knobs, starting at a random one, until one of them takes it.
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void setHovered(bool p_hovered) override;
  // The knobs are no children: a held one is let go here.
  void onLeaveTree() override;

  // A knob with that label and value, inserted before the first knob of a greater value.
  Slider* addKnob(const char* p_label, float p_value);
  // Takes a knob made elsewhere (a Slider subclass): its caption, frame and drag-anywhere flags
  // are cleared, its value set, and it is inserted in value order like the others.
  Slider* addKnob(SmartReference<Slider> p_knob, float p_value);
  Slider* findKnob(const char* p_label) const;
  // Null when out of range.
  Slider* getKnob(size_t p_index) const { return p_index < knobs.size() ? knobs[p_index].get() : nullptr; }
  Slider* getKnobUnchecked(size_t p_index) const { return knobs[p_index].get(); }
  size_t knobCount() const { return knobs.size(); }
  void removeAllKnobs() { knobs.clear(); }
  void setRange(float p_minimum, float p_maximum);
  void setKnobTooltip(const char* p_label, const char* p_key);
  void bindKnob(const char* p_label, float* p_value);
  // Gives every knob the track; with confineInner and three knobs or more the inner ones move
  // only between the outer two.
  void layoutKnobs();

  Function<void(Control*)> dragCallback;
  Function<void(Control*)> releaseCallback;
  // Kept for subclasses, which alone invoke them.
  Function<void(Control*)> auxCallbackA;
  Function<void(Control*)> auxCallbackB;
  bool confineInner = false;
  bool preciseStyle = true;
  std::vector<SmartReference<Slider>> knobs;
  SmartReference<TextureResource> frameImage;
  float rangeMin = 0.0f;
  float rangeMax = 1.0f;
  // The exponent and the neutral value handed to every knob (an exponent not above 0 as 1).
  float knobParamA = 1.0f;
  float knobParamB = 0.0f;

 private:
  void applyRange();
  // Root-space point to this control's local space.
  void localPoint(float& r_x, float& r_y) const;
};

}  // namespace orvo
