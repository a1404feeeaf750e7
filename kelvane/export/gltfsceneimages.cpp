// GLTFScene::loadTextureImage and addImage: material textures as 8-bit BGRA images, and their
// PNG or JPEG encoding into the BIN stream.
#include <algorithm>

#include "core/datafolder.h"
#include "core/path.h"
#include "cpr/pixelformat.h"
#include "export/gltfscene.h"
#include "export/usdtexturefile.h"
#include "image/imageops.h"
#include "image/resize.h"
#include "imagefile/imagefile.h"
#include "imagefile/jpegfile.h"
#include "imagefile/pngfile.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

uint32_t powerOfTwoAtMost(uint32_t p_value) {
  uint32_t power = 1;
  while (power <= p_value / 2) power *= 2;
  return power;
}

}  // namespace

ImageHandle GLTFScene::loadTextureImage(TextureResource* p_texture, uint32_t* r_fileFormat) {
  if (!p_texture) return ImageHandle();
  const char* name = p_texture->name();
  ImageHandle image;
  uint32_t format = 0;
  if (!name || !*name) {
    // A texture made in the program (a texture project's painted map) has no file to read (made
    // absolute, its empty name would name the working folder): its pixels are read back from
    // the device, as the material shows them.
    image = readBackTexture(*p_texture);
    format = p_texture->desc().format;
  } else {
    // A built-in texture ("data/...") is read from the data folder, wherever the scene is.
    const std::string path = dataOrAbsolutePath(name);
    image = loadImageFile(path.c_str(), true);
    if (image) format = image->format();
  }
  if (!image || !image->isAllocated()) return ImageHandle();
  if (r_fileFormat) *r_fileFormat = format;
  if (image->format() != cpr::BGRA8) {
    image = convertImageFormat(image, cpr::BGRA8);
    if (!image || !image->isAllocated()) return ImageHandle();
  }
  // glTF's texture origin is the top-left corner; the coordinates are kept and the picture
  // turned over instead.
  flipImageVertical(image);
  const uint32_t limit = gltfTextureLimit(settings.textureQuality);
  const uint32_t width = powerOfTwoAtMost(std::min(limit, image->width()));
  const uint32_t height = powerOfTwoAtMost(std::min(limit, image->height()));
  if (width != image->width() || height != image->height()) {
    image = resizeImage(image, width, height);
    if (!image || !image->isAllocated()) return ImageHandle();
  }
  return image;
}

int32_t GLTFScene::addImage(ImageHandle p_image, bool p_alpha) {
  if (!p_image || !p_image->isAllocated()) return -1;
  // Encoded aside first, so that a failed encoder leaves nothing in the buffer.
  const uint64_t texels = uint64_t(p_image->width()) * p_image->height();
  MemoryWriteStream encoded(int64_t(std::min<uint64_t>(texels * 4 + 4096, 64u << 20)), 8388608);
  GLTFImage image;
  bool ok = false;
  if (p_alpha) {
    ok = writePNG(p_image, encoded, false);
    image.mimeType = "image/png";
  } else {
    ok = writeJPEG(p_image, encoded, gltfJPEGQuality(settings.textureQuality));
    image.mimeType = "image/jpeg";
  }
  if (!ok || encoded.size() <= 0) return -1;
  const int64_t byteOffset = bin.size();
  const int64_t byteLength = encoded.size();
  if (bin.write(encoded.data(), byteLength) != byteLength) return -1;
  const char zeros[3] = {0, 0, 0};
  if (byteLength % 4) bin.write(zeros, 4 - byteLength % 4);
  if (uint64_t(bin.size()) > 0xFFFFFFFFull) m_binOverflow = true;
  GLTFBufferView view;
  view.byteOffset = uint32_t(byteOffset);
  view.byteLength = uint32_t(byteLength);
  bufferViews.push_back(view);
  image.bufferView = uint32_t(bufferViews.size() - 1);
  images.push_back(image);
  textures.push_back(GLTFTexture{uint32_t(images.size() - 1)});
  return int32_t(textures.size() - 1);
}

}  // namespace orvo
