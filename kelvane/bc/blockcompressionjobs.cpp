// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/blockcompressionjobs.h"

#include <cstring>
#include <vector>

#include "bc/bc4encoder.h"
#include "bc/bc6hencoder.h"
#include "core/jobqueue.h"
#include "core/threadbudget.h"
#include "image/pixelformats.h"

namespace orvo {
namespace {

// Encodes an image by letting several jobs pull rows of blocks from one shared cursor. The runner
// keeps the cursor on its stack, submits the jobs and waits for them all. A job takes a layer, mip
// and row under the cursor's mutex, then encodes that row through all depth slices without a lock.
// Each row is handed out once, so the writes of different jobs do not overlap. For each block,
// gatherBlock collects 16 pixels, the job rearranges them for its encoder, and the encoder writes
// straight into the result level.
constexpr uint32_t kMaxJobs = 32;

// Copies the valid pixels of the block at (p_x, p_row) of one level slice into 16 pixels of
// p_bpp bytes, repeating the last valid column in each row and the last valid row below it.
void gatherBlock(const uint8_t* p_slice, uint32_t p_width, uint32_t p_height, uint32_t p_bpp, uint32_t p_x,
                 uint32_t p_row, uint8_t* r_pixels) {
  // p_row must be below p_height and p_x below p_width, or the unsigned subtraction wraps. With
  // height 6 and row 4, rows is 2, so block rows 2 and 3 repeat image row 5.
  const uint32_t rows = p_height - p_row < 4 ? p_height - p_row : 4;
  const uint32_t columns = p_width - p_x < 4 ? p_width - p_x : 4;
  for (uint32_t r = 0; r < 4; ++r) {
    const uint32_t y = p_row + (r < rows ? r : rows - 1);
    // Source rows are taken as tightly packed, with p_width as the pitch. Widening y first keeps
    // the product from overflowing 32 bits on large levels.
    const uint8_t* line = p_slice + (size_t(y) * p_width + p_x) * p_bpp;
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t column = c < columns ? c : columns - 1;
      std::memcpy(r_pixels + (r * 4 + c) * p_bpp, line + size_t(column) * p_bpp, p_bpp);
    }
  }
}

// Geometry of one level for a row of blocks: slices of the source and result, and sizes.
struct LevelRow {
  const uint8_t* source;
  uint8_t* result;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t sourceBpp;
  size_t sourceSliceBytes;
  size_t resultSliceBytes;
  size_t resultRowOffset;  // bytes from a result slice to the block row
};

// Width and height come from the result level but also serve as the source's pitch in gatherBlock,
// so both levels must have the same pixel size.
LevelRow levelRow(const Image& p_source, Image& p_result, uint32_t p_layer, uint32_t p_mip, int32_t p_row,
                  uint32_t p_blockBytes) {
  const ImageLevel& in = p_source.level(p_layer, p_mip);
  ImageLevel& out = p_result.level(p_layer, p_mip);
  LevelRow row;
  row.source = in.data;
  row.result = out.data;
  row.width = out.width;
  row.height = out.height;
  // A depth of 0 counts as one slice, so the loops over z still encode the level.
  row.depth = out.depth ? out.depth : 1;
  row.sourceBpp = pixelFormatBytesPerPixel(p_source.format());
  row.sourceSliceBytes = size_t(in.width) * in.height * row.sourceBpp;
  // Partial blocks count as whole ones. A 10 by 6 level with 16-byte blocks has 3 blocks per row
  // and 2 block rows, so a slice takes 96 bytes and pixel row 4 starts at byte 48.
  const size_t blocksPerRow = (size_t(row.width) + 3) / 4;
  row.resultSliceBytes = blocksPerRow * ((size_t(row.height) + 3) / 4) * p_blockBytes;
  row.resultRowOffset = blocksPerRow * (size_t(p_row) / 4) * p_blockBytes;
  return row;
}

// One unsigned packed float of R11G11B10 (p_mantissaBits 6 or 5, exponent above), read the way
// bc6hHalfBitsToFloat reads halves: the mantissa goes to the top float mantissa bits, the
// exponent is rebased when not 0.
inline float packedFloatToFloat(uint32_t p_v, uint32_t p_mantissaBits) {
  const uint32_t exponent = p_v >> p_mantissaBits;
  const uint32_t mantissa = p_v & ((1u << p_mantissaBits) - 1);
  uint32_t bits = mantissa << (23 - p_mantissaBits);
  // Adding 112 moves the exponent bias from 15 to 127. The 11-bit value 0x3C0 has exponent 15 and
  // mantissa 0, which becomes exponent 127, or 1.0.
  if (exponent) bits |= (exponent + 112) << 23;
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The three colour floats of one source pixel for BC6H.
inline void readBC6Pixel(uint32_t p_format, const uint8_t* p_pixel, float* r_rgb) {
  if (p_format == cpr::RGBA_FLOAT32) {
    // Twelve bytes are the first three floats; alpha is left out.
    std::memcpy(r_rgb, p_pixel, 12);
  } else if (p_format == cpr::RGBA_FLOAT16) {
    for (int c = 0; c < 3; ++c) {
      uint16_t h;
      std::memcpy(&h, p_pixel + 2 * c, 2);
      r_rgb[c] = bc6hHalfBitsToFloat(h);
    }
  } else {
    uint32_t w;
    std::memcpy(&w, p_pixel, 4);
    r_rgb[0] = packedFloatToFloat(w & 0x7FFu, 6);
    r_rgb[1] = packedFloatToFloat((w >> 11) & 0x7FFu, 6);
    // Blue is the top 10 bits, so the shift alone isolates it, and it has one mantissa bit less
    // than red and green.
    r_rgb[2] = packedFloatToFloat(w >> 22, 5);
  }
  for (int c = 0; c < 3; ++c) r_rgb[c] = r_rgb[c] > 0.0f ? r_rgb[c] : 0.0f;  // negatives (and NaN) become 0
}

}  // namespace

//-----------------------------------------------------------------------------
// Cursor
//-----------------------------------------------------------------------------

bool BlockRowCursor::next(uint32_t& r_layer, uint32_t& r_mip, int32_t& r_row) {
  // Reading the position and stepping it happen under one lock, so two jobs cannot be given the
  // same row.
  std::lock_guard<std::mutex> lock(m_mutex);
  // After the last layer m_layer stays at the layer count, so later calls also return false and
  // every job's loop ends.
  if (m_layer >= m_source->layerCount() || m_mip >= m_source->mipCount()) return false;
  const int32_t height = int32_t(m_source->level(0, m_mip).height);
  if (m_row >= height) return false;
  r_layer = m_layer;
  r_mip = m_mip;
  r_row = m_row;
  // Rows advance by one block height, then by mip, then by layer. A level of height 10 yields rows
  // 0, 4 and 8; the step to 12 moves on to the next mip.
  m_row += 4;
  if (m_row >= height) {
    m_row = 0;
    if (++m_mip >= m_source->mipCount()) {
      m_mip = 0;
      ++m_layer;
    }
  }
  return true;
}

//-----------------------------------------------------------------------------
// Jobs
//-----------------------------------------------------------------------------

void BCJob::run() {
  // Rows are not divided up beforehand: a job that finishes early takes another, which evens out
  // large and small mips.
  uint32_t layer = 0, mip = 0;
  int32_t row = 0;
  while (m_cursor->next(layer, mip, row)) encodeRow(layer, mip, row);
}

void BC4or5Job::encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) {
  const bool bc5 = m_result->format() == cpr::BC5;
  const uint32_t blockBytes = bc5 ? 16 : 8;
  const LevelRow level = levelRow(*m_source, *m_result, p_layer, p_mip, p_row, blockBytes);
  const bool bgra = m_source->format() == cpr::BGRA8;
  // Red is byte 2 in BGRA8 and byte 0 in R8 and RG8, while green is byte 1 wherever it exists.
  const uint32_t first = bgra ? 2 : 0;  // red
  const uint32_t second = 1;            // green
  // Sized for BGRA8, the widest pixel accepted for BC4 and BC5.
  uint8_t pixels[16 * 4];
  uint8_t values[16];
  for (uint32_t z = 0; z < level.depth; ++z) {
    const uint8_t* slice = level.source + z * level.sourceSliceBytes;
    uint8_t* out = level.result + z * level.resultSliceBytes + level.resultRowOffset;
    for (uint32_t x = 0; x < level.width; x += 4, out += blockBytes) {
      gatherBlock(slice, level.width, level.height, level.sourceBpp, x, uint32_t(p_row), pixels);
      for (int i = 0; i < 16; ++i) values[i] = pixels[i * level.sourceBpp + first];
      compressBC4Block(values, out);
      if (bc5) {
        // The red half is already written to out, so values can be reused; green fills the second
        // 8 bytes of the BC5 block.
        for (int i = 0; i < 16; ++i) values[i] = pixels[i * level.sourceBpp + second];
        compressBC4Block(values, out + 8);
      }
    }
  }
}

