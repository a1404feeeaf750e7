#include "app/dragimagemulti.h"

#include <cmath>
#include <string>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

DragImageMulti::DragImageMulti(SmartReference<TextureResource> p_thumbnail, uint64_t p_count)
    : thumbnail(std::move(p_thumbnail)), count(p_count) {
  setQuad(GUIQuad::rect(0.0f, 0.0f, 96.0f, 96.0f));
}

DragImageMulti::~DragImageMulti() = default;

void DragImageMulti::drawSelf() {
  const float x = quad.left(), y = quad.bottom();
  if (thumbnail && thumbnail->texture().valid()) {
    GUIQuad q = GUIQuad::rect(x, y, x + 96.0f, y + 96.0f);
    q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
    q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
    GUIDraw::bindProgram(&thumbnail->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  GUIQuad dark = GUIQuad::rect(x + 38.0f, y + 38.0f, x + 58.0f, y + 58.0f);
  dark.setColour(0.0f, 0.0f, 0.0f, 0.3f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(dark);
  GUIDraw::flush();
  const std::string digits = std::to_string(count);
  const float w = measureTextWidth(textStyle, digits.c_str());
  cpr::Mat::push();
  cpr::Mat::translate2D(x + 48.0f - std::floor(std::floor(w) * 0.5f), y + 41.0f);
  drawFormattedText(textStyle, "%s", digits.c_str());
  cpr::Mat::pop();
}

}  // namespace orvo
