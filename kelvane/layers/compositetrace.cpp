/*
 * Records composite steps as images with their settings and later writes them out as annotated
 * pictures. During compositing the capture functions turn buffers into trace images, addImage
 * queues extra ones, and addStep or recordStep closes a step and takes the queue along. Nothing is
 * drawn at that time: dump walks the kept steps, brings the images to one canvas size and format,
 * draws captions and the coverage grid, and saves them. Steps stay in memory until clear.
 */
#include "layers/compositetrace.h"

#include <algorithm>
#include <cstdio>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/vector.h"
#include "cpr/pixelformat.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/imageops.h"
#include "image/resize.h"
#include "imagefile/imagefile.h"
#include "layers/layer.h"
#include "layers/layerrenderpass.h"
#include "renderer/quickdraw.h"

namespace orvo {

namespace {

constexpr uint32_t kTraceSide = 1024;

// Membership is found by searching the parent's mask list, as the parent pointer alone does not
// tell a mask from a child. A null layer or one without parent is no mask.
bool isMaskOf(const Layer* p_layer) {
  const Layer* parent = p_layer ? p_layer->parent : nullptr;
  if (!parent) return false;
  for (const SmartReference<Layer>& m : parent->masks)
    if (m.get() == p_layer) return true;
  return false;
}

// Flags of 0 belong to steps made by addStep alone, since recordStep sets bit 0. Positional is
// printed only without triplanar because projector mode 2 sets both bits: a sparse compute pass in
// mode 2 has flags 0x67 and reads "#Sparse  #Compute  #Triplanar".
std::string captionB(const TraceStep& p_step) {
  if (p_step.flags == 0) return "(No Config Provided)";
  std::string text = "Blend Mode: ";
  text += blendModeName(p_step.blendMode);
  text += "  ";
  if (p_step.flags & 2) text += "#Sparse  ";
  if (p_step.flags & 0x100) text += "#Rip  ";
  if (p_step.flags & 4) text += "#Compute  ";
  if (p_step.flags & 8) text += "#Load/Store  ";
  if (p_step.flags & 0x10) text += "#SparseMask  ";
  if (p_step.flags & 0x40) text += "#Triplanar  ";
  else if (p_step.flags & 0x20) text += "#Positional  ";
  if (p_step.flags & 0x80) text += "#DefaultMesh  ";
  return text;
}

// Four 8-bit channels, 1024 x 1024; two-channel images show their alpha as grey.
ImageHandle traceCanvas(ImageHandle p_image) {
  if (p_image->width() != kTraceSide || p_image->height() != kTraceSide)
    p_image = resizeImage(p_image, kTraceSide, kTraceSide);
  if (!hasLevels(p_image)) return nullptr;
  const bool twoChannel = cpr::isTwoChannelFormat(p_image->format());
  ImageHandle rgba = convertImageFormat(p_image, cpr::BGRA8);
  if (!hasLevels(rgba)) return nullptr;
  if (twoChannel) {
    ImageLevel& level = rgba->level(0, 0);
    for (uint64_t i = 0; i + 3 < level.byteSize; i += 4) {
      // In BGRA order the first component sits at offset 2 and the second at offset 1. Both are
      // read before the next line overwrites them: value 200 with alpha 50 becomes grey 50 with
      // 200 in the alpha byte.
      const uint8_t value = level.data[i + 2], alpha = level.data[i + 1];
      level.data[i] = level.data[i + 1] = level.data[i + 2] = alpha;
      level.data[i + 3] = value;
    }
  }
  return rgba;
}

void drawAnnotations(ImageHandle p_image, const TraceStep& p_step, const std::string& p_captionA) {
  QuickDraw draw(QuickDraw::ScreenTopDown);
  draw.annotateImage(p_image, false);
  if (!draw.isAnnotating()) return;
  draw.depthMode = 0;
  draw.setTextSize(16.0f);
  const std::string texts[3] = {captionB(p_step), p_step.layerPath, p_captionA};
  // Black text at (12, 12) comes first, then white one pixel right and down, so the captions stay
  // readable on light and dark images.
  for (int pass = 0; pass < 2; ++pass) {
    draw.setColor(float(pass), float(pass), float(pass), 1.0f);
    for (int i = 0; i < 3; ++i)
      draw.drawText(Vector4{12.0f + float(pass), 12.0f + 20.0f * float(i) + float(pass), 0.0f, 1.0f}, texts[i], 0.0f, 0.0f);
  }
  const SparseData_t<16, 16>& c = p_step.coverage;
  const bool full = c.isFull();
  const bool none = c.isEmpty();
  for (int t = 0; t < 256; ++t) {
    const float grey = full ? 0.75f : (none || !c.sectors[t]) ? 0.125f : 0.75f;
    draw.setColor(grey, grey, grey, 1.0f);
    // Sector rows count upward from the bottom of the grid: sector 17 is column 1, row 1, drawn at
    // x 916.5 and y 82.5. Sixteen cells of 5 pixels end at 991.5, matching the grid lines below.
    draw.drawRect(911.5f + 5.0f * float(t % 16), 12.5f + 5.0f * float(15 - t / 16), 5.0f, 5.0f, true);
  }
  draw.setColor(0.1f, 0.1f, 0.1f, 1.0f);
  draw.begin(QuickDraw::Lines);
  for (int j = 0; j <= 16; ++j) {
    draw.addVertex(911.5f, 12.5f + 5.0f * float(j), 0.0f);
    draw.addVertex(991.5f, 12.5f + 5.0f * float(j), 0.0f);
    draw.addVertex(911.5f + 5.0f * float(j), 12.5f, 0.0f);
    draw.addVertex(911.5f + 5.0f * float(j), 92.5f, 0.0f);
  }
  draw.end();
  draw.finishAnnotation();
}

}  // namespace

// Coverage starts full, so a step that never receives sectors shows a completely lit grid.
TraceStep::TraceStep() { coverage.setFull(); }

// Works byte by byte, so a UTF-8 character of two bytes becomes two underscores. Slashes are
// replaced too, which keeps a layer name from adding a folder level to the path in dump.
std::string traceSafeName(const std::string& p_text) {
  std::string safe = p_text;
  for (char& c : safe) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
                    c == '-';
    if (!ok) c = '_';
  }
  return safe;
}

