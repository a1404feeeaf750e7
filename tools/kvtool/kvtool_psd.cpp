// kvtool psd-layers OUT.psd ITEM... | psd-layer IN.psd NAME OUT
//
// psd-layers writes a layered document; items go top to bottom:
//   --group NAME        a group header (open folder)
//   --end               the end of the innermost group
//   --layer NAME=FILE   a pixel layer from an image file
//   --mask-layer NAME=FILE  a pixel layer whose alpha becomes its layer mask
// Layer images are loaded through the image dispatch and brought to the four-component format
// of the first layer (8-bit, 16-bit or float); all must have one size. The merged image is the
// top layer.
// psd-layer reads the layer NAME (or the "Composite" layer of the group NAME) and saves it as
// OUT through the dispatch.
#include <cstdio>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/psdlayered.h"
#include "kvtool.h"
#include "cpr/pixelformat.h"

namespace {

using orvo::ImageHandle;

// The four-component format of the same depth as p_format.
uint32_t fourComponentFormat(uint32_t p_format) {
  switch (p_format) {
    case cpr::RGBA16: case cpr::R16: case cpr::RG16: case cpr::RGB10_A2: return cpr::RGBA16;
    case cpr::RGBA_FLOAT16: case cpr::RGBA_FLOAT32: case cpr::R_FLOAT16: case cpr::RG_FLOAT16:
    case cpr::R_FLOAT32: case cpr::RG_FLOAT32: case cpr::R11G11B10_FLOAT: return cpr::RGBA_FLOAT32;
    default: return cpr::BGRA8;
  }
}

int runLayers(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("psd-layers: use 'psd-layers OUT.psd ITEM...'");
  std::vector<orvo::PSDLayerItem> items;
  uint32_t format = cpr::PIXEL_FORMAT_NONE;
  int depth = 0;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& option = p_args[i];
    orvo::PSDLayerItem item;
    if (option == "--group") {
      if (i + 1 >= p_args.size()) return kvtool::fail("psd-layers: --group needs a name");
      item.kind = orvo::PSD_LAYER_GROUP_OPEN;
      item.name = p_args[++i];
      ++depth;
    } else if (option == "--end") {
      if (depth == 0) return kvtool::fail("psd-layers: --end without an open --group");
      item.kind = orvo::PSD_LAYER_GROUP_END;
      --depth;
    } else if (option == "--layer" || option == "--mask-layer") {
      if (i + 1 >= p_args.size()) return kvtool::fail("psd-layers: " + option + " needs NAME=FILE");
      const std::string& spec = p_args[++i];
      const size_t equals = spec.find('=');
      if (equals == std::string::npos || equals + 1 == spec.size())
        return kvtool::fail("psd-layers: " + option + " needs NAME=FILE, got '" + spec + "'");
      item.name = spec.substr(0, equals);
      const std::string path = spec.substr(equals + 1);
      item.image = orvo::loadImageFile(path.c_str(), true);
      if (!orvo::hasLevels(item.image)) return kvtool::fail("psd-layers: cannot load '" + path + "'");
      if (format == cpr::PIXEL_FORMAT_NONE) format = fourComponentFormat(item.image->format());
      if (item.image->format() != format) {
        ImageHandle converted = orvo::convertImageFormat(item.image, format);
        if (!converted)
          return kvtool::fail(std::string("psd-layers: cannot convert '") + path + "' from " +
                              cpr::pixelFormatName(item.image->format()) + " to " + cpr::pixelFormatName(format));
        item.image = converted;
      }
      item.alpha = option == "--mask-layer" ? 1 : 0;
    } else {
      return kvtool::fail("psd-layers: unknown item '" + option + "'");
    }
    items.push_back(std::move(item));
  }
  if (depth != 0) return kvtool::fail("psd-layers: a --group is not closed with --end");
  if (format == cpr::PIXEL_FORMAT_NONE) return kvtool::fail("psd-layers: give at least one --layer or --mask-layer");

  orvo::MemoryWriteStream encoded(1 << 20, 1 << 22);
  if (!orvo::writeLayeredPSD(items.data(), uint32_t(items.size()), encoded, false))
    return kvtool::fail("psd-layers: the layers cannot form one document (sizes or formats differ)");
  if (!kvtool::writeOutput(p_args[0], encoded.data(), size_t(encoded.size()))) return kvtool::fail("psd-layers: cannot write '" + p_args[0] + "'");
  const ImageHandle* first = nullptr;
  for (const orvo::PSDLayerItem& item : items)
    if (!first && item.image) first = &item.image;
  std::printf("items %zu width %u height %u format %s\n", items.size(), (*first)->width(), (*first)->height(),
              cpr::pixelFormatName(format));
  return 0;
}

int runLayer(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("psd-layer: use 'psd-layer IN.psd NAME OUT'");
  orvo::FileStream file(p_args[0].c_str(), orvo::FILE_MODE_READ);
  if (!file.isOpen()) return kvtool::fail("psd-layer: cannot open '" + p_args[0] + "'");
  // The reader reports a document it cannot take into the scope; a name no layer has reports
  // nothing.
  orvo::ImageFileErrorScope errors;
  ImageHandle image = orvo::readPSDLayer(file, p_args[1].c_str());
  if (!orvo::hasLevels(image)) {
    if (errors.hasError()) return kvtool::fail("psd-layer: cannot read '" + p_args[0] + "'");
    return kvtool::fail("psd-layer: no layer or group named '" + p_args[1] + "' in '" + p_args[0] + "'");
  }
  char text[128];
  std::snprintf(text, sizeof(text), "width %u height %u format %s", image->width(), image->height(),
                cpr::pixelFormatName(image->format()));
  if (!orvo::saveImageFile(image, p_args[2].c_str())) return kvtool::fail("psd-layer: cannot save '" + p_args[2] + "'");
  std::printf("%s\n", text);
  return 0;
}

int runLayersArea(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
  return runLayers(p_args);
}

int runLayerArea(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
  return runLayer(p_args);
}

KVTOOL_AREA("psd-layers",
            "kvtool psd-layers OUT.psd ITEM...  (items top to bottom: --group NAME, --end, --layer NAME=FILE,\n"
            "                                    --mask-layer NAME=FILE)",
            runLayersArea);
KVTOOL_AREA("psd-layer", "kvtool psd-layer IN.psd NAME OUT   (a layer, or a group's \"Composite\", saved as OUT)",
            runLayerArea);

}  // namespace
