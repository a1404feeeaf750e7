// cpr::BlendStateDesc: blending of colour attachment 0; the same settings apply to every
// colour attachment. The constant of the constant factors is the render state's blend colour
// (Render::setBlendColor).
#pragma once

#include <cstdint>

namespace cpr {

enum BlendFactor : uint8_t {
  BLEND_ZERO = 0,
  BLEND_ONE = 1,
  BLEND_SRC_COLOR = 2,
  BLEND_ONE_MINUS_SRC_COLOR = 3,
  BLEND_DST_COLOR = 4,
  BLEND_ONE_MINUS_DST_COLOR = 5,
  BLEND_SRC_ALPHA = 6,
  BLEND_ONE_MINUS_SRC_ALPHA = 7,
  BLEND_SRC_ALPHA_SATURATE = 8,
  BLEND_DST_ALPHA = 9,
  BLEND_ONE_MINUS_DST_ALPHA = 10,
  BLEND_CONSTANT_COLOR = 11,
  BLEND_ONE_MINUS_CONSTANT_COLOR = 12,
  // The constant alpha factors act like the constant colour ones: the colour channels use the
  // constant's colour, the alpha channel its alpha.
  BLEND_CONSTANT_ALPHA = 13,
  BLEND_ONE_MINUS_CONSTANT_ALPHA = 14,
};

enum BlendOp : uint8_t {
  BLEND_OP_ADD = 0,
  BLEND_OP_SUBTRACT = 1,  // source minus destination
  BLEND_OP_REVERSE_SUBTRACT = 2,
  BLEND_OP_MIN = 3,
  BLEND_OP_MAX = 4,
};

enum ColorWriteBits : uint8_t {
  COLOR_WRITE_RED = 1,
  COLOR_WRITE_GREEN = 2,
  COLOR_WRITE_BLUE = 4,
  COLOR_WRITE_ALPHA = 8,
  COLOR_WRITE_ALL = 15,
};

struct BlendStateDesc {
  uint8_t blendEnable = 0;
  uint8_t srcColor = BLEND_ONE;
  uint8_t dstColor = BLEND_ZERO;
  uint8_t srcAlpha = BLEND_ONE;
  uint8_t dstAlpha = BLEND_ZERO;
  uint8_t blendOpColor = BLEND_OP_ADD;
  uint8_t blendOpAlpha = BLEND_OP_ADD;
  uint8_t writeMask = COLOR_WRITE_ALL;  // only the low four bits are used
  uint8_t alphaToCoverage = 0;

  // Checks srcColor, srcAlpha, dstColor, dstAlpha (at most 14), blendOpColor and
  // blendOpAlpha (at most 4), in that order; the first failure is reported
  // ("invalid value (<field>)") when p_report is set.
  bool valid(bool p_report) const;
};

}  // namespace cpr
