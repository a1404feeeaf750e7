/*
 * Loads its image only if GUIDraw is already initialised; a bar made earlier has none, and
 * drawSelf then returns at once.
 */
#include "app/separatorbar.h"

#include "gui/guidraw.h"

namespace orvo {

SeparatorBar::SeparatorBar() {
  if (GUIDraw::isInitialized()) image = loadControlImageClamped("browserfilterseparator.tga");
}

SeparatorBar::~SeparatorBar() = default;

void SeparatorBar::drawSelf() {
  if (!image) return;
  GUIQuad q = quad;
  q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
  q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace orvo
