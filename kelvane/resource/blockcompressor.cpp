// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/blockcompressor.h"

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

namespace {

// Compresses a texture region on the GPU in two steps: a compute program writes blocks into
// m_work, then a buffer-to-texture copy moves them into the destination. The public methods differ
// only in the format and channels they hand to compress(), which checks the regions, sizes the
// buffer, dispatches and puts the previous output and shader back. The order of these paths is the
// index order of m_shaders, from which compress() picks 0 for BC4 and 1 for BC5.
const char* const kShaderFiles[4] = {"data/shader/editor/compressBC4.comp", "data/shader/editor/compressBCQev.comp",
                                     "data/shader/editor/compressBC5.comp", "data/shader/editor/rebuild16.comp"};

}  // namespace

BlockCompressor::BlockCompressor() {
  for (int i = 0; i < 4; ++i) m_shaders[i] = getShaderResource(kShaderFiles[i]);
}

BlockCompressor::~BlockCompressor() {
  m_work.destroy();
  for (SmartReference<ShaderResource>& shader : m_shaders) shader = nullptr;
}

bool BlockCompressor::compressBC4(const TextureRegion& p_destination, const TextureRegion& p_source, int32_t p_width,
                                  int32_t p_height) {
  return compress(false, p_destination, p_source, p_width, p_height);
}

bool BlockCompressor::compressBC5(const TextureRegion& p_destination, const TextureRegion& p_source, int32_t p_width,
                                  int32_t p_height) {
  return compress(true, p_destination, p_source, p_width, p_height);
}

bool BlockCompressor::compressBC5Channel(const TextureRegion& p_destination, const TextureRegion& p_source,
                                         int32_t p_channel) {
  if (p_channel != 0 && p_channel != 1) return false;
  // The channel index becomes a bit mask: 0 gives 1 (red), 1 gives 2 (green).
  return compress(true, p_destination, p_source, -1, -1, p_channel == 0 ? 1 : 2);
}

bool BlockCompressor::compress(bool p_bc5, const TextureRegion& p_destination, const TextureRegion& p_source,
                               int32_t p_width, int32_t p_height, int32_t p_channels) {
  if (!p_destination.texture || !p_source.texture) return false;
  const cpr::TextureDesc& target = p_destination.texture->getDesc();
  const int32_t width = p_width == -1 ? int32_t(target.width) : p_width;
  const int32_t height = p_height == -1 ? int32_t(target.height) : p_height;
  // All checks come before the first change of render state, so a refusal has nothing to restore.
  if (!p_source.fits(width, height) || !p_destination.fits(width, height)) return false;
  if (p_source.texture->getDesc().type == cpr::TEXTURE_ARRAY) return false;
  if (target.format != (p_bc5 ? cpr::BC5 : cpr::BC4)) return false;
  if (width == 0 || height == 0) return true;

  // Partial blocks at the edge count as whole ones: a width of 10 gives (10 + 3) / 4 = 3 blocks.
  const uint32_t bx = (uint32_t(width) + 3) / 4;
  const uint32_t by = (uint32_t(height) + 3) / 4;
  // Bytes per texel row, not per block row: a 16-byte BC5 block spread over its four rows is 4
  // bytes each, an 8-byte BC4 block 2. The result is rounded up to a multiple of 256, so 3 BC5
  // blocks (12 bytes) take 256.
  const uint32_t pitch = ((p_bc5 ? 4 : 2) * bx + 255) / 256 * 256;
  const uint64_t size = uint64_t(by) * 4 * pitch;
  m_rowPitch = pitch;
  // The buffer only grows. After a failed creation the size is 0, so the next call tries again.
  if (!m_work.valid() || m_workSize < size) {
    cpr::BufferDesc desc;
    desc.size = size;
    desc.type = cpr::BUFFER_LOAD_STORE_RAW;
    if (!m_work.create(desc)) {
      m_workSize = 0;
      return false;
    }
    m_workSize = size;
  }

  cpr::OutputDesc outputDesc;
  outputDesc.loadStore[0].buffer = &m_work;
  cpr::Output output;
  output.create(outputDesc);
  cpr::Output* previousOutput = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  cpr::Shader* previousShader = cpr::Render::getShader();
  cpr::Render::setOutput(&output);

  // A program that did not compile would leave the work buffer's old contents in the
  // destination: refuse instead of copying them.
  ShaderResource* program = m_shaders[p_bc5 ? 1 : 0].get();
  if (!program || !program->waitForShader()) {
    // The shader has not been changed yet, so only the output needs restoring here.
    cpr::Render::setOutput(previousOutput, previousLayer);
    return false;
  }
  cpr::Render::setShader(&program->shader());
  cpr::Render::setTexture("tSource", p_source.texture);
  const int32_t blockCounts[2] = {int32_t(bx), int32_t(by)};
  const int32_t offset[2] = {int32_t(p_source.x), int32_t(p_source.y)};
  // The last texel is inclusive: x = 8 with width 10 gives 17.
  const int32_t last[2] = {int32_t(p_source.x) + width - 1, int32_t(p_source.y) + height - 1};
  cpr::Render::setInt2Array("uBlockCounts", blockCounts, 1);
  cpr::Render::setInt2Array("uSrcOffset", offset, 1);
  cpr::Render::setInt2Array("uSrcMax", last, 1);
  cpr::Render::setInt("uSrcLod", int32_t(p_source.mipLevel));
  // Blocks per block row: 4 x pitch bytes divided by 16 for BC5 or 8 for BC4, so a pitch of 256
  // gives 64 or 128.
  cpr::Render::setInt("uRowSize", int32_t(p_bc5 ? pitch / 4 : pitch / 2));
  if (p_bc5) {
    cpr::Render::setInt("uChannels", p_channels);
    cpr::Render::setFloat("uCorrectionRangeInv", 0.25f);
    cpr::Render::setFloat("uCorrectionBias", 0.5f);
  }
  cpr::Render::dispatch((bx + 7) / 8, (by + 7) / 8, 1);

  cpr::Render::setShader(previousShader);
  // Restored before the copy, so that m_work is no longer bound for writing through the local
  // output when it is read.
  cpr::Render::setOutput(previousOutput, previousLayer);
  p_destination.texture->copyFrom(m_work, p_destination.x, p_destination.y, 0, uint32_t(width), uint32_t(height), 1, pitch,
                 p_destination.mipLevel, p_destination.slice, 0);
  return true;
}

}  // namespace orvo