void BC6Job::encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) {
  const LevelRow level = levelRow(*m_source, *m_result, p_layer, p_mip, p_row, 16);
  const uint32_t format = m_source->format();
  // Room for 16 pixels of 16 bytes, the size of RGBA_FLOAT32.
  uint8_t pixels[16 * 16];
  float rgb[48];
  for (uint32_t z = 0; z < level.depth; ++z) {
    const uint8_t* slice = level.source + z * level.sourceSliceBytes;
    uint8_t* out = level.result + z * level.resultSliceBytes + level.resultRowOffset;
    for (uint32_t x = 0; x < level.width; x += 4, out += 16) {
      gatherBlock(slice, level.width, level.height, level.sourceBpp, x, uint32_t(p_row), pixels);
      // The encoder gets its colours interleaved, so pixel i starts at rgb[3 * i].
      for (int i = 0; i < 16; ++i) readBC6Pixel(format, pixels + i * level.sourceBpp, rgb + 3 * i);
      compressBC6HBlock(rgb, out);
    }
  }
}

void BC7Job::encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) {
  const LevelRow level = levelRow(*m_source, *m_result, p_layer, p_mip, p_row, 16);
  uint8_t pixels[16 * 4];
  uint8_t rgba[16 * 4];
  for (uint32_t z = 0; z < level.depth; ++z) {
    const uint8_t* slice = level.source + z * level.sourceSliceBytes;
    uint8_t* out = level.result + z * level.resultSliceBytes + level.resultRowOffset;
    for (uint32_t x = 0; x < level.width; x += 4, out += 16) {
      gatherBlock(slice, level.width, level.height, 4, x, uint32_t(p_row), pixels);
      for (int i = 0; i < 16; ++i) {  // BGRA to RGBA
        rgba[4 * i] = pixels[4 * i + 2];
        rgba[4 * i + 1] = pixels[4 * i + 1];
        rgba[4 * i + 2] = pixels[4 * i];
        rgba[4 * i + 3] = pixels[4 * i + 3];
      }
      // The returned flag only tells whether the alpha path was taken, not success, so it is
      // dropped.
      compressBC7Block(rgba, m_params, out);
    }
  }
}

