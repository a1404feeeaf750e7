// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// DenoiseImage: an image as the denoise library reads it: the image descriptor, width x height x
// 3 floats (red, green, blue per pixel) and, when kept, width x height floats of alpha. Rows
// keep the image's order. Layer 0, mip 0 only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

// Leaves the floats of a resize unset, so that an image is first written on the range workers, not
// zeroed on the calling thread beforehand.
template <class T>
struct DenoiseUnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DenoiseUnsetAllocator<U>;
  };
  template <class U>
  void construct(U* p_where) noexcept {
    ::new (static_cast<void*>(p_where)) U;
  }
  template <class U, class... Args>
  void construct(U* p_where, Args&&... p_args) {
    ::new (static_cast<void*>(p_where)) U(std::forward<Args>(p_args)...);
  }
};

class DenoiseImage : public SmartReferenceObject {
 public:
  // An empty image of the descriptor (RGB zero, alpha one when kept).
  DenoiseImage(const ImageDesc& p_desc, bool p_keepAlpha);
  // The image's pixels, converted to RGBA_FLOAT32 first when it is in another format; null for
  // an empty image or one that cannot be converted.
  static SmartReference<DenoiseImage> fromImage(const ImageHandle& p_image, bool p_keepAlpha);

  uint32_t width() const { return desc.width; }
  uint32_t height() const { return desc.height; }
  bool hasAlpha() const { return !alpha.empty(); }

  ImageDesc desc;
  std::vector<float, DenoiseUnsetAllocator<float>> rgb;    // width x height x 3
  std::vector<float, DenoiseUnsetAllocator<float>> alpha;  // width x height, or empty

 private:
  struct Unset {};
  // The planes sized, their values unset.
  DenoiseImage(const ImageDesc& p_desc, bool p_keepAlpha, Unset);
};

}  // namespace orvo
