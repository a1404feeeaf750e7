// FilterToggle: a colour-label switch of the library window's filter bar (and of a tile's
// colour-label pop-up). A left press flips the bound integer between 0 and 1 (any value but 0
// counts as on) and calls onToggle. It draws its swatch 16 x 16, opaque while hovered, at 0.8
// while on or marked, faint otherwise, over the hover image while the pointer is on it.
//
// The colour-label images "browserfilter0.tga" to "browserfilter7.tga" (index = label) are one
// table for the whole program; every library window reloads it.
#pragma once

#include <functional>

#include "gui/valuetracker.h"
#include "resource/textureresource.h"

namespace orvo {

// The shared colour-label image of the label (0 to 7); null before the table was loaded.
TextureResource* colourLabelImage(int p_label);
// Loads the eight images again, replacing the ones held.
void loadColourLabelImages();

class FilterToggle : public ValueTracker {
 public:
  FilterToggle(const char* p_unused = nullptr);
  ~FilterToggle() override;

  void setSwatch(SmartReference<TextureResource> p_image) { swatchImage = std::move(p_image); }
  void setMarked() { marked = true; }
  // 24 x 20, stretching in neither direction.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // The opacity the swatch is drawn with now.
  float swatchOpacity() const;

  std::function<void()> onToggle;
  SmartReference<TextureResource> swatchImage;
  SmartReference<TextureResource> hoverImage;
  bool marked = false;
};

}  // namespace orvo
