#include "gui/layerpaintsupport.h"

#include <cstring>
#include <vector>

#include "cpr/gpucheck.h"
#include "image/imageops.h"
#include "resource/textureresource.h"

namespace orvo {

ImageHandle LayerPaintSupport::textureToImage(const TextureResource* p_texture, bool p_widen) {
  if (!p_texture || !p_texture->texture().valid()) return nullptr;
  const cpr::TextureDesc& desc = p_texture->desc();
  std::vector<uint8_t> bytes;
  if (!cpr::readTextureLevel(p_texture->texture(), 0, 0, bytes)) return nullptr;
  ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  imageDesc.format = desc.format;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return nullptr;
  ImageLevel& level = image->level(0, 0);
  // A volume's read-back holds every slice; the first one is taken.
  if (bytes.size() < level.byteSize) return nullptr;
  std::memcpy(level.data, bytes.data(), level.byteSize);
  // The read-back's rows run from the top; images keep the bottom row first. Block formats are
  // decoded before the flip, since their rows are rows of 4 x 4 blocks.
  if (cpr::isBlockCompressedFormat(desc.format)) {
    image = convertImageFormat(image, cpr::BGRA8);
    if (!hasLevels(image)) return nullptr;
  }
  if (!flipImageVertical(image)) return nullptr;
  if (p_widen) {
    const uint32_t format = image->format();
    if (format == cpr::BGRA8 || format == cpr::R8 || format == cpr::RG8) image = widenImageTo16Bit(image);
  }
  return image;
}

}  // namespace orvo