TraceImage textureTraceImage(const TextureResource* p_texture) {
  TraceImage result;
  if (!p_texture || !p_texture->texture().valid()) return result;
  const cpr::TextureDesc& desc = p_texture->texture().getDesc();
  ImageHandle image = LayerPaintSupport::textureToImageRows(p_texture);
  if (!hasLevels(image)) return result;
  // Each side is capped on its own, so the aspect ratio may change: a 4096 x 512 texture is kept
  // as 1024 x 512.
  const uint32_t w = std::min<uint32_t>(desc.width, kTraceSide), h = std::min<uint32_t>(desc.height, kTraceSide);
  if (w != image->width() || h != image->height()) image = resizeImage(image, w, h);
  result.image = image;
  result.srgb = desc.sRGB != 0;
  return result;
}

TraceImage textureResourceTraceImage(SmartReference<TextureResource> p_texture) {
  return textureTraceImage(p_texture.get());
}

TraceImage captureTraceImage(SmartReference<BufferPool::Buffer> p_buffer) {
  TraceImage result;
  if (!p_buffer) return result;
  // The test is for a GPU texture, not hasTexture(): a buffer holding only CPU texels is shown by
  // its constant colour.
  if (p_buffer->hasGpuTexture()) {
    result = textureTraceImage(p_buffer->texture.get());
    // Emulated sRGB storage holds display values already.
    if (p_buffer->description.format.manualSRGB) result.srgb = true;
    return result;
  }
  ImageDesc desc;
  desc.width = desc.height = 8;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  ImageLevel& level = image->level(0, 0);
  static const int kOrder[4] = {2, 1, 0, 3};
  for (uint64_t i = 0; i + 3 < level.byteSize; i += 4)
    for (int k = 0; k < 4; ++k) {
      // The order table maps RGBA to BGRA bytes, and the clamp keeps the cast within 0 to 255.
      // Colour (1, 0.5, 0, 1) is stored as 0, 127, 255, 255.
      const float v = std::clamp(p_buffer->constantColor[kOrder[k]], 0.0f, 1.0f);
      level.data[i + k] = uint8_t(v * 255.0f);
    }
  result.image = image;
  result.srgb = true;
  return result;
}

// The cast only serves the reference parameter; captureTraceImage reads the buffer without
// changing it.
TraceImage maskTraceImage(const BufferPool::Buffer* p_mask, const Layer*) {
  return captureTraceImage(SmartReference<BufferPool::Buffer>(const_cast<BufferPool::Buffer*>(p_mask)));
}

// Built from the leaf upward by prepending, so each mask marker lands directly before its own
// layer's name. The depth limit also ends the walk if the parent links ever formed a loop.
std::string CompositeTrace::layerPath(const Layer* p_layer) {
  if (!p_layer) return std::string();
  std::string path = p_layer->name;
  if (isMaskOf(p_layer)) path = "[MASK]" + path;
  const Layer* at = p_layer->parent;
  for (int depth = 0; at && depth < kLayerMaxDepth; ++depth, at = at->parent) {
    path = at->name + "--> " + path;
    if (isMaskOf(at)) path = "[MASK]" + path;
  }
  return path;
}