//-----------------------------------------------------------------------------
// Runner
//-----------------------------------------------------------------------------

uint32_t blockCompressionJobCount(uint32_t p_reported) {
  // A reported count of 0 means unknown.
  if (p_reported == 0) return 4;
  return p_reported < kMaxJobs ? p_reported : kMaxJobs;
}

// The processors this process may run on (its affinity), which a pinned process has fewer of
// than the machine; the blocks do not depend on how many jobs encode them.
uint32_t blockCompressionJobCount() { return blockCompressionJobCount(usableThreadCount()); }

template <class JobClass>
void runBlockCompressionJobs(const ImageHandle& p_source, const ImageHandle& p_result, uint32_t p_jobCount) {
  uint32_t count = p_jobCount ? p_jobCount : blockCompressionJobCount();
  // The cap also applies to a count the caller asked for: 100 becomes 32.
  count = count < kMaxJobs ? count : kMaxJobs;

  // The jobs hold this local's address, so the function must not return while one may still call
  // next().
  BlockRowCursor cursor(p_source.get());
  std::vector<SmartReference<JobClass>> jobs;
  jobs.reserve(kMaxJobs);
  JobQueue& queue = defaultJobQueue();
  for (uint32_t i = 0; i < count; ++i) {
    jobs.push_back(makeReference<JobClass>(p_source, p_result, &cursor));
    // A job may start encoding at once, before the rest are created, which is fine because the
    // cursor and result are ready by then.
    queue.submit(jobs.back());
  }
  // Once all waits return, every row has been encoded and the result is complete.
  for (SmartReference<JobClass>& job : jobs) job->wait();
  jobs.clear();
}

// The template's body lives in this file, so callers elsewhere link to these instantiations; a new
// job class needs its own line here.
template void runBlockCompressionJobs<BC4or5Job>(const ImageHandle&, const ImageHandle&, uint32_t);
template void runBlockCompressionJobs<BC6Job>(const ImageHandle&, const ImageHandle&, uint32_t);
template void runBlockCompressionJobs<BC7Job>(const ImageHandle&, const ImageHandle&, uint32_t);

}  // namespace orvo
