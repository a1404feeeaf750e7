/*
 * Stretches its loaded image over the control's quad as a nine-slice, and draws nothing at all
 * when the image is null.
 */
#include "gui/barseparator.h"

#include "gui/guidraw.h"

namespace orvo {

BarSeparator::BarSeparator() : image(loadControlImageSRGB("toolbarseparator.tga")) {}

BarSeparator::~BarSeparator() { image = nullptr; }

void BarSeparator::drawSelf() {
  if (!image) return;
  GUIDraw::bindProgram(&image->texture(), 0);
  GUIDraw::drawNineSlice(quad, static_cast<int>(image->desc().width), static_cast<int>(image->desc().height), true);
  GUIDraw::flush();
}

}  // namespace orvo