// Queued images go to the next step added, whichever layer it belongs to, so this must be called
// before that step's addStep or recordStep.
void CompositeTrace::addImage(const std::string& p_name, TraceImage p_image) {
  pendingImages.emplace_back(p_name, std::move(p_image));
}

void CompositeTrace::addStep(const Layer* p_layer, const std::string& p_label, TraceImage p_source,
                             TraceImage p_destination, TraceImage p_result, TraceImage p_mask,
                             const SparseData_t<16, 16>& p_coverage) {
  TraceStep step;
  step.label = p_layer ? p_layer->name + ": " + p_label : p_label;
  step.layerPath = layerPath(p_layer);
  step.stepNumber = int32_t(steps.size()) + 1;
  step.source = std::move(p_source);
  step.destination = std::move(p_destination);
  step.result = std::move(p_result);
  step.mask = std::move(p_mask);
  step.coverage = p_coverage;
  step.extraImages = std::move(pendingImages);
  // A moved-from vector has no guaranteed content; clearing makes sure the next step starts with
  // an empty queue.
  pendingImages.clear();
  steps.push_back(std::move(step));
}

void CompositeTrace::recordStep(const Layer* p_layer, const std::string& p_label, TraceImage p_source,
                                TraceImage p_destination, TraceImage p_result, const LayerRenderPass& p_pass) {
  addStep(p_layer, p_label, std::move(p_source), std::move(p_destination), std::move(p_result), TraceImage(),
          p_pass.sparse ? p_pass.coverage : SparseData_t<16, 16>::fullCoverage());
  // addStep has just appended this step, so back() is the one to complete. The reference must not
  // be kept across another addStep, which may reallocate the vector.
  TraceStep& step = steps.back();
  step.blendMode = uint8_t(p_pass.blendStage.blendMode & 0xff);
  uint64_t flags = 1;
  if (p_pass.sparse) flags |= 2;
  if (p_pass.compute) flags |= 4;
  if (p_pass.rasterInPlace) flags |= 0x100;
  if (p_pass.blendStage.backingLoadStore) flags |= 8;
  const int mode = p_pass.projector.mode;
  if (mode == 2 || mode == 4 || mode == 16) flags |= 0x20;
  if (mode == 2) flags |= 0x40;
  if (p_pass.generateGeometry) flags |= 0x80;
  step.flags = flags;
}

int CompositeTrace::dump(const std::string& p_folder) {
  if (!folderExists(p_folder.c_str())) return 0;
  int written = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const TraceStep& step = steps[i];
    std::vector<std::pair<std::string, const TraceImage*>> named;
    named.emplace_back("dst", &step.destination);
    named.emplace_back("_src", &step.source);
    for (const auto& extra : step.extraImages) named.emplace_back(extra.first, &extra.second);
    named.emplace_back("mask", &step.mask);
    named.emplace_back("result", &step.result);
    for (const auto& [name, traced] : named) {
      // Absent images, such as the mask of a step from recordStep, and images with several layers
      // are skipped without a message.
      if (!traced->present() || traced->image->layerCount() != 1) continue;
      const uint32_t w0 = traced->image->width();
      ImageHandle canvas = traceCanvas(traced->image);
      if (!canvas) continue;
      std::string captionA = step.label + " (" + name + ")";
      // The width is taken before scaling to the canvas; the 8 x 8 images of constant buffers fall
      // under this limit.
      if (w0 < 128) captionA += " (Color Buffer)";
      // The flip comes before the annotations, otherwise the captions would be turned upside down
      // with the image.
      flipImageVertical(canvas);
      if (name == "mask") {
        ImageHandle grey = convertImageFormat(canvas, cpr::R8);
        if (hasLevels(grey)) canvas = convertImageFormat(grey, cpr::BGRA8);
      }
      drawAnnotations(canvas, step, captionA);
      if (!traced->srgb) imageLinearToSRGB(canvas);
      // A file name holds at most 255 bytes: a long layer name (or one whose characters each
      // became several '_') is cut so that every step's files are still written.
      const std::string label = traceSafeName(step.label).substr(0, kTraceLabelBytes);
      char path[4096];
      // File numbers are the index from 0, while stepNumber counts from 1: the first step is
      // written as step000. With both names cut to 100 bytes, a three-digit step gives at most 213
      // bytes.
      std::snprintf(path, sizeof(path), "%s/step%03d_%s_%s.tga", p_folder.c_str(), int(i),
                    traceSafeName(name).substr(0, kTraceLabelBytes).c_str(), label.c_str());
      std::string error;
      if (saveImageFile(canvas, path, &error)) ++written;
      else logError("composite trace: cannot write %s: %s", path, error.c_str());
    }
  }
  return written;
}

void CompositeTrace::clear() {
  steps.clear();
  pendingImages.clear();
}

}  // namespace orvo
