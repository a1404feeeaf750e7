// cpr::RasterStateDesc: how triangles are filled, culled and offset in depth.
// Depth clipping is always on, the depth-bias clamp is always 0 and antialiased lines are off.
#pragma once

#include <cstdint>

namespace cpr {

enum FillMode : uint8_t { FILL_WIREFRAME = 0, FILL_SOLID = 1 };
enum CullMode : uint8_t { CULL_NONE = 0, CULL_BACK = 1, CULL_FRONT = 2 };
enum PolyWinding : uint8_t {
  WINDING_CW = 0,   // clockwise triangles are front faces
  WINDING_CCW = 1,  // counter-clockwise triangles are front faces
};

struct RasterStateDesc {
  uint8_t fillMode = FILL_SOLID;
  uint8_t cullMode = CULL_BACK;
  uint8_t polyWinding = WINDING_CCW;
  uint8_t scissorTest = 0;         // clip to the scissor rectangle
  uint8_t multisample = 1;         // multisample rasterisation
  uint8_t conservativeRaster = 0;  // conservative rasterisation (where the device has it)
  float depthOffset = 0.0f;        // constant depth bias in depth steps; truncated to an integer
  float depthSlopeOffset = 0.0f;   // slope-scaled depth bias

  // Checks polyWinding, fillMode and that both offsets are numbers, in that order; the first
  // failure is reported ("invalid value (<field>)") when p_report is set. The cull mode is
  // not checked.
  bool valid(bool p_report) const;
};

}  // namespace cpr
