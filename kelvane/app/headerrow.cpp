/*
 * Places three column titles in setQuad and paints the background, action icon and dividers behind
 * them in drawSelf. Titles and painting share local coordinates that start at the header's lower
 * left corner, and drawSelf moves the matrix there before it calls the two locator helpers. The
 * last divider takes its position from the status title's quad, so it follows whatever setQuad
 * placed last.
 */
#include "app/headerrow.h"

#include <algorithm>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/text.h"

namespace orvo {

namespace {

void placeText(Text& r_text, float p_x0, float p_x1, float p_height) {
  r_text.setQuad(GUIQuad::rect(p_x0, 0.0f, p_x1, p_height - 4.0f));
}

}  // namespace

void drawLocatorDivider(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1) {
  GUIDraw::bindProgram(p_image ? &p_image->texture() : nullptr, 0);
  GUIQuad line = GUIQuad::rect(p_x0, p_y0, p_x1, p_y1);
  // Only the line without an image is tinted grey; an image is drawn in the quad's default colour.
  if (!p_image) line.setColour(0.3f, 0.3f, 0.3f, 1.0f);
  GUIDraw::addQuad(line);
  GUIDraw::flush();
}

void drawLocatorBackground(TextureResource* p_image, float p_width, float p_height) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::drawNineSlice(GUIQuad::rect(0.0f, 0.0f, p_width, p_height), static_cast<int>(p_image->desc().width),
                         static_cast<int>(p_image->desc().height), true);
  GUIDraw::flush();
}

HeaderRow::HeaderRow() {
  filename = new Text("Filename");
  path = new Text("Path");
  status = new Text("Status");
  background = loadControlImageSRGB("locatorheader.tga");
  divider = loadControlImageSRGB("locatordivider.tga");
  actionIcon = loadControlImageClamped("locatoraction.tga");
  addChild(SmartReference<Control>(filename.get()));
  addChild(SmartReference<Control>(path.get()));
  addChild(SmartReference<Control>(status.get()));
  // Before the first layout the status column sits at 705 to 794.
  status->setQuad(GUIQuad::rect(705.0f, 0.0f, 794.0f, 20.0f));
}

void HeaderRow::setQuad(const GUIQuad& p_quad) {
  // Must run first, since the width and height below are read from the quad it sets.
  Control::setQuad(p_quad);
  const float w = quad.width(), h = quad.height();
  placeText(*filename, 35.0f, 260.0f, h);
  placeText(*path, 264.0f, 690.0f, h);
  // In a header 900 wide the title spans 788 to 900, and its divider is drawn at 783.
  placeText(*status, w - 112.0f, w, h);
}

void HeaderRow::drawSelf() {
  const float w = quad.width(), h = quad.height();
  // Matched by the pop at the end; a return added between them would leave the translation on the
  // matrix stack.
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  drawLocatorBackground(background.get(), w, h);
  if (actionIcon) {
    GUIDraw::bindProgram(&actionIcon->texture(), 0);
    // The icon is centred on x = 15, the middle of the 30 units before the first divider. At
    // height 20 it covers y 2 to 18; at height 12 it shrinks to 12 x 12.
    const float size = std::min(16.0f, h);
    GUIDraw::addQuad(GUIQuad::rect(15.0f - size / 2, (h - size) / 2, 15.0f + size / 2, (h + size) / 2));
    GUIDraw::flush();
  }
  const float statusX = status->getQuad().left();
  for (float x : {30.0f, 260.0f, statusX - 5.0f}) drawLocatorDivider(divider.get(), x, 0.0f, x + 1.0f, h);
  cpr::Mat::pop();
}

}  // namespace orvo
