// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/image.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "core/log.h"

namespace orvo {

// Heap blocks are aligned for max_align_t, which is what the 16-byte vector loads need.
static_assert(alignof(std::max_align_t) >= 16, "level storage must be 16-byte aligned");

uint32_t fullMipChainLength(uint32_t p_width, uint32_t p_height, uint32_t p_depth) {
  uint32_t largest = p_width > p_height ? p_width : p_height;
  largest = largest > p_depth ? largest : p_depth;
  uint32_t count = 0;
  while (largest > 0) {
    ++count;
    largest >>= 1;
  }
  return count ? count : 1;
}

bool computeLevelByteSize(uint32_t p_format, uint32_t p_width, uint32_t p_height, uint32_t p_depth,
                          uint64_t& r_bytes) {
  uint64_t w = p_width;
  uint64_t h = p_height;
  if (cpr::isBlockCompressedFormat(p_format)) {
    w = (w + 3) & ~uint64_t(3);
    h = (h + 3) & ~uint64_t(3);
  }
  uint64_t bits = cpr::bitsPerPixel(p_format);
  if (__builtin_mul_overflow(bits, w, &bits) || __builtin_mul_overflow(bits, h, &bits) ||
      __builtin_mul_overflow(bits, uint64_t(p_depth), &bits)) {
    return false;
  }
  r_bytes = bits / 8;
  return true;
}

namespace {

// Levels of this size and more come straight from the kernel as zeroed pages, marked for huge
// pages: the first touch of a large image then costs one fault per 2 MiB instead of per 4 KiB,
// which dominates conversions into fresh images. Smaller levels use the heap.
constexpr uint64_t kPageMappedBytes = uint64_t(4) << 20;

uint8_t* allocateLevelStorage(uint64_t p_bytes) {
  if (p_bytes >= kPageMappedBytes) {
    void* p = mmap(nullptr, size_t(p_bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, size_t(p_bytes), MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
  }
  // calloc's memory is aligned for max_align_t: 16 bytes here.
  return static_cast<uint8_t*>(std::calloc(p_bytes ? p_bytes : 1, 1));
}

void freeLevelStorage(uint8_t* p_data, uint64_t p_bytes) {
  if (!p_data) return;
  if (p_bytes >= kPageMappedBytes) {
    munmap(p_data, size_t(p_bytes));
  } else {
    std::free(p_data);
  }
}

struct LevelTable {
  std::unique_ptr<ImageLevel[]> levels;
  uint64_t totalBytes = 0;
};

void freeLevels(ImageLevel* p_levels, uint32_t p_count) {
  for (uint32_t i = 0; i < p_count; ++i) {
    freeLevelStorage(p_levels[i].data, p_levels[i].byteSize);
    p_levels[i].data = nullptr;
  }
}

// Lays out layers x mipCount levels (geometry and sizes, no storage yet). False after logging
// when the size is over the limits.
bool layOutLevels(const ImageDesc& p_desc, LevelTable& r_table) {
  if (p_desc.width > IMAGE_MAX_DIMENSION || p_desc.height > IMAGE_MAX_DIMENSION ||
      p_desc.depth > IMAGE_MAX_DIMENSION) {
    logError("Image of %u x %u x %u exceeds the largest supported size of %u per side", p_desc.width,
             p_desc.height, p_desc.depth, IMAGE_MAX_DIMENSION);
    return false;
  }
  const uint32_t count = uint32_t(p_desc.layers) * p_desc.mipCount;
  r_table.levels.reset(new ImageLevel[count]);
  r_table.totalBytes = 0;
  bool overflow = false;
  for (uint32_t layer = 0; layer < p_desc.layers; ++layer) {
    uint32_t w = p_desc.width, h = p_desc.height, d = p_desc.depth;
    for (uint32_t mip = 0; mip < p_desc.mipCount; ++mip) {
      ImageLevel& level = r_table.levels[layer * p_desc.mipCount + mip];
      level.width = w;
      level.height = h;
      level.depth = d;
      overflow |= !computeLevelByteSize(p_desc.format, w, h, d, level.byteSize);
      overflow |= __builtin_add_overflow(r_table.totalBytes, level.byteSize, &r_table.totalBytes);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      d = d > 1 ? d / 2 : 1;
    }
  }
  if (overflow || r_table.totalBytes > IMAGE_MAX_BYTES) {
    logError("Image of %u x %u x %u with %u layers and %u mip levels in %s is too large to store",
             p_desc.width, p_desc.height, p_desc.depth, unsigned(p_desc.layers), unsigned(p_desc.mipCount),
             cpr::pixelFormatName(p_desc.format));
    r_table.levels.reset();
    return false;
  }
  return true;
}

// Gives every level without storage fresh zeroed storage; on failure frees what it allocated
// (never the levels marked in p_taken, which belong to the old table) and logs.
bool allocateStorage(const ImageDesc& p_desc, LevelTable& r_table, const bool* p_taken) {
  const uint32_t count = uint32_t(p_desc.layers) * p_desc.mipCount;
  for (uint32_t i = 0; i < count; ++i) {
    ImageLevel& level = r_table.levels[i];
    if (p_taken && p_taken[i]) continue;
    // Zero-filled: large blocks come straight from fresh pages, so this costs no extra pass.
    level.data = allocateLevelStorage(level.byteSize);
    if (!level.data) {
      for (uint32_t j = 0; j < i; ++j) {
        if (p_taken && p_taken[j]) continue;
        freeLevelStorage(r_table.levels[j].data, r_table.levels[j].byteSize);
        r_table.levels[j].data = nullptr;
      }
      logError("Out of memory allocating %llu bytes for an image of %u x %u x %u",
               static_cast<unsigned long long>(r_table.totalBytes), p_desc.width, p_desc.height, p_desc.depth);
      return false;
    }
  }
  return true;
}

}  // namespace

Image::Image(const ImageDesc& p_desc) : m_desc(p_desc) {
  if (m_desc.width == 0) m_desc.width = 1;
  if (m_desc.height == 0) m_desc.height = 1;
  if (m_desc.depth == 0) m_desc.depth = 1;
  if (m_desc.layers == 0) m_desc.layers = 1;
  if (m_desc.format >= cpr::PIXEL_FORMAT_COUNT) m_desc.format = cpr::BGRA8;
  if (m_desc.mipCount != 1) {
    m_desc.mipCount = static_cast<uint8_t>(fullMipChainLength(m_desc.width, m_desc.height, m_desc.depth));
  }
  LevelTable table;
  if (layOutLevels(m_desc, table) && allocateStorage(m_desc, table, nullptr)) {
    m_levels = std::move(table.levels);
  }
}

ImageLevel& Image::nearestLevel(uint32_t p_layer, uint32_t p_mip) {
  if (!m_levels || m_desc.layers == 0 || m_desc.mipCount == 0) {
    // Reset on every use: a caller may have written into the last one handed out.
    thread_local ImageLevel t_empty;
    t_empty = ImageLevel();
    return t_empty;
  }
  const uint32_t layer = p_layer < m_desc.layers ? p_layer : m_desc.layers - 1u;
  const uint32_t mip = p_mip < m_desc.mipCount ? p_mip : m_desc.mipCount - 1u;
  return m_levels[size_t(layer) * m_desc.mipCount + mip];
}

Image::~Image() {
  if (m_levels) freeLevels(m_levels.get(), levelCount());
}

bool Image::allocateLevels(uint32_t p_mipCount) {
  if (p_mipCount == 0) p_mipCount = fullMipChainLength(m_desc.width, m_desc.height, m_desc.depth);
  if (p_mipCount > 255) {
    logError("Image mip level count %u is out of range", p_mipCount);
    return false;
  }
  ImageDesc desc = m_desc;
  desc.mipCount = static_cast<uint8_t>(p_mipCount);
  LevelTable table;
  if (!layOutLevels(desc, table)) return false;
  const uint32_t count = uint32_t(desc.layers) * desc.mipCount;
  std::unique_ptr<bool[]> taken(new bool[count]());
  // Levels whose storage can carry over: same layer and mip, same byte size.
  if (m_levels) {
    const uint32_t keep = desc.mipCount < m_desc.mipCount ? desc.mipCount : m_desc.mipCount;
    for (uint32_t layer = 0; layer < desc.layers; ++layer) {
      for (uint32_t mip = 0; mip < keep; ++mip) {
        ImageLevel& old = level(layer, mip);
        ImageLevel& fresh = table.levels[layer * desc.mipCount + mip];
        if (old.data && old.byteSize == fresh.byteSize) {
          fresh.data = old.data;
          taken[layer * desc.mipCount + mip] = true;
        }
      }
    }
  }
  if (!allocateStorage(desc, table, taken.get())) return false;
  if (m_levels) {
    for (uint32_t layer = 0; layer < m_desc.layers; ++layer) {
      for (uint32_t mip = 0; mip < m_desc.mipCount; ++mip) {
        ImageLevel& old = level(layer, mip);
        const bool moved = mip < desc.mipCount && taken[layer * desc.mipCount + mip];
        if (!moved) freeLevelStorage(old.data, old.byteSize);
        old.data = nullptr;
      }
    }
  }
  m_levels = std::move(table.levels);
  m_desc.mipCount = desc.mipCount;
  return true;
}

bool Image::allocateMipChain() { return allocateLevels(fullMipChainLength(m_desc.width, m_desc.height, m_desc.depth)); }

ImageHandle createImage(const ImageDesc& p_desc) {
  ImageHandle image(new Image(p_desc));
  if (!image->isAllocated()) return ImageHandle();
  return image;
}

ImageHandle createImageWithMips(const ImageDesc& p_desc) {
  ImageDesc single = p_desc;
  single.mipCount = 1;
  ImageHandle image = createImage(single);
  if (!image) return image;
  const uint32_t mips = p_desc.mipCount ? p_desc.mipCount : 1;
  if (mips != 1 && !image->allocateLevels(mips)) return ImageHandle();
  return image;
}

ImageHandle duplicateImage(ImageHandle p_image) {
  if (!hasLevels(p_image)) return ImageHandle();
  ImageHandle copy = createImageWithMips(p_image->desc());
  if (!copy) return copy;
  copy->setSRGB(p_image->isSRGB());
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    std::memcpy(copy->levels()[i].data, p_image->levels()[i].data, p_image->levels()[i].byteSize);
  }
  return copy;
}

}  // namespace orvo
