// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FinalTargets: the full-size targets a tiled final render gathers its tiles into, and the
// output over them, in attachment order:
//
//   0 colour       RGBA_FLOAT16      always
//   1 depth        R_FLOAT32         always
//   2 albedo       R11G11B10_FLOAT   with features
//   3 normal       RGBA_FLOAT16      with features
//   4 alpha copy   R8                with the alpha target
//
// Every texture has the frame's size, one mip level, and the render-target and load/store
// flags. Main thread only.
#pragma once

#include <cstdint>

#include "cpr/output.h"
#include "cpr/texture.h"

namespace orvo {

class FinalTargets {
 public:
  // Creates the textures in attachment order and the output over them; false as soon as one
  // creation fails (the caller logs "out of memory when trying to allocate final GPU targets").
  bool create(uint32_t p_width, uint32_t p_height, bool p_features, bool p_alphaCopy);
  void destroy();

  uint32_t width() const { return color.getDesc().width; }
  uint32_t height() const { return color.getDesc().height; }

  cpr::Texture color;
  cpr::Texture depth;
  cpr::Texture albedo;  // only with features
  cpr::Texture normal;  // only with features
  cpr::Texture alphaCopy;
  cpr::Output output;
};

}  // namespace orvo
