/*
 * Draws the picture's quad three times with shifted texture coordinates and sums the colour
 * channels on screen. The shake amplitude scales the shift; animateSelf shrinks it and
 * shakeFromGenerator sets it anew.
 */
#include "gui/aboutimage.h"

#include <cmath>

#include "gui/guiclock.h"
#include "gui/guidraw.h"

namespace orvo {

AboutImage::AboutImage() : ImageBox(false) {
  setDrawFrame(false);
  setDragPick(false);
}

// Using the frame time makes the decay independent of the frame rate: two frames of 0.05 s shrink
// the shake as much as one of 0.1 s.
void AboutImage::animateSelf() { shake *= std::exp(-2.9f * guiFrameTime()); }

void AboutImage::shakeFromGenerator() {
  uint32_t x = randomState;
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    x = nextRandomState(x);
    sum += static_cast<float>(x >> 16) / 65536.0f;
  }
  randomState = x;
  shake = sum / 3.0f - 0.5f + 1.8f;
}

void AboutImage::drawSelf() {
  const cpr::Texture* shown = texture ? &texture->texture() : nullptr;
  const double t = guiElapsedTime();
  const float ex = shake * 0.08f, ey = shake * 0.05f;
  GUIDraw::bindProgram(shown, 0);
  for (int k = 0; k < 3; ++k) {
    // A fresh copy per pass, so the shifts of one channel do not add to those of the next.
    GUIQuad pass = quad;
    // 2.094395 is a third of a turn, which spaces the three channels evenly around the cycle.
    const float c = static_cast<float>(k * 2.094395 + 40.0 * t);
    const float c1 = c + 1.308997f;
    const float outer[2] = {std::cos(c1) * ex, std::sin(c1 * 1.7f) * ey};
    const float inner[2] = {std::cos(c) * ex, std::sin(c * 1.7f) * ey};
    for (int corner = 0; corner < 4; ++corner) {
      // The top corners (first and fourth) turn ahead of the bottom ones.
      const float* d = corner == GUIQuad::TOP_LEFT || corner == GUIQuad::TOP_RIGHT ? outer : inner;
      float* vertex = pass.v[corner];
      vertex[2] += d[0];
      vertex[3] += d[1];
      for (int channel = 0; channel < 3; ++channel) vertex[4 + channel] = channel == k ? 1.0f : 0.0f;
      // The first pass covers what lies behind; the other two add their channel to it.
      vertex[7] = k == 0 ? 1.0f : 0.0f;
    }
    GUIDraw::addQuad(pass);
  }
  GUIDraw::flush();
}

}  // namespace orvo
