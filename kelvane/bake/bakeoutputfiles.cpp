#include "bake/bakeoutputfiles.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "bake/bakersceneobject.h"
#include "core/filenamecomponent.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "gui/shell.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "imagefile/psdlayered.h"

namespace orvo {

namespace {

// Where the file name starts (after the last '/').
size_t fileNameStart(const std::string& p_path) {
  const size_t slash = p_path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The index of the file name's extension dot, or npos. A name that is only an extension (".psd",
// what an empty output path becomes) has its dot at the start: its maps are "_normal.psd".
size_t extensionDot(const std::string& p_path) {
  const size_t start = fileNameStart(p_path);
  const size_t dot = p_path.find_last_of('.');
  if (dot == std::string::npos || dot < start) return std::string::npos;
  return dot;
}

bool extensionIs(const std::string& p_extension, const char* p_name) {
  return p_extension.size() > 1 && strcasecmp(p_extension.c_str() + 1, p_name) == 0;
}

bool acceptedExtension(const std::string& p_extension) {
  return extensionIs(p_extension, "psd") || extensionIs(p_extension, "tga") || extensionIs(p_extension, "png") ||
         extensionIs(p_extension, "jpg") || extensionIs(p_extension, "jpeg");
}

std::string replaceExtension(const std::string& p_path, const char* p_extension) {
  return bakeStripExtension(p_path) + p_extension;
}

std::string workingFolder() {
  const char* current = getCurrentDirectory();
  std::string folder = current ? current : "";
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The 16-bit to 8-bit step of a map baked at 16 bits for an 8-bit output: the high byte of each
// value, red and blue exchanging places for the 8-bit image's blue, green, red, alpha order.
ImageHandle highBytesTo8Bit(const ImageHandle& p_image) {
  ImageDesc desc = p_image->desc();
  desc.format = cpr::BGRA8;
  desc.mipCount = 1;
  ImageHandle out = createImage(desc);
  if (!out || !out->isAllocated()) return ImageHandle();
  const ImageLevel& from = p_image->level(0, 0);
  const ImageLevel& to = out->level(0, 0);
  const uint64_t texels = uint64_t(from.width) * from.height * from.depth;
  const uint16_t* source = reinterpret_cast<const uint16_t*>(from.data);
  for (uint64_t i = 0; i < texels; ++i) {
    to.data[i * 4 + 0] = uint8_t(source[i * 4 + 2] >> 8);
    to.data[i * 4 + 1] = uint8_t(source[i * 4 + 1] >> 8);
    to.data[i * 4 + 2] = uint8_t(source[i * 4 + 0] >> 8);
    to.data[i * 4 + 3] = uint8_t(source[i * 4 + 3] >> 8);
  }
  return out;
}

bool writePsdItems(const std::vector<PSDLayerItem>& p_items, const std::string& p_path, bool p_mergedAlpha) {
  SafeFileWriter writer;
  if (!writer.open(p_path.c_str(), FILE_OPEN_NO_MACROS)) {
    logError("cannot write %s: %s", p_path.c_str(), std::strerror(writer.lastError() ? writer.lastError() : EISDIR));
    return false;
  }
  if (!writeLayeredPSD(p_items.data(), uint32_t(p_items.size()), writer, p_mergedAlpha)) {
    writer.discard();
    logError("cannot write %s: the layered document could not be encoded", p_path.c_str());
    return false;
  }
  if (!writer.commit()) {
    logError("cannot write %s: %s", p_path.c_str(), std::strerror(writer.lastError()));
    return false;
  }
  return true;
}

}  // namespace

std::string bakeFileExtension(const std::string& p_path) {
  const size_t dot = extensionDot(p_path);
  return dot == std::string::npos ? std::string() : p_path.substr(dot);
}

std::string bakeStripExtension(const std::string& p_path) {
  const size_t dot = extensionDot(p_path);
  return dot == std::string::npos ? p_path : p_path.substr(0, dot);
}

uint8_t bakePixelFormat(int32_t p_formatIndex) {
  switch (p_formatIndex) {
    case 1:
      return cpr::RGBA16;
    case 2:
      return cpr::RGBA_FLOAT32;
    default:
      return cpr::BGRA8;
  }
}

bool checkOutputSettings(BakerSceneObject& r_baker, bool p_interactive) {
  // 1. Forward slashes, the absolute form, its folder and the default name.
  std::string path = r_baker.outputPath;
  toForwardSlashes(path);
  const std::string absolute = pathMakeAbsolute(path.c_str(), workingFolder().c_str());
  std::string folder = pathFolder(absolute.c_str());
  std::string name = bakeStripExtension(absolute.substr(fileNameStart(absolute)));
  if (name.empty()) name = "bake";

  // 2. The folder must exist.
  if (!path.empty() && !folderExists(folder.c_str())) {
    if (!p_interactive) {
      logError("Baker output path (%s) doesn't exist.", folder.c_str());
      return false;
    }
    if (messageBox(MESSAGE_BOX_YES_NO, "Baker output path doesn't exist. Choose new output path?", "Baker") != 1)
      return false;
    std::string chosen;
    const FileTypeSet types{uint8_t(FILE_TYPE_PSD), uint8_t(FILE_TYPE_TGA), uint8_t(FILE_TYPE_PNG),
                            uint8_t(FILE_TYPE_JPEG)};
    if (!showSaveFileDialog(chosen, types, name.c_str(), nullptr)) return false;
    toForwardSlashes(chosen);
    const std::string relative = pathMakeRelative(chosen.c_str(), workingFolder().c_str());
    path = relative.find("..") == std::string::npos ? relative : chosen;
  }
  std::string current = bakeFileExtension(path);

  // 3. Only the accepted types.
  if (!acceptedExtension(current)) {
    if (current.empty())
      logError("Files without an extension are not supported by the baker. File extension has been set to PSD.");
    else
      logError("%s files are not supported by the baker. File extension has been changed to PSD.", current.c_str());
    path = replaceExtension(path, ".psd");
    current = ".psd";
  }
  // 4. One PSD for every map.
  if (r_baker.singlePsd && !extensionIs(current, "psd")) {
    logError("%s files are not supported by the Baker when outputting to a single PSD. File extension has been "
             "changed to PSD.",
             current.c_str());
    path = replaceExtension(path, ".psd");
    current = ".psd";
  }
  // 5. and 6. Bit depths the type holds.
  if ((extensionIs(current, "tga") || extensionIs(current, "jpg") || extensionIs(current, "jpeg")) &&
      r_baker.outputFormat != 0) {
    logError("%s files do not support bit depths higher than 8 bit. Bit depth has been reset to 8 bit.",
             current.c_str());
    r_baker.outputFormat = 0;
  }
  if (extensionIs(current, "png") && r_baker.outputFormat == 2) {
    logError("PNG files do not support bit depths higher than 16 bit. Bit depth has been reset to 8 bit.");
    r_baker.outputFormat = 0;
  }
  r_baker.outputPath = path;
  return true;
}

std::string makeMapFileName(const std::string& p_basePath, const std::string& p_suffix, const char* p_extension) {
  std::string name = bakeStripExtension(p_basePath);
  // A suffix comes from scene files and presets as stored: it names the file, never a folder.
  std::string suffix = p_suffix;
  std::replace(suffix.begin(), suffix.end(), '/', '_');
  std::replace(suffix.begin(), suffix.end(), '\\', '_');
  if (!suffix.empty()) name += "_" + suffix;
  if (p_extension)
    name += std::string(".") + p_extension;
  else
    name += bakeFileExtension(p_basePath);
  return pathMakeAbsolute(name.c_str(), workingFolder().c_str());
}

std::string outputPathForSet(const BakerSceneObject& p_baker, const std::string& p_setName,
                             const std::string& p_suffix) {
  std::string base = p_baker.outputPath;
  toForwardSlashes(base);
  // The set is named after a material, which comes from whatever model was read: its name is
  // only a part of the file name and may not lead into another folder, and a long one is cut so
  // that the whole name still fits in a file name.
  if (!p_setName.empty()) base = bakeStripExtension(base) + "_" + fileNamePart(p_setName, 120) + bakeFileExtension(base);
  return makeMapFileName(base, p_suffix);
}

bool writeBakedImage(ImageHandle p_image, bool p_topRowFirst, const std::string& p_fileName,
                     const std::string& p_layerName, bool p_linearToSRGB, uint8_t p_outputFormat, uint8_t p_fillMode, std::vector<PsdLayer>* r_layers) {
  if (!p_image || !p_image->isAllocated()) return false;
  // 2. Bottom-up rows, as images keep them.
  if (p_topRowFirst) flipImageVertical(p_image);
  // 3. Colour maps held linear at 16 bits are written as sRGB.
  if (p_linearToSRGB) imageLinearToSRGB(p_image);
  // 4. The output's pixel format.
  ImageHandle image = p_image;
  if (image->desc().format != p_outputFormat) {
    if (image->desc().format == cpr::RGBA16 && p_outputFormat == cpr::BGRA8)
      image = highBytesTo8Bit(image);
    else
      image = convertImageFormat(image, p_outputFormat);
    if (!image) {
      logError("cannot write %s: the map cannot be converted to the output format", p_fileName.c_str());
      return false;
    }
  }
  // 6. Multi-Layer PSD: the layer waits for the document.
  if (r_layers) {
    PsdLayer layer;
    layer.image = image;
    layer.name = p_layerName;
    layer.maskFromAlpha = p_fillMode == 1;
    r_layers->push_back(std::move(layer));
    return true;
  }
  // 5. A map of its own.
  const size_t length = p_fileName.size();
  if (p_fillMode == 1 && length >= 4 && p_fileName.compare(length - 4, 4, ".psd") == 0) {
    std::vector<PSDLayerItem> items(1);
    items[0].image = image;
    items[0].name = p_layerName;
    return writePsdItems(items, p_fileName, true);
  }
  std::string reason;
  if (!saveImageFile(image, p_fileName.c_str(), &reason)) {
    logError("cannot write %s: %s", p_fileName.c_str(), reason.empty() ? "the image writer failed" : reason.c_str());
    return false;
  }
  return true;
}

bool writeLayeredPsdFile(const std::vector<PsdLayer>& p_layers, const std::string& p_path) {
  std::vector<PSDLayerItem> items;
  for (const PsdLayer& layer : p_layers) {
    PSDLayerItem item;
    item.image = layer.image;
    item.name = layer.name;
    item.kind = layer.kind;
    item.alpha = layer.maskFromAlpha ? 1 : 0;
    items.push_back(std::move(item));
  }
  if (items.empty()) return false;
  return writePsdItems(items, p_path, false);
}

bool checkBakeOutputSize(int64_t p_width, int64_t p_height, uint32_t p_maxSide) {
  if (p_width < 1 || p_height < 1 || p_width > int64_t(p_maxSide) || p_height > int64_t(p_maxSide)) {
    logError("baker output size %lldx%lld is not supported", (long long)p_width, (long long)p_height);
    return false;
  }
  return true;
}

}  // namespace orvo
