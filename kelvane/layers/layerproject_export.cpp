// Output maps: one map generated at the export size through a temporary compositor, packed
// into the components of its image, and written into the export folder.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "layers/compositor.h"
#include "layers/fullcompositor.h"
#include "layers/layerproject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

bool isSRGBCode(int32_t p_code) { return p_code == 0 || p_code == 2 || p_code == 4 || p_code == 6; }

// The value of component j (0 red .. 3 alpha) of a source pixel, at the source's own depth.
uint32_t sourceValue(const Image& p_source, size_t p_pixel, int p_component) {
  const uint8_t* data = p_source.level(0, 0).data;
  switch (p_source.format()) {
    case cpr::BGRA8: return data[p_pixel * 4 + (p_component < 3 ? 2 - p_component : 3)];
    case cpr::RG8: return data[p_pixel * 2];
    case cpr::R8: return data[p_pixel];
    case cpr::RGBA16: return reinterpret_cast<const uint16_t*>(data)[p_pixel * 4 + p_component];
    case cpr::RG16: return reinterpret_cast<const uint16_t*>(data)[p_pixel * 2];
    case cpr::R16: return reinterpret_cast<const uint16_t*>(data)[p_pixel];
    default: return 0xffff;
  }
}

bool isSixteen(uint32_t p_format) { return p_format == cpr::RGBA16 || p_format == cpr::RG16 || p_format == cpr::R16; }

// A source read back and brought to the output's depth: bytes are taken as the channel stores
// them; a linear 16-bit source of a colour code is encoded to sRGB.
ImageHandle prepareSource(ImageHandle p_image, bool p_sixteenOut, bool p_encode) {
  if (!hasLevels(p_image)) return nullptr;
  const bool sixteen = isSixteen(p_image->format());
  if (p_sixteenOut) {
    if (!sixteen) return widenImageTo16Bit(p_image);
    if (p_encode) {
      ImageHandle copy = duplicateImage(p_image);
      if (!hasLevels(copy) || !imageLinearToSRGB(copy)) return nullptr;
      return copy;
    }
    return p_image;
  }
  if (!sixteen) return p_image;
  if (p_encode) return narrowImageTo8Bit(p_image, false, true);
  // Rounded to the nearest byte, as the GPU stores an 8-bit target (a plain shift would lose
  // half a step against the composite).
  const uint32_t format = p_image->format();
  const int components = format == cpr::RGBA16 ? 4 : format == cpr::RG16 ? 2 : 1;
  ImageDesc desc = p_image->desc();
  desc.mipCount = 1;
  desc.format = uint8_t(components == 4 ? cpr::BGRA8 : components == 2 ? cpr::RG8 : cpr::R8);
  ImageHandle narrow = createImage(desc);
  if (!hasLevels(narrow)) return nullptr;
  const uint16_t* in = reinterpret_cast<const uint16_t*>(p_image->level(0, 0).data);
  uint8_t* out = narrow->level(0, 0).data;
  const size_t pixels = size_t(desc.width) * desc.height;
  for (size_t p = 0; p < pixels; ++p) {
    for (int k = 0; k < components; ++k) {
      // RGBA16 runs red first; BGRA8 stores blue first.
      const int to = components == 4 && k < 3 ? 2 - k : k;
      out[p * components + to] = uint8_t((uint32_t(in[p * components + k]) * 255u + 32767u) / 65535u);
    }
  }
  return narrow;
}

bool unsafeName(const std::string& p_text) {
  return p_text.find('/') != std::string::npos || p_text.find('\\') != std::string::npos ||
         p_text.find("..") != std::string::npos;
}

}  // namespace

