// The formats a layer pass reads (backing or source) and writes (target).
#pragma once

#include <cstdint>

#include "image/channelformat.h"
#include "layers/shaderstage.h"

namespace orvo {

// The stages' default storage: sRGB, 8 bits, four channels.
ChannelFormat defaultLayerFormat();

class FormatStage : public ShaderStage {
 public:
  FormatStage() = default;
  FormatStage(const ChannelFormat& p_input, const ChannelFormat& p_output) : inputFormat(p_input), outputFormat(p_output) {}

  // True when the formats differ in any field.
  bool isActive() const override { return !(inputFormat == outputFormat); }
  // uBackingFormat, uOutputFormat (0 one channel, 1 two, 2 more), uOutputSize and its inverse
  // from the current output, the two left-handed flags, and uInputLinear / uOutputLinear: 1
  // where a texture decodes to linear light (hardware sRGB, or float without emulation),
  // uOutputIsFloat and uInputEmulatedSRGB / uOutputEmulatedSRGB.
  void bind() const override;

  // Channel-count class of a format as the shaders take it.
  static int32_t formatClass(const ChannelFormat& p_format);
  // True where the stored values are linear light: every format but emulated sRGB (the layer
  // passes' LAYER_INPUT_LINEAR and LAYER_OUTPUT_LINEAR on colour channels).
  static bool storesLinear(const ChannelFormat& p_format);
  // True for a colour format that holds linear light as it stands (a map stored "Linear"):
  // content kept sRGB-encoded, as paint is, is decoded to go into it and encoded to come out.
  static bool storesPlainLinearColor(const ChannelFormat& p_format);

  ChannelFormat inputFormat = defaultLayerFormat();
  ChannelFormat outputFormat = defaultLayerFormat();
  uint8_t reservedFlag = 0;
  uint32_t reservedWords[16] = {};
};

}  // namespace orvo
