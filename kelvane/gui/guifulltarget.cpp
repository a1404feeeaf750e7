/*
 * Sets up a projection in GUI units with identity view and model matrices, draws one quad through
 * GUIDraw between its own begin and end, and pops the matrices again.
 */
#include "gui/guifulltarget.h"

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/guiquad.h"

namespace orvo {

void drawTextureOverOutput(const cpr::Texture* p_texture, int p_program, int32_t p_width, int32_t p_height,
                           float p_uvExtent, float p_gain) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint32_t previousMode = cpr::Mat::getMode();
  // In GUI units, so that the quad covers the target whatever the GUI scale.
  const float scale = GUIDraw::getScale();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  // At scale 2, a 1920-pixel output gives a range of 0 to 960, the same extent the quad gets
  // below.
  cpr::Mat::ortho(0.0f, float(p_width) / scale, 0.0f, float(p_height) / scale, -1.0f, 1.0f, 0.0f);
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(kIdentity);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pushMatrix(kIdentity);
  GUIDraw::begin(false);
  GUIDraw::setBlendMode(0);
  // Must follow the matrix set-up, as binding is where the matrices are passed on.
  GUIDraw::bindProgram(p_texture, p_program);
  GUIQuad quad;
  quad.setRect(0.0f, 0.0f, float(p_width) / scale, float(p_height) / scale);
  quad.setUV(0.0f, 0.0f, p_uvExtent, p_uvExtent);
  quad.setColour(p_gain, p_gain, p_gain, 1.0f);
  GUIDraw::addQuad(quad);
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
  GUIDraw::end();
  // Each pop acts on the selected mode's stack, so the mode is switched before every one.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(previousMode);
}

}  // namespace orvo
