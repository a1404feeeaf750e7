// AboutImage: the about window's title picture with its colour-fringe shake. The picture is
// drawn three times, once per colour channel, each pass's texture coordinates displaced by the
// shake in a circle that turns with the GUI's elapsed time, so a shaken picture splits into its
// red, green and blue parts; the shake decays by e^(-2.9 t) and with shake 0 the three passes
// coincide into the plain picture.
//
// The about window sets the shake from a small linear congruential generator kept here
// (x := 214013 x + 2531011 mod 2^32, starting from 0), so a fresh picture shakes the same way
// on every run.
#pragma once

#include <cstdint>

#include "gui/imagebox.h"

namespace orvo {

class AboutImage : public ImageBox {
 public:
  AboutImage();

  void animateSelf() override;
  void drawSelf() override;

  // Advances the generator three times and sets the shake to the mean of the three draws
  // (each (x >> 16) / 65536) - 0.5 + 1.8: a value in [1.3, 2.3).
  void shakeFromGenerator();
  // The generator's step.
  static uint32_t nextRandomState(uint32_t p_state) { return p_state * 214013u + 2531011u; }

  float shake = 0.0f;
  uint32_t randomState = 0;
};

}  // namespace orvo
