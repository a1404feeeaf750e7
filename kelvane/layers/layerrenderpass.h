// One draw of layer rendering: the formats it reads and writes, how the result blends with what
// lies below (backing, mask, opacity), the projection, the input maps, the channel, where it may
// be drawn sparsely and whether it runs as a compute shader. Passes are value objects built on
// the stack for one render and copied freely. The layer shader library derives the shader
// variant of a pass from it.
#pragma once

#include <cstdint>

#include "image/channelformat.h"
#include "layers/formatstage.h"
#include "layers/inputmapstage.h"
#include "layers/layerblendstage.h"
#include "layers/layerprojector.h"
#include "layers/sparsedata.h"
#include "layers/transformstage.h"
#include "resource/layerpassbinding.h"

namespace orvo {

class LayerRenderPass : public LayerPassBinding {
 public:
  LayerRenderPass(int32_t p_channel, const ChannelFormat& p_format) : formatStage(p_format, p_format), channel(p_channel) {}
  LayerRenderPass(int32_t p_channel, const ChannelFormat& p_input, const ChannelFormat& p_output)
      : formatStage(p_input, p_output), channel(p_channel) {}
  LayerRenderPass(const LayerRenderPass&) = default;
  LayerRenderPass& operator=(const LayerRenderPass&) = default;

  // Everything a layer shader reads: uLayerDitherSeed, uChannel, usRGBToLinearLUT,
  // uViewportScaleBias and the layer sampler, then the stages.
  void bindUniforms() const override;
  int32_t passChannel() const override { return channel; }
  int32_t passSurfaceMode() const override { return projector.mode; }
  bool passIsPaintStroke() const override { return paintComposite; }

  // The stored formats of the pass (kept for the material surface's callers).
  const ChannelFormat& inputFormat() const { return formatStage.inputFormat; }
  const ChannelFormat& outputFormat() const { return formatStage.outputFormat; }

  FormatStage formatStage;
  LayerBlendStage blendStage;
  TransformStage transformStage;
  InputMapStage inputMapStage;
  LayerProjector projector;
  SparseData_t<16, 16> coverage;
  bool sparse = false;
  int32_t sparsePadding = 0;
  uint16_t sectorWidth = 0;
  uint16_t sectorHeight = 0;
  int32_t channel = 0;
  bool paintComposite = false;
  bool fitToBrush = false;
  bool compute = false;
  bool rasterInPlace = false;
  bool generateGeometry = false;
};

// Binds the process-wide "Layer Sampler" (linear, repeating) to uBufferSampler.
void bindLayerSampler();
// Releases the shared sampler and the copied sRGB table before the device goes, then what the
// passes' other users registered.
void releaseLayerPassResources();
// A release of GPU objects a pass's user shares between renders, run by releaseLayerPassResources
// (each function once per registration).
void addLayerPassResourceRelease(void (*p_release)());

// The process-wide dither seeds: renders that must dither reproducibly push one around them.
void pushDitherSeed(uint32_t p_seed);
void popDitherSeed();
uint32_t currentDitherSeed();
// The two uLayerDitherSeed values of a seed: each the mean of 5 draws in -4096..4096.
void ditherSeedValues(uint32_t p_seed, float r_values[2]);

}  // namespace orvo
