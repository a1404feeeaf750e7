// The objects every QuickDraw shares, made once per process and kept until exit (or until a
// tool lets them go before its GPU device does): the white texture, the point and line
// programs, the triangle programs by colour-processor name, two blend states, three
// depth-stencil states and four raster states. Private to the drawer's sources.
#pragma once

#include <map>
#include <string>

#include "core/smartreference.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"

namespace orvo {

struct QuickDrawShared {
  SmartReference<TextureResource> white;
  SmartReference<ShaderResource> point, line;
  std::map<std::string, SmartReference<ShaderResource>> triangles;
  // Variants for lists without a texture (which would sample the white texture): the same
  // pictures without a texture binding in every draw, which the software rasteriser pays for.
  SmartReference<ShaderResource> lineUntextured;
  std::map<std::string, SmartReference<ShaderResource>> trianglesUntextured;
  // Colour = source x alpha + destination x (1 - alpha), or source + destination x (1 - alpha);
  // the alpha channel keeps the larger of the two.
  cpr::BlendState normal, premultiplied;
  // None writes depth.
  cpr::DepthStencilState depthLess, depthNone, depthLessEqual;
  // Index: 1 scissor test, 2 back faces culled.
  cpr::RasterState raster[4];
  bool statesMade = false;

  void release();
};

}  // namespace orvo
