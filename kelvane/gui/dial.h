// Dial: a float bound through the tracker's converter, shown as a horizontal detent strip of
// labelled and unlabelled stops with an icon at each end; dragged to scroll the strip or clicked
// left or right of the centre marker to step. The bound value always snaps to a stop. A dial
// without stops has nothing to select: it ignores selecting, dragging and snapping.
#pragma once

#include <string>
#include <vector>

#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "gui/valuetracker.h"
#include "resource/textureresource.h"

namespace orvo {

struct DialStop {
  std::string label;  // empty for a minor stop
  float value = 0.0f;
};

class Dial : public ValueTracker {
 public:
  Dial();
  ~Dial() override;

  // A change of the bound value made elsewhere snaps it to the nearest stop.
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // A drag cut short (the dial left the tree, a modal window took the pointer) ends on the stop
  // it reached, as its release would.
  void onLeaveTree() override;
  void refreshFromValue() override;

  // Replaces the stops; the automatic pitch grows to fit the labels and never shrinks.
  void setStops(std::vector<DialStop>&& p_stops);
  const std::vector<DialStop>& getStops() const { return stops; }
  void setSpacing(float p_spacing) { spacing = p_spacing; }
  void setIcons(SmartReference<TextureResource>&& p_left, SmartReference<TextureResource>&& p_right);
  // The first of the nearest stops becomes the selected one and its value is stored.
  void selectNearest(float p_value);
  void selectIndex(size_t p_index);
  // The strip in the parent's space: x0, y0, x1, y1.
  void getStripRect(float& r_x0, float& r_y0, float& r_x1, float& r_y1) const;
  size_t getSelectedIndex() const { return selectedIndex; }
  size_t getDisplayIndex() const { return displayIndex; }
  int32_t getHoverIndex() const { return hoverIndex; }
  // x of stop i in the parent's space at the current drag.
  float stopX(size_t p_index) const;

  OwnedCallback<void()> rightClickAction;
  // Background, strip, strip border, strip overlay, left icon, right icon, tick, selected and
  // hovered markers.
  SmartReference<TextureResource> skins[9];
  std::vector<DialStop> stops;
  float labelMargin = 3.0f;
  float labelledTickLength = 8.0f;
  float tickLength = 6.0f;
  float autoPitch = 0.0f;
  float spacing = 0.0f;
  bool dragging = false;
  float dragOffset = 0.0f;
  uint64_t selectedIndex = 0;
  uint64_t displayIndex = 0;
  int32_t hoverIndex = -1;

 private:
  float pitch() const { return spacing != 0.0f ? spacing : autoPitch; }
  float hitPitch() const { return spacing > 0.0f ? spacing : autoPitch; }
  size_t dragIndex() const;
  // The stop a click at x (parent space) selects; returns false exactly at the centre.
  bool clickIndex(float p_x, size_t& r_index) const;
  bool insideStrip(float p_x, float p_y) const;
  void iconSize(float& r_width, float& r_height) const;
};

}  // namespace orvo