ImageHandle LayerProject::generateOutputMap(const OutputMapDef& p_map) {
  if (!cpr::Render::isInitialized()) {
    logError("output map %s: no GPU device to composite on", p_map.suffix.c_str());
    return nullptr;
  }
  const int32_t width = exportPreset.outputWidth, height = exportPreset.outputHeight;
  if (width < 1 || height < 1 || width > kLargestExportSize || height > kLargestExportSize) {
    logError("export size %dx%d is not supported", width, height);
    return nullptr;
  }
  // 1. The output pixel format.
  const std::string& ext = p_map.format.size() < 24 ? p_map.format : std::string();
  const bool png = ext == "png", tga = ext == "tga", jpg = ext == "jpg", psd = ext == "psd";
  bool bits16 = p_map.bitrate16;
  uint8_t format = cpr::BGRA8;
  if (p_map.type == OUTPUT_MAP_GRAYSCALE && (png || tga || jpg || psd)) {
    if (jpg) bits16 = false;
    format = uint8_t(bits16 ? cpr::R16 : cpr::R8);
  } else {
    format = uint8_t(bits16 && (png || psd) ? cpr::RGBA16 : cpr::BGRA8);
  }
  // 2. The image, every byte set.
  ImageDesc desc;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  desc.format = format;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return nullptr;
  std::memset(image->level(0, 0).data, 0xff, image->level(0, 0).byteSize);

  // 3. Map options for the duration.
  const ProjectMapOptions saved = mapOptions;
  ProjectMapOptions options = mapOptions;
  options.viewportUndersample = 1;
  options.previewUndersample = 1;
  if (saved.projectWidth > 0) {
    options.bumpDetailWeight = float(double(options.bumpDetailWeight) * width / saved.projectWidth);
    options.paddingSize = int32_t(std::lround(options.paddingSize / (double(saved.projectWidth) / width)));
  }
  options.projectWidth = width;
  options.projectHeight = height;

  // 6. The channel set.
  uint32_t set = 0;
  for (int32_t c : p_map.channels) {
    if (c < 0 || c >= kProjectChannels || !(channelMask & (1u << c))) continue;
    set |= 1u << c;
    averageColors[c].state = 0;
  }
  if ((set & (1u << 1)) && options.useBumpAsDetailNormals) set |= 1u << 12;
  else options.useBumpAsDetailNormals = false;
  set &= channelMask;

  // 4. Buffers at the export size.
  mapOptions = options;
  if (finalCompositor) finalCompositor->releaseBuffers();
  if (liveCompositor) liveCompositor->releaseBuffers();
  updateLinkedMeshes();
  rebuildChannelBuffers();
  ensureGpuChannelBuffers();

  // 5, 7. A temporary compositor at the export size composites the set.
  uint32_t done = 0;
  {
    SmartReference<FullCompositor> compositor(new FullCompositor(this));
    compositor->resize(uint32_t(width), uint32_t(height));
    for (int c = 1; c < kProjectChannels; ++c)
      if (set & (1u << c)) compositor->acquireChannelBuffer(c);
    compositor->dirtyChannels = set;
    done = compositor->composite(nullptr);

    // 8, 9. Read-back and packing.
    ImageHandle sources[4];
    const bool sixteenOut = isSixteen(format);
    for (int k = 0; k < 4; ++k) {
      const int32_t c = p_map.channels[k];
      if (c < 0 || c >= kProjectChannels || !(channelMask & (1u << c))) continue;
      SmartReference<BufferPool::Buffer> buffer = compositor->channelBuffer(c);
      if (!buffer) continue;
      if (!buffer->hasGpuTexture()) buffer->allocate(width, height);
      const int32_t code = mapOptions.formats[c];
      // The compositor's 16-bit colour buffers already hold encoded values (manual sRGB); only a
      // buffer that stores linear values of a colour code is encoded here.
      const ChannelFormat stored = channelBufferFormat(code, 1);
      const bool encode = isSRGBCode(code) && !stored.sRGB && !stored.manualSRGB;
      // A channel buffer holds the map in the order of the maps it is composited from (an input
      // map's texture, made from its file, is read at the same texels), so it is read back as it
      // is and the file shows the map as the project's meshes do.
      ImageHandle readBack = LayerPaintSupport::textureToImage(buffer->texture.get(), false);
      sources[k] = prepareSource(readBack, sixteenOut, encode);
      if (!sources[k] || sources[k]->width() != uint32_t(width) || sources[k]->height() != uint32_t(height)) {
        logError("output map %s: channel %s could not be read back", p_map.suffix.c_str(), projectChannelName(c));
        sources[k] = nullptr;
      }
    }
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* out8 = image->level(0, 0).data;
    uint16_t* out16 = reinterpret_cast<uint16_t*>(out8);
    const bool opaque = p_map.type == OUTPUT_MAP_RGB || p_map.type == OUTPUT_MAP_R_G_B || p_map.type == OUTPUT_MAP_GRAYSCALE;
    const int components = (format == cpr::R8 || format == cpr::R16) ? 1 : 4;
    for (int j = 0; j < components; ++j) {
      const int entry = OutputMapDef::componentChannel(p_map, j);
      const Image* source = entry >= 0 ? sources[entry].get() : nullptr;
      if (!source) continue;
      for (size_t p = 0; p < pixels; ++p) {
        const uint32_t value = sourceValue(*source, p, j);
        if (format == cpr::RGBA16) out16[p * 4 + j] = uint16_t(value);
        else if (format == cpr::BGRA8) out8[p * 4 + (j < 3 ? 2 - j : 3)] = uint8_t(value);
        else if (format == cpr::R8) out8[p] = uint8_t(value);
        else out16[p] = uint16_t(value);
      }
    }
    if (opaque && components == 4) {
      for (size_t p = 0; p < pixels; ++p) {
        if (format == cpr::RGBA16) out16[p * 4 + 3] = 0xffff;
        else out8[p * 4 + 3] = 0xff;
      }
    }
    compositor->releaseBuffers();
  }

  // 10. Back to the project size.
  mapOptions = saved;
  if (finalCompositor) finalCompositor->releaseBuffers();
  if (liveCompositor) liveCompositor->releaseBuffers();
  rebuildChannelBuffers();
  ensureGpuChannelBuffers();
  for (int c = 0; c < kProjectChannels; ++c)
    if (done & (1u << c)) averageColors[c].state = 0;
  // 11.
  if (!loading) requestUpdate(48, "Generated export asset");
  return image;
}

