/*
 * Brings the dirty channels of a layer project up to date one after the other. composite walks the
 * dirty mask, RenderChannel evaluates the layer tree into a pooled buffer, and limitPadding moves
 * that buffer into the channel map, padded where a G-buffer and an average colour allow it. A
 * dirty bit is cleared on success, so a failed channel is tried again at the next pass.
 * Post-processing and mips come after the loop because they take the mask of the channels done.
 * reapplyPadding and fillAverageColor work on the existing channel maps without evaluating layers.
 */
#include "layers/fullcompositor.h"

#include "core/log.h"
#include "core/path.h"
#include "core/profiler.h"
#include "cpr/render.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderswitches.h"
#include "layers/layerstackevaluation.h"
#include "layers/projectchannels.h"

namespace orvo {

uint32_t FullCompositor::typeTag() const { return effectTag("FULL"); }

uint32_t FullCompositor::composite(const cpr::Texture* p_clipMask) {
  uint32_t result = 0;
  resetCounters();
  syncChannelFormats();
  // Only a pass that composites gives the channels back their textures: a project let go of
  // (its maps constant) that has nothing to composite stays without them.
  if (project && dirtyChannels) project->ensureGpuChannelBuffers();
  // With dirty bits 0b111 and a failure on channel 2, result is 0b011 after the loop and 0b100
  // stays dirty.
  for (int c = 0; c < 24; ++c) {
    if (!(dirtyChannels & (1u << c))) continue;
    // Channel 0 is not rendered here: its bit is cleared and it is reported as done.
    if (c == 0) {
      dirtyChannels &= ~1u;
      result |= 1u;
    } else if (RenderChannel(c, p_clipMask)) {
      dirtyChannels &= ~(1u << c);
      result |= 1u << c;
    } else if (project) {
      project->noteChannelFailure(c, failureCause);
    }
    processQueuedSparseMeshes();
  }
  result = postProcess(result, p_clipMask);
  generateMips(result);
  if (result) keepCounters();
  return result;
}

bool FullCompositor::RenderChannel(int p_channel, const cpr::Texture* p_clipMask) {
  std::string label = std::string("FullCompositor::RenderChannel ") + projectChannelName(p_channel);
  cpr::Render::beginDebugEvent(label.c_str());
  const bool traced = p_channel == traceChannel;
  if (traced) renderer.traceImages = true;
  bool result = false;
  // Cleared first, so a missing project or root returns false with an empty cause, which sets
  // "nothing to draw" apart from a failure.
  failureCause.clear();
  SmartReference<BufferPool::Buffer> target = channelBuffer(p_channel);
  if (!target) failureCause = "it has no channel map";
  if (target && project && project->root) {
    SmartReference<Layer> root = project->root;
    renderer.resetState();
    SmartReference<BufferPool::Buffer> evaluated = renderLayerStack(renderer, *root, p_channel, false);
    root = nullptr;
    if (!evaluated) {
      // No layer or input map writes the channel: its map is the channel's default value, as a
      // new project's is. Kept as it was, it showed the layers since deleted or switched off,
      // and Normal took the bump detail again over its last result at every composite.
      float value[4];
      defaultChannelValue(p_channel, true, value);
      evaluated =
          LayerRenderer::makeSolidBuffer(renderer.channelFormat(p_channel), value[0], value[1], value[2], value[3]);
    }
    if (evaluated) {
      result = limitPadding(p_channel, evaluated, p_clipMask);
      if (!result) failureCause = "its map could not be written";
      // The texels are in the channel map by now, so the pooled buffer can go back.
      renderer.recycleBuffer(evaluated);
    }
  }
  cpr::Render::endDebugEvent();
  if (traced) {
    // Runs over all 24 channel bits while traceImages is still on, so the steps it adds to the
    // trace go into the same dump.
    if (p_channel == 1) postProcess(0xFFFFFF, nullptr);
    // A trace is taken once: the request is dropped whether or not the channel succeeded.
    traceChannel = -1;
    renderer.traceImages = false;
    std::string folder = traceFolder.empty() && project ? project->exportPath : traceFolder;
    // A relative folder such as "out/trace" is made absolute; "/tmp/trace", "C:/trace" and a path
    // starting with "%" stay as they are.
    if (!folder.empty() && folder[0] != '/' && folder[0] != '%' && !(folder.size() > 1 && folder[1] == ':'))
      folder = pathMakeAbsolute(folder.c_str());
    traceSteps = int32_t(renderer.trace.steps.size());
    traceFiles = renderer.trace.dump(folder);
    renderer.trace.clear();
  }
  return result;
}

bool FullCompositor::limitPadding(int p_channel, SmartReference<BufferPool::Buffer> p_result,
                                  const cpr::Texture* p_clipMask) {
  SmartReference<BufferPool::Buffer> target = channelBuffer(p_channel);
  if (!project || !target || !p_result) return false;
  // Padding needs the channel's average colour. Any state but 1 is computed here from the new
  // result, and if it is still not 1 afterwards the plain copy below is taken.
  if (project->averageColors[p_channel].state != 1) project->computeAverageColor(p_channel, *p_result);
  // Padding goes through the linked meshes' G-buffer of the result's size (the renderer copies
  // where there is none).
  const bool padding = LayerRenderSwitches::get(11) && project->hasValidGBuffer() &&
                       project->averageColors[p_channel].state == 1 && p_result->hasGpuTexture();
  if (padding) {
    if (p_result->width() == target->width() && p_result->height() == target->height()) {
      renderer.applyPadding(*target, *p_result, nullptr, nullptr);
    } else {
      // Padding works at the size of the result, not of the target: a 4096 result for a 2048 map
      // is padded at 4096 in a scratch buffer and then copied over.
      SmartReference<BufferPool::Buffer> scratch =
          renderer.acquireSizedBuffer(p_result->description.format, p_result->width(), p_result->height());
      renderer.applyPadding(*scratch, *p_result, nullptr, nullptr);
      if (p_clipMask) renderer.copyMasked(*target, *scratch, p_clipMask);
      else renderer.copyBuffer(*target, *scratch);
      renderer.recycleBuffer(scratch);
    }
    if (renderer.traceImages)
      renderer.trace.addStep(nullptr, "Limit Padding", captureTraceImage(p_result), TraceImage(),
                             captureTraceImage(target), TraceImage(), SparseData_t<16, 16>::fullCoverage());
    return true;
  }
  if (!target->hasGpuTexture()) {
    // A channel buffer without texture (no GPU device) takes the constant result only.
    if (p_result->hasGpuTexture()) return false;
    for (int i = 0; i < 4; ++i) target->constantColor[i] = p_result->constantColor[i];
    return true;
  }
  renderer.copyBuffer(*target, *p_result);
  if (renderer.traceImages)
    renderer.trace.addStep(nullptr, "Limit Padding", captureTraceImage(p_result), TraceImage(), captureTraceImage(target),
                           TraceImage(), SparseData_t<16, 16>::fullCoverage());
  return true;
}

void FullCompositor::reapplyPadding(uint32_t p_mask) {
  ProfileScope zone("reapply padding");
  SmartReference<BufferPool::Buffer> limiter = renderer.acquireLimiterMaskBuffer();
  // Made once and shared by the channels of the mask; without it they are padded with no limiter.
  const bool haveLimiter = limiter && renderer.createLimiterMask(*limiter);
  for (int c = 0; c < 24; ++c) {
    if (!(p_mask & (1u << c)) || !project) continue;
    SmartReference<BufferPool::Buffer> buffer = channelBuffer(c);
    // A map one texel wide or high is passed over, as is a channel whose average colour is not
    // ready (state 1).
    if (!buffer || !buffer->hasGpuTexture() || buffer->width() <= 1 || buffer->height() <= 1 ||
        project->averageColors[c].state != 1)
      continue;
    // applyPadding takes separate source and target buffers, so the channel's texels go into a
    // scratch copy first and are padded back into the map.
    SmartReference<BufferPool::Buffer> scratch = renderer.acquireBuffer(buffer->description);
    renderer.copyBuffer(*scratch, *buffer);
    renderer.applyPadding(*buffer, *scratch, nullptr, haveLimiter ? limiter : nullptr);
    renderer.recycleBuffer(scratch);
  }
  renderer.recycleBuffer(limiter);
}

void FullCompositor::fillAverageColor(uint32_t p_mask) {
  ProfileScope zone("fill avg. color");
  for (int c = 0; c < 24; ++c) {
    if (!(p_mask & (1u << c)) || !project) continue;
    SmartReference<BufferPool::Buffer> buffer = channelBuffer(c);
    // The same conditions as in reapplyPadding, but the buffer is filled in place and needs no
    // scratch copy.
    if (!buffer || !buffer->hasGpuTexture() || buffer->width() <= 1 || buffer->height() <= 1 ||
        project->averageColors[c].state != 1)
      continue;
    renderer.fillAverageColor(*buffer, nullptr);
  }
}

}  // namespace orvo
