// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/traceframeoutput.h"

#include <algorithm>

#include "cpr/outputdesc.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {

constexpr const char* kRadianceLabel = "Frame output radiance";
constexpr const char* kFeaturesLabel = "Frame output features";
// Four half floats, the same texel size as RGBA_FLOAT16, so the buffer and the texture hold equal
// amounts of data.
constexpr uint32_t kRadianceTexelBytes = 8;

// A render-target texture array, clamped, with linear filtering.
cpr::TextureDesc arrayTarget(uint32_t p_width, uint32_t p_height, uint32_t p_layers, uint32_t p_format) {
  cpr::TextureDesc desc;
  // The description holds 16-bit sizes: a larger value is held at 65535, where a bare cast would
  // wrap 65537 to 1.
  desc.width = static_cast<uint16_t>(std::min<uint32_t>(p_width, 0xFFFFu));
  desc.height = static_cast<uint16_t>(std::min<uint32_t>(p_height, 0xFFFFu));
  desc.format = static_cast<uint8_t>(p_format);
  desc.renderTarget = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  desc.type = cpr::TEXTURE_ARRAY;
  desc.depth = static_cast<uint16_t>(std::min<uint32_t>(p_layers, 0xFFFFu));
  return desc;
}

void makeLayerOutput(cpr::Output& r_output, const cpr::Texture& p_texture, uint16_t p_layer) {
  // Dropped before the validity test, so a texture that failed to be created leaves an empty
  // output and not one made for an earlier texture.
  r_output.destroy();
  if (!p_texture.valid()) return;
  cpr::OutputDesc desc;
  desc.render[0].texture = &p_texture;
  desc.render[0].slice = p_layer;
  r_output.create(desc);
}

}  // namespace

bool radianceOutputIsTexture() {
  // The platform information is read only once the renderer is initialised; until then the answer
  // is false, which selects the buffer.
  return cpr::Render::isInitialized() &&
         cpr::Render::getPlatformInfo().formats[cpr::RGBA_FLOAT16].renderTargetAndLoadStore;
}

void addRadianceTextureDefine(ShaderDefines& r_defines) {
  // Asks the same question as allocate, so the shader variant and the kind of target agree.
  if (radianceOutputIsTexture()) r_defines.addDefine(ShaderDefine{"RT_RADIANCE_TEXTURE", "", ""});
}

void TraceFrameOutput::allocate(const TraceFrameOutputFormat& p_format, uint32_t p_width, uint32_t p_height) {
  // Both go first, whatever the new format: bindRadiance chooses by which one is valid, so a
  // leftover of the other kind could be bound by mistake.
  radianceTexture.destroy();
  radianceBuffer.destroy();
  if (p_format.radianceChannels > 0) {
    const uint32_t channels = uint32_t(p_format.radianceChannels);
    if (radianceOutputIsTexture()) {
      cpr::TextureDesc radiance = arrayTarget(p_width, p_height, channels, cpr::RGBA_FLOAT16);
      radiance.loadStore = 1;
      if (radianceTexture.createWithData(radiance, nullptr)) radianceTexture.setName(kRadianceLabel);
    } else {
      cpr::BufferDesc desc;
      // Widened before multiplying so that large frames do not overflow 32 bits. 1920 x 1080 with
      // 2 channels takes 33,177,600 bytes.
      desc.size = uint64_t(p_width) * p_height * channels * kRadianceTexelBytes;
      desc.shaderStride = kRadianceTexelBytes;
      desc.type = uint8_t(cpr::BUFFER_SHADER | cpr::BUFFER_LOAD_STORE);
      if (radianceBuffer.create(desc)) radianceBuffer.setName(kRadianceLabel);
    }
  }
  const bool full = p_format.features != 0;
  // The camera trace stores features beside radiance: with radiance the feature texture is
  // load/store too; raster frames only render into it.
  cpr::TextureDesc feature = arrayTarget(full ? p_width : 1, full ? p_height : 1, 2, cpr::BGRA8);
  feature.loadStore = p_format.radianceChannels > 0 ? 1 : 0;
  feature.global = p_format.allocationFlag;
  if (featureTexture.createWithData(feature, nullptr)) featureTexture.setName(kFeaturesLabel);
  makeLayerOutput(featureOutput0, featureTexture, 0);
  makeLayerOutput(featureOutput1, featureTexture, 1);
  // The requested size is kept even when a target could not be created; bindRadiance derives its
  // strides from it.
  width = p_width;
  height = p_height;
}

void TraceFrameOutput::destroy() {
  // The outputs go before the texture they were made from.
  featureOutput0.destroy();
  featureOutput1.destroy();
  featureTexture.destroy();
  radianceTexture.destroy();
  radianceBuffer.destroy();
  width = height = 0;
}

void TraceFrameOutput::bindRadiance() const {
  if (radianceBuffer.valid()) {
    // Texels in one whole channel, then texels in one row: 1920 x 1080 gives (2073600, 1920).
    const int32_t stride[2] = {int32_t(width * height), int32_t(width)};
    cpr::Render::setInt2Array("uRadianceStride", stride, 1);
  }
  if (radianceTexture.valid()) cpr::Render::setTexture("tRadiance", &radianceTexture);
  else cpr::Render::setBuffer("bRadiance", radianceBuffer.valid() ? &radianceBuffer : nullptr);
}

void TraceFrameOutput::bindFeatures() const { cpr::Render::setTexture("tFeatures", &featureTexture); }

}  // namespace orvo
