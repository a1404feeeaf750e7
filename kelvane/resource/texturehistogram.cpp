// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/texturehistogram.h"

#include <cstdlib>
#include <cstring>

#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "resource/shaderresource.h"
#include "cpr/texture.h"

namespace orvo {

// Counts a texture's channel values on the GPU and turns the counts into means on the CPU.
// computeTextureHistogram empties the record, dispatches the compute program into a zeroed buffer,
// maps that buffer and copies it into memory the record owns. The bins come from malloc, so the
// record releases them with free.
HistogramData::~HistogramData() { std::free(bins); }

void HistogramData::clear() {
  pixelCount = 0;
  for (float& value : mean) value = 0.0f;
  std::free(bins);
  // Without this the destructor would free the same block again.
  bins = nullptr;
}

bool computeTextureHistogram(HistogramData& r_histogram, const cpr::Texture* p_texture) {
  r_histogram.pixelCount = 0;
  for (float& mean : r_histogram.mean) mean = 0.0f;
  std::free(r_histogram.bins);
  r_histogram.bins = nullptr;
  if (!p_texture || !p_texture->valid()) return false;

  SmartReference<ShaderResource> program = getShaderResource(std::string("data/shader/post/histogram.comp"));
  if (!program || !program->waitForShader()) return false;
  static const uint32_t kZeros[1024] = {};
  cpr::BufferDesc bufferDesc;
  bufferDesc.data = kZeros;
  bufferDesc.size = sizeof(kZeros);
  bufferDesc.type = cpr::BUFFER_LOAD_STORE_RAW;
  cpr::Buffer buffer;
  if (!buffer.create(bufferDesc)) return false;

  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  {
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].buffer = &buffer;
    cpr::Output output;
    output.create(outputDesc);
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&program->shader());
    cpr::Render::setTexture("tInput", p_texture);
    const uint32_t width = p_texture->getDesc().width, height = p_texture->getDesc().height;
    // Rounds up so that partial groups at the edges are covered: a width of 17 gives (17 + 15) /
    // 16 = 2 groups.
    cpr::Render::dispatch((width + 15) / 16, (height + 15) / 16, 1);
    // Put back before the local output goes out of scope.
    cpr::Render::setOutput(previous, previousLayer);
  }

  const void* mapped = buffer.map(cpr::BUFFER_MAP_READ);
  if (!mapped) return false;
  r_histogram.bins = static_cast<uint32_t*>(std::malloc(sizeof(kZeros)));
  if (!r_histogram.bins) {
    buffer.unmap();
    return false;
  }
  std::memcpy(r_histogram.bins, mapped, sizeof(kZeros));
  buffer.unmap();
  // Set only once the bins are in place, so a failed call leaves it 0.
  r_histogram.pixelCount = uint32_t(p_texture->getDesc().width) * p_texture->getDesc().height;
  for (int channel = 0; channel < 4; ++channel) {
    double sum = 0.0;
    // Bin i stands for the value i / 255: one texel in bin 0 and three in bin 255 give a mean of 3
    // / 4 = 0.75.
    for (int i = 0; i < 256; ++i) sum += double(r_histogram.bins[channel * 256 + i]) * i / 255.0;
    r_histogram.mean[channel] = float(sum / r_histogram.pixelCount);
  }
  return true;
}

}  // namespace orvo