ImageHandle LayerProject::generateOutputMapAt(int p_index) {
  if (p_index < 0 || size_t(p_index) >= exportPreset.maps.size()) return nullptr;
  return generateOutputMap(exportPreset.maps[size_t(p_index)]);
}

std::string LayerProject::outputFolder() const {
  std::string folder = exportPath;
  pathExpandMacros(folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The panel keeps a folder relative to the scene file it was typed beside: it is found from
  // that file's folder, not from the program's working folder.
  const Scene* scene = owner ? owner->getScene() : nullptr;
  if (!folder.empty() && !isAbsolutePath(folder.c_str()) && scene && !scene->filePath.empty())
    folder = pathMakeAbsolute(folder.c_str(), pathFolder(scene->filePath.c_str()).c_str());
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string LayerProject::outputMapPath(int p_index) const {
  if (p_index < 0 || size_t(p_index) >= exportPreset.maps.size()) return std::string();
  const OutputMapDef& map = exportPreset.maps[size_t(p_index)];
  return outputFolder() + exportBaseName + map.suffix + "." + map.format;
}

bool LayerProject::outputMapFileTakenEarlier(int p_index) const {
  const std::string path = outputMapPath(p_index);
  for (int earlier = 0; earlier < p_index && !path.empty(); ++earlier) {
    if (outputMapPath(earlier) != path) continue;
    logError("output maps %d and %d both write %s; map %d was not written", earlier, p_index, path.c_str(), p_index);
    return true;
  }
  return false;
}

bool LayerProject::exportOutputMap(int p_index) {
  if (p_index < 0 || size_t(p_index) >= exportPreset.maps.size()) return false;
  const OutputMapDef& map = exportPreset.maps[size_t(p_index)];
  // The name parts come from stored projects and pasted presets: none may leave the folder.
  const std::string* parts[] = {&exportBaseName, &map.suffix, &map.format};
  for (const std::string* part : parts) {
    if (unsafeName(*part)) {
      logError("export name %s is not a file name", part->c_str());
      return false;
    }
  }
  // TGA holds 8 bits per component: a map asked for at 16 is written at 8, as the default "_normal"
  // map is (a grey one came out 16-bit, which the TGA writer refuses).
  OutputMapDef written = map;
  if (written.format == "tga") written.bitrate16 = false;
  ImageHandle image = generateOutputMap(written);
  if (!hasLevels(image)) return false;
  const std::string folder = outputFolder();
  if (!folder.empty() && !createDirectories(folder.c_str())) {
    logError("cannot write %s: the folder cannot be made", folder.c_str());
    return false;
  }
  const std::string path = outputMapPath(p_index);
  std::string reason;
  // The file is written beside the target and renamed over it: a failed save keeps any older
  // file. A map packed with an alpha channel keeps it in the file even where it is opaque.
  const bool alpha = map.type == OUTPUT_MAP_RGB_A || map.type == OUTPUT_MAP_RGBA || map.type == OUTPUT_MAP_R_G_B_A;
  if (!(alpha ? saveImageFileWithAlpha(image, path.c_str(), &reason) : saveImageFile(image, path.c_str(), &reason))) {
    logError("cannot write %s: %s", path.c_str(), reason.c_str());
    return false;
  }
  lastExported = image;
  return true;
}

}  // namespace orvo
