// cpr::DepthStencilStateDesc: the depth test and write, and the stencil test per face.
// The stencil reference value belongs to the render state (Render::setStencilRef).
#pragma once

#include <cstdint>

namespace cpr {

enum CompareFunc : uint8_t {
  COMPARE_NEVER = 0,
  COMPARE_LESS = 1,
  COMPARE_LESS_EQUAL = 2,
  COMPARE_GREATER = 3,
  COMPARE_GREATER_EQUAL = 4,
  COMPARE_EQUAL = 5,
  COMPARE_NOT_EQUAL = 6,
  COMPARE_ALWAYS = 7,
};

enum StencilOp : uint8_t {
  STENCIL_KEEP = 0,
  STENCIL_ZERO = 1,
  STENCIL_REPLACE = 2,
  STENCIL_INCREMENT_WRAP = 3,
  STENCIL_INCREMENT_SATURATE = 4,
  STENCIL_DECREMENT_WRAP = 5,
  STENCIL_DECREMENT_SATURATE = 6,
  STENCIL_INVERT = 7,
};

struct DepthStencilStateDesc {
  uint8_t depthWrite = 1;
  uint8_t depthTest = 1;
  uint8_t depthTestFunc = COMPARE_LESS;
  uint8_t stencilTest = 0;
  // Per face: [0] front, [1] back.
  uint8_t stencilFail[2] = {STENCIL_KEEP, STENCIL_KEEP};
  uint8_t stencilDepthFail[2] = {STENCIL_KEEP, STENCIL_KEEP};
  uint8_t stencilPass[2] = {STENCIL_KEEP, STENCIL_KEEP};
  uint8_t stencilFunc[2] = {COMPARE_ALWAYS, COMPARE_ALWAYS};
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;

  // Checks depthTestFunc, then per face (front, back) the fail, depth-fail and pass
  // operations and the stencil function. Every failure is reported with the same text,
  // "invalid value (depthTestFunc)". Flags and masks are not checked.
  bool valid(bool p_report) const;
};

}  // namespace cpr
