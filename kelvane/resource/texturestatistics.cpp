// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/texturestatistics.h"

#include <map>
#include <string>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "resource/texturehistogram.h"
#include "cpr/render.h"
#include "image/channelformat.h"
#include "resource/layerpassbinding.h"
#include "resource/materialchannelfill.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

struct Entry {
  uint8_t sRGB = 0;
  uint64_t fileTime = 0;
  uint64_t contents = 0;  // the build of the pixels that was measured
  TextureStatistics statistics;
};

std::map<std::string, Entry>& cache() {
  static auto* s_cache = new std::map<std::string, Entry>;
  return *s_cache;
}

std::map<uint64_t, TextureStatistics>& materialCache() {
  static auto* s_cache = new std::map<uint64_t, TextureStatistics>;
  return *s_cache;
}

// The material render target, made on first use and kept until the caches are emptied.
SmartReference<TextureResource>& renderTexture() {
  static auto* s_texture = new SmartReference<TextureResource>;
  return *s_texture;
}

constexpr uint32_t kRenderSize = 512;

// The pass of a statistics render: the channel and whether the output stores floats.
class StatisticsPass : public LayerPassBinding {
 public:
  StatisticsPass(uint32_t p_channel, const ChannelFormat& p_output) : m_channel(p_channel), m_output(p_output) {}
  int32_t passChannel() const override { return int32_t(m_channel); }
  void bindUniforms() const override {
    cpr::Render::setInt("uChannel", int32_t(m_channel));
    cpr::Render::setInt("uOutputIsFloat", m_output.isFloat ? 1 : 0);
  }

 private:
  uint32_t m_channel;
  ChannelFormat m_output;
};

uint32_t g_measurements = 0;

bool renderTextureReady() {
  SmartReference<TextureResource>& texture = renderTexture();
  if (texture) return true;
  cpr::TextureDesc desc;
  desc.width = desc.height = kRenderSize;
  desc.mipLevels = 1;
  desc.format = cpr::RGBA_FLOAT16;
  desc.renderTarget = 1;
  texture = createTextureResource(desc, ImageHandle(), 0);
  if (!texture) logError("material statistics: the %ux%u render target could not be made\n", kRenderSize, kRenderSize);
  return bool(texture);
}

// Renders the channel into the render target (made current by the caller) unless the channel
// has no colour of its own to show.
void renderChannel(Resource* p_material, uint32_t p_channel, uint8_t p_flag) {
  // Start from transparent black so that a channel that draws nothing measures zeros rather
  // than whatever the previous material left in the target.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
  if (p_channel == 2 || p_channel == 4 || p_channel == 16) return;
  MaterialChannelFill surface;
  surface.setMaterial(p_material, false);
  ChannelFormat format;
  format.channelCount = 4;
  format.bitsPerChannel = 16;
  format.isFloat = true;
  StatisticsPass pass(p_channel, format);
  MaterialRenderOptions options;
  options.flag = p_flag;
  MaterialRenderInfo info;
  const float scaleBias[4] = {1, 1, 0, 0};
  surface.renderQuad(pass, options, info, scaleBias);
}

}  // namespace

TextureStatistics textureStatistics(const TextureResource* p_texture) {
  if (!p_texture) return TextureStatistics();
  const std::string key = p_texture->name() ? p_texture->name() : "";
  const uint8_t sRGB = p_texture->desc().sRGB;
  auto it = cache().find(key);
  // The path and file time alone do not tell the pixels apart: textures made from images in
  // memory all share the empty path, and a texture rebuilt from a file it does not watch keeps
  // its time. The entry also holds the build it measured.
  if (it != cache().end() && it->second.sRGB == sRGB && it->second.fileTime == p_texture->fileTime() &&
      it->second.contents == p_texture->contentsSerial())
    return it->second.statistics;

  ++g_measurements;
  HistogramData histogram;
  computeTextureHistogram(histogram, &p_texture->texture());
  TextureStatistics statistics;
  const cpr::PixelFormat format = cpr::PixelFormat(p_texture->desc().format);
  if (cpr::isSingleChannelFormat(format) || cpr::isTwoChannelFormat(format)) {
    statistics.mean[0] = statistics.mean[1] = statistics.mean[2] = histogram.mean[0];
    statistics.mean[3] = 1.0f;
  } else {
    for (int c = 0; c < 4; ++c) statistics.mean[c] = histogram.mean[c];
  }
  cache()[key] = Entry{sRGB, p_texture->fileTime(), p_texture->contentsSerial(), statistics};
  return statistics;
}

uint64_t materialStatisticsKey(uint32_t p_channel, uint8_t p_flag, uint64_t p_seed) {
  const uint8_t bytes[5] = {uint8_t(p_channel), uint8_t(p_channel >> 8), uint8_t(p_channel >> 16),
                            uint8_t(p_channel >> 24), p_flag};
  uint64_t key = p_seed;
  for (uint8_t byte : bytes) {
    key *= 0x100000001b3ull;
    key ^= byte;
  }
  return key;
}

TextureStatistics materialChannelStatistics(Resource* p_material, uint32_t p_channel, uint8_t p_flag,
                                            uint64_t p_seed) {
  const uint64_t key = materialStatisticsKey(p_channel, p_flag, p_seed);
  auto it = materialCache().find(key);
  if (it != materialCache().end()) return it->second;

  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  if (!renderTextureReady()) return TextureStatistics();
  cpr::Texture& target = renderTexture()->texture();
  cpr::Output output;
  if (!output.createFromTexture(&target, nullptr)) {
    logError("material statistics: no output on the render target\n");
    return TextureStatistics();
  }
  ++g_measurements;
  cpr::Render::setOutput(&output);
  renderChannel(p_material, p_channel, p_flag);
  cpr::Render::setOutput(nullptr);
  HistogramData histogram;
  computeTextureHistogram(histogram, &target);
  cpr::Render::setOutput(previous, previousLayer);

  TextureStatistics statistics;
  for (int c = 0; c < 4; ++c) statistics.mean[c] = histogram.mean[c];
  materialCache()[key] = statistics;
  return statistics;
}

void clearTextureStatistics() {
  renderTexture() = nullptr;
  cache().clear();
  materialCache().clear();
}

uint32_t textureStatisticsCacheSize() { return uint32_t(cache().size()); }

uint32_t materialStatisticsCacheSize() { return uint32_t(materialCache().size()); }

uint32_t textureStatisticsMeasurements() { return g_measurements; }

}  // namespace orvo
