// BakerPaintImageRef: a painted cage map (offset or skew) as a counted holder of one CPU image.
// The holder gives the map an identity that survives replacing its pixels: the map editor and
// the destination compare holders, not images.
#pragma once

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class BakerPaintImageRef : public SmartReferenceObject {
 public:
  BakerPaintImageRef() = default;
  // Holds a new image of the descriptor (none when it was refused).
  explicit BakerPaintImageRef(const ImageDesc& p_desc) : image(createImage(p_desc)) {}
  ~BakerPaintImageRef() override = default;

  ImageHandle image;
};

}  // namespace orvo
