// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/texturestatistics.h"

#include <map>
#include <string>

#include "pixelformat.h"
#include "resource/imagehistogram.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

struct Entry {
  uint8_t sRGB = 0;
  uint64_t fileTime = 0;
  TextureStatistics statistics;
};

std::map<std::string, Entry>& cache() {
  static auto* s_cache = new std::map<std::string, Entry>;
  return *s_cache;
}

uint32_t g_measurements = 0;

}  // namespace

TextureStatistics textureStatistics(const TextureResource* p_texture) {
  if (!p_texture) return TextureStatistics();
  const std::string key = p_texture->name() ? p_texture->name() : "";
  const uint8_t sRGB = p_texture->desc().sRGB;
  auto it = cache().find(key);
  if (it != cache().end() && it->second.sRGB == sRGB && it->second.fileTime == p_texture->fileTime())
    return it->second.statistics;

  ++g_measurements;
  ImageHistogram histogram;
  computeImageHistogram(histogram, &p_texture->texture());
  TextureStatistics statistics;
  const cpr::PixelFormat format = cpr::PixelFormat(p_texture->desc().format);
  if (cpr::isSingleChannelFormat(format) || cpr::isTwoChannelFormat(format)) {
    statistics.mean[0] = statistics.mean[1] = statistics.mean[2] = histogram.means[0];
    statistics.mean[3] = 1.0f;
  } else {
    for (int c = 0; c < 4; ++c) statistics.mean[c] = histogram.means[c];
  }
  cache()[key] = Entry{sRGB, p_texture->fileTime(), statistics};
  return statistics;
}

void clearTextureStatistics() { cache().clear(); }

uint32_t textureStatisticsMeasurements() { return g_measurements; }

}  // namespace orvo
