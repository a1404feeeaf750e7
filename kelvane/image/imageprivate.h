// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Helpers shared by the image operation sources; not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/image.h"
#include "image/pixelformats.h"

namespace orvo::image_detail {

// Pixels per chunk when converting through RGBA floats.
constexpr size_t kChunkPixels = 256;

inline size_t levelPixelCount(const ImageLevel& p_level) {
  return size_t(p_level.width) * p_level.height * p_level.depth;
}

// Reads p_count pixels with p_reader and writes them with p_writer, a chunk at a time.
inline void convertPixels(const uint8_t* p_source, uint32_t p_sourceSize, PixelReadFunction p_reader, uint8_t* r_target,
                          uint32_t p_targetSize, PixelWriteFunction p_writer, size_t p_count) {
  float rgba[kChunkPixels * 4];
  for (size_t done = 0; done < p_count;) {
    const size_t n = p_count - done < kChunkPixels ? p_count - done : kChunkPixels;
    p_reader(p_source + done * p_sourceSize, rgba, n);
    p_writer(r_target + done * p_targetSize, rgba, n);
    done += n;
  }
}

// Rows of a level converted to RGBA floats on demand and kept in a small direct-mapped cache,
// so that bilinear filters read each source row through its reader once per band of output
// rows instead of four times per sample. Holds p_slots rows: any p_slots consecutive rows fit.
class FloatRowCache {
 public:
  FloatRowCache(const uint8_t* p_data, uint32_t p_width, uint32_t p_bytesPerPixel, PixelReadFunction p_reader,
                uint32_t p_slots)
      : m_data(p_data),
        m_width(p_width),
        m_bytesPerPixel(p_bytesPerPixel),
        m_reader(p_reader),
        m_slots(p_slots),
        m_rows(new float[size_t(p_slots) * p_width * 4]),
        m_rowIndex(new int64_t[p_slots]) {
    for (uint32_t i = 0; i < p_slots; ++i) m_rowIndex[i] = -1;
  }

  const float* row(uint32_t p_y) {
    const uint32_t slot = p_y % m_slots;
    float* out = m_rows.get() + size_t(slot) * m_width * 4;
    if (m_rowIndex[slot] != int64_t(p_y)) {
      m_reader(m_data + size_t(p_y) * m_width * m_bytesPerPixel, out, m_width);
      m_rowIndex[slot] = p_y;
    }
    return out;
  }

 private:
  const uint8_t* m_data;
  uint32_t m_width;
  uint32_t m_bytesPerPixel;
  PixelReadFunction m_reader;
  uint32_t m_slots;
  std::unique_ptr<float[]> m_rows;
  std::unique_ptr<int64_t[]> m_rowIndex;
};

}  // namespace orvo::image_detail
