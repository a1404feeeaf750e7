// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TraceFrameOutput: the radiance and feature targets the trace programs write, held inside a
// frame backing. Radiance is a load/store texture array of one RGBA_FLOAT16 layer per channel
// where the device can load and store those texels, else a read/write buffer of 8 bytes per
// texel and channel; exactly one of the two exists while radiance is allocated. The feature
// texture has two BGRA8 layers (1 x 1 when features are not wanted), each with an output; it is
// load/store while radiance is allocated, since the camera trace stores features with it.
//
// Main thread only, like everything that draws through cpr.
#pragma once

#include <cstdint>

#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/texture.h"

namespace orvo {

struct ShaderDefines;

// How a frame output is allocated.
struct TraceFrameOutputFormat {
  int32_t radianceChannels = 0;  // 0: no radiance
  uint8_t features = 0;          // full-size feature layers wanted
  uint8_t allocationFlag = 0;    // handed unchanged to the feature texture's description (global binding)
};

struct TraceFrameOutput {
  // (Re)makes the targets for the format at width x height. An object that could not be
  // created stays empty; nothing is reported here.
  void allocate(const TraceFrameOutputFormat& p_format, uint32_t p_width, uint32_t p_height);
  void destroy();
  // Sets "uRadianceStride" to (width x height, width) when the radiance buffer exists, then
  // binds the radiance texture as "tRadiance" when it exists, else the buffer (possibly empty)
  // as "bRadiance".
  void bindRadiance() const;
  // Binds the feature texture as "tFeatures".
  void bindFeatures() const;

  cpr::Buffer radianceBuffer;
  cpr::Texture radianceTexture;
  cpr::Texture featureTexture;
  cpr::Output featureOutput1;  // colour 0 = feature layer 1
  cpr::Output featureOutput0;  // colour 0 = feature layer 0
  uint32_t width = 0;
  uint32_t height = 0;
};

// Whether radiance goes to a texture on this device (it can load and store RGBA_FLOAT16).
bool radianceOutputIsTexture();
// Adds "RT_RADIANCE_TEXTURE" when radiance goes to a texture; every shader that reads or
// writes radiance is built with it.
void addRadianceTextureDefine(ShaderDefines& r_defines);

}  // namespace orvo
