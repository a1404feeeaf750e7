#include "layers/formatstage.h"

#include <algorithm>

#include "cpr/output.h"
#include "cpr/render.h"

namespace orvo {

ChannelFormat defaultLayerFormat() {
  ChannelFormat format;
  format.sRGB = true;
  format.manualSRGB = false;
  format.bitsPerChannel = 8;
  format.channelCount = 4;
  format.leftHandedNormals = false;
  format.isFloat = false;
  return format;
}

int32_t FormatStage::formatClass(const ChannelFormat& p_format) {
  return p_format.channelCount == 1 ? 0 : p_format.channelCount == 2 ? 1 : 2;
}

bool FormatStage::storesLinear(const ChannelFormat& p_format) {
  // Only emulated sRGB holds encoded values: a hardware sRGB texture takes and gives linear
  // light, and a plain one (a map stored "Linear", or floats) holds it as it stands.
  return !p_format.manualSRGB;
}

bool FormatStage::storesPlainLinearColor(const ChannelFormat& p_format) {
  return p_format.channelCount >= 3 && !p_format.sRGB && !p_format.manualSRGB && !p_format.isFloat;
}

void FormatStage::bind() const {
  cpr::Render::setInt("uBackingFormat", formatClass(inputFormat));
  cpr::Render::setInt("uOutputFormat", formatClass(outputFormat));
  const cpr::Output* output = cpr::Render::getOutput();
  const float w = output ? float(output->getWidth()) : 0.0f, h = output ? float(output->getHeight()) : 0.0f;
  const float size[2] = {w, h};
  const float inverse[2] = {1.0f / std::max(1.0f, w), 1.0f / std::max(1.0f, h)};
  cpr::Render::setVec2Array("uOutputSize", size, 1);
  cpr::Render::setVec2Array("uOutputSizeInv", inverse, 1);
  cpr::Render::setFloat("uInputLeftHandedNormals", inputFormat.leftHandedNormals ? 1.0f : 0.0f);
  cpr::Render::setFloat("uOutputLeftHandedNormals", outputFormat.leftHandedNormals ? 1.0f : 0.0f);
  // The previews show a plain format's values as they stand: only a texture that decodes (or
  // floats) is encoded for display.
  const auto decodes = [](const ChannelFormat& p_format) {
    return p_format.sRGB || (p_format.isFloat && !p_format.manualSRGB);
  };
  cpr::Render::setFloat("uInputLinear", decodes(inputFormat) ? 1.0f : 0.0f);
  cpr::Render::setFloat("uOutputLinear", decodes(outputFormat) ? 1.0f : 0.0f);
  cpr::Render::setInt("uOutputIsFloat", outputFormat.isFloat ? 1 : 0);
  cpr::Render::setFloat("uInputEmulatedSRGB", inputFormat.manualSRGB ? 1.0f : 0.0f);
  cpr::Render::setFloat("uOutputEmulatedSRGB", outputFormat.manualSRGB ? 1.0f : 0.0f);
}

}  // namespace orvo
