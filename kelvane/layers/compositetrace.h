// A diagnostic recorder of one channel's composite. While the layer renderer's trace capture is
// on, every evaluation step (layer passes, group composites, padding, bump to normal) records
// the images it read and wrote with a caption, the layer's place in the tree and the pass
// settings; dump() then writes each step's images as annotated 1024 x 1024 TGA files.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/smartreference.h"
#include "image/image.h"
#include "layers/bufferpool.h"
#include "layers/sparsedata.h"

namespace cpr {
class Texture;
}

namespace orvo {

class Layer;
class LayerRenderPass;

struct TraceImage {
  ImageHandle image;
  bool srgb = false;  // the values are display (sRGB-encoded) values; else linear
  void reset() { image = nullptr; }
  bool present() const { return static_cast<bool>(image); }
};

struct TraceStep {
  TraceStep();
  std::string label;
  std::string layerPath;
  int32_t stepNumber = -1;
  TraceImage source;
  TraceImage destination;
  TraceImage mask;
  TraceImage result;
  SparseData_t<16, 16> coverage;
  std::vector<std::pair<std::string, TraceImage>> extraImages;
  uint64_t flags = 0;
  uint8_t blendMode = 255;
};

// A buffer's texture as an image; a constant buffer as an 8 x 8 image of its colour (x 255,
// truncated, sRGB); a null buffer as none.
TraceImage captureTraceImage(SmartReference<BufferPool::Buffer> p_buffer);
// A texture read back (capped at 1024 on each side); srgb follows the texture.
TraceImage textureTraceImage(const TextureResource* p_texture);
TraceImage textureResourceTraceImage(SmartReference<TextureResource> p_texture);
// The mask buffer of a step (a layer's sparse mask is kept as its cached buffer here).
TraceImage maskTraceImage(const BufferPool::Buffer* p_mask, const Layer* p_layer);

// File names take a layer label with every character outside [A-Za-z0-9 _-] made '_'.
std::string traceSafeName(const std::string& p_text);
// The most bytes of a step's label (and of an image name) a trace file name takes, so that
// "stepNNN_IMAGE_LABEL.tga" stays within the 255 bytes a file name may have.
constexpr size_t kTraceLabelBytes = 100;

class CompositeTrace {
 public:
  void addImage(const std::string& p_name, TraceImage p_image);
  void addStep(const Layer* p_layer, const std::string& p_label, TraceImage p_source, TraceImage p_destination,
               TraceImage p_result, TraceImage p_mask, const SparseData_t<16, 16>& p_coverage);
  void recordStep(const Layer* p_layer, const std::string& p_label, TraceImage p_source, TraceImage p_destination,
                  TraceImage p_result, const LayerRenderPass& p_pass);
  // Writes every step's images as FOLDER/stepNNN_NAME.tga; nothing when the folder does not
  // exist. Answers the number of files written.
  int dump(const std::string& p_folder);
  void clear();

  // "Root--> Group--> [MASK]Paint" for a mask layer Paint of layer Group under Root.
  static std::string layerPath(const Layer* p_layer);

  std::vector<TraceStep> steps;
  std::vector<std::pair<std::string, TraceImage>> pendingImages;
};

}  // namespace orvo
