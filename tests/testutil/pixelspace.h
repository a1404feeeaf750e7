// Pixel-space matrices for a test that draws GUI controls into an offscreen target.
#pragma once

#include <cstdint>

#include "cpr/mat.h"

namespace kvtest {

// Saves the model, view and projection matrices and pushes identity on each, then maps
// p_width x p_height pixels (y up) onto the target; the model stack is left current.
inline void pushPixelSpace(float p_width, float p_height) {
  for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
    cpr::Mat::setMode(mode);
    cpr::Mat::push();
    float identity[16];
    cpr::Mat::identity(identity);
    cpr::Mat::pushMatrix(identity);
  }
  cpr::Mat::ortho(0, p_width, 0, p_height, -1, 1, 0);
  cpr::Mat::setMode(cpr::Mat::MODEL);
}

// Undoes pushPixelSpace: the three matrices are as they were before it.
inline void popPixelSpace() {
  for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
    cpr::Mat::setMode(mode);
    cpr::Mat::pop();
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(cpr::Mat::MODEL);
}

}  // namespace kvtest
