/*
 * Brings a project's 24 channels up to date. markChannels compares channel hashes and collects
 * dirty bits, and composite uses those bits up: it renders the channels through RenderChannel,
 * adds bump detail to the normal map and rebuilds mips. Call resize and markChannels before
 * composite, since composite itself does not look for changes. Channel masks use bit c for channel
 * c throughout, and composite returns the mask of channels that changed.
 */
#include "layers/compositor.h"

#include "core/profiler.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "layers/formatstage.h"
#include "layers/fullcompositor.h"
#include "layers/quantumcompositor.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/projectmemoryreport.h"

namespace orvo {

Compositor::Compositor(LayerProject* p_project) : project(p_project) {
  renderer.project = p_project;
  // The bits returned by addDefine are kept because postProcess combines them to choose a shader
  // variant.
  bumpToNormalShaders.setShaders("data/shader/paint/layer/bump2normal.vert", "data/shader/paint/layer/bump2normal.frag");
  clipTestBit = bumpToNormalShaders.addDefine("CLIP_TEST");
  ditherBit = bumpToNormalShaders.addDefine("USE_DITHER");
}

// This body runs before the members are destroyed, so the channel buffers are let go while the
// renderer still exists.
Compositor::~Compositor() {
  bumpToNormalShaders.clearVariants();
  for (SmartReference<BufferPool::Buffer>& buffer : channelBuffers) buffer = nullptr;
}

void Compositor::resetCounters() { renderer.clearStatistics(); }

// composite clears the renderer's statistics at its start, so this copy keeps the figures of the
// last composite that changed something.
void Compositor::keepCounters() {
  lastCounters.pixelsDrawn = renderer.pixelsDrawn;
  lastCounters.primitivesDrawn = renderer.primitivesDrawn;
  lastCounters.pixelsFull = renderer.pixelsFull;
  lastCounters.primitivesFull = renderer.primitivesFull;
  lastCounters.fillCount = renderer.fillCount;
  lastCounters.targetSwitches = renderer.targetSwitches;
  lastCounters.reserved[0] = renderer.reservedWords[0];
  lastCounters.reserved[1] = renderer.reservedWords[1];
  ++composites;
}

// Repeated before compositing and before a channel buffer is acquired, so edited map options take
// effect. Only channel 1 can get the left-handed flag.
void Compositor::syncChannelFormats() {
  if (!project) return;
  for (int c = 0; c < 24; ++c) {
    ChannelFormat format = channelBufferFormat(project->mapOptions.formats[c], 1);
    format.leftHandedNormals = c == 1 && project->mapOptions.tangentHandedness == 1;
    renderer.channelFormatOverrides[uint32_t(c)] = format;
  }
}

// A requested mask cache switch takes effect here and counts as a change even at the same size.
// The free lists are emptied on a new size because they are keyed by width and height. No channel
// is marked dirty here; the result tells the caller.
bool Compositor::resize(uint32_t p_width, uint32_t p_height) {
  bool changed = false;
  if (renderer.maskCacheEnabled != renderer.maskCacheRequested) {
    renderer.maskCacheEnabled = renderer.maskCacheRequested;
    changed = true;
  }
  if (int32_t(p_width) == renderer.width && int32_t(p_height) == renderer.height) return changed;
  renderer.setSize(int32_t(p_width), int32_t(p_height));
  renderer.bufferPool.empty();
  return true;
}

// The stored hash is updated at once, so a second call without edits finds nothing, while earlier
// dirty bits remain until composite or acceptChannels.
void Compositor::markChannels(uint32_t p_mask, bool p_force) {
  if (!project) return;
  uint32_t changed = 0;
  for (int c = 0; c < 24; ++c) {
    if (!(p_mask & (1u << c))) continue;
    const uint64_t hash = project->channelHash(c);
    if (p_force || hash != channelHashes[c]) {
      channelHashes[c] = hash;
      changed |= 1u << c;
    }
  }
  // With bump used as normal detail, a change to either channel of the pair marks both, as the
  // detail is drawn into the normal map. The mask below still drops a partner that was not asked
  // for.
  if (project->mapOptions.useBumpAsDetailNormals && (changed & kNormalBumpMask)) changed |= kNormalBumpMask;
  dirtyChannels |= changed & p_mask;
}

// Takes the present state as already composited: the hashes of the given channels are stored, then
// all pending bits are dropped, also those outside p_mask.
void Compositor::acceptChannels(uint32_t p_mask) {
  markChannels(p_mask, false);
  dirtyChannels = 0;
}

uint32_t Compositor::composite(const cpr::Texture* p_clipMask) {
  uint32_t result = 0;
  resetCounters();
  syncChannelFormats();
  // Only a pass that composites gives the channels back their textures: a project let go of
  // (its maps constant) that has nothing to composite stays without them.
  if (project && dirtyChannels) project->ensureGpuChannelBuffers();
  for (int c = 0; c < 24; ++c) {
    if (!(dirtyChannels & (1u << c))) continue;
    // Cleared before rendering, so a channel that is disabled or fails to render is not tried
    // again until it is marked anew. Dirty 0x1003 with channelMask 0x2 leaves the loop as 0x3 if
    // channel 1 renders: channel 0 is reported without rendering and channel 12 is dropped.
    dirtyChannels &= ~(1u << c);
    if (c == 0) {
      result |= 1u;
      processQueuedSparseMeshes();
      continue;
    }
    if (project && (project->channelMask & (1u << c))) {
      if (RenderChannel(c, p_clipMask)) result |= 1u << c;
      processQueuedSparseMeshes();
    }
  }
  // Must precede the mip step: it redraws the normal map and may add channel 1 to the mask.
  result = postProcess(result, p_clipMask);
  generateMips(result);
  if (result) keepCounters();
  return result;
}

void Compositor::releaseBuffers() { renderer.releaseBuffers(); }
void Compositor::storeStasis() {}
void Compositor::reapplyPadding(uint32_t) {}
void Compositor::fillAverageColor(uint32_t) {}
void Compositor::reportMemory(ProjectMemoryReport& r_report) const { renderer.reportMemory(r_report); }

// The compositor's own buffer takes precedence over the project's. The result may be null, for a
// bad index or when neither has one.
SmartReference<BufferPool::Buffer> Compositor::channelBuffer(int p_channel) const {
  if (p_channel < 0 || p_channel >= 24) return nullptr;
  if (channelBuffers[p_channel]) return channelBuffers[p_channel];
  return project ? project->channelBuffers[p_channel] : nullptr;
}

SmartReference<BufferPool::Buffer> Compositor::acquireChannelBuffer(int p_channel) {
  if (p_channel < 0 || p_channel >= 24) return nullptr;
  syncChannelFormats();
  SmartReference<BufferPool::Buffer> buffer = renderer.acquireChannelBuffer(p_channel);
  // BufferPool::recycle refuses buffers that are not returnable, so this one cannot be handed out
  // again while it serves as a channel.
  if (buffer) buffer->returnable = false;
  channelBuffers[p_channel] = buffer;
  return buffer;
}

uint32_t Compositor::postProcess(uint32_t p_changed, const cpr::Texture* p_clipMask) {
  if (!project) return p_changed;
  const uint32_t enabled = project->channelMask;
  if ((enabled & kNormalBumpMask) != kNormalBumpMask || !(p_changed & kNormalBumpMask)) return p_changed;
  const ProjectMapOptions options = project->mapOptions;
  if (!options.useBumpAsDetailNormals) return p_changed;
  // Channel 1 is reported as changed even if one of the checks below ends the pass early.
  p_changed |= 2u;
  SmartReference<BufferPool::Buffer> bump = channelBuffer(12);
  SmartReference<BufferPool::Buffer> normal = channelBuffer(1);
  if (!bump || !normal || !normal->hasGpuTexture()) return p_changed;
  BufferPool::Description scratchDesc = normal->description;
  scratchDesc.mipChain = false;
  SmartReference<BufferPool::Buffer> scratch = renderer.acquireBuffer(scratchDesc);
  if (!scratch || !scratch->hasGpuTexture()) return p_changed;
  // The pass draws into the normal map, so it reads the previous normals from this copy instead of
  // from its own target.
  renderer.copyBuffer(*scratch, *normal);
  uint32_t defines = 0;
  if (p_clipMask) defines |= clipTestBit;
  if (normal->description.format.bitsPerChannel == 8) defines |= ditherBit;
  SmartReference<BufferPool::Buffer> bumpTexture = bump;
  if (!bump->hasGpuTexture()) {
    // A constant bump has no slope: the detail normal is flat.
    bumpTexture = nullptr;
  }
  cpr::Shader* shader = bumpTexture ? bumpToNormalShaders.getShader(defines) : nullptr;
  if (shader && shader->valid(false) && renderer.bindTarget(*normal, 0)) {
    cpr::Render::setShader(shader);
    FormatStage(scratch->description.format, normal->description.format).bind();
    bindLayerSampler();
    cpr::Render::setTexture("tNormalMap", scratch->gpuTexture());
    cpr::Render::setTexture("tBumpMap", bump->gpuTexture());
    // Without a clip mask a texture is still bound: the white one, or the scratch copy as last
    // resort. That variant is built without CLIP_TEST.
    const cpr::Texture* clip = p_clipMask ? p_clipMask
                               : renderer.whiteTexture ? &renderer.whiteTexture->texture()
                                                       : scratch->gpuTexture();
    cpr::Render::setTexture("tClipMask", clip);
    const float pixel[2] = {1.0f / float(scratch->width()), 1.0f / float(scratch->height())};
    cpr::Render::setVec2Array("uPixelSize", pixel, 1);
    const float under = float(options.viewportUndersample > 0 ? options.viewportUndersample : 1);
    const float weight = options.bumpDetailWeight != 0.0f ? options.bumpDetailWeight : 1.0f;
    // The width ratio accounts for bump and normal maps of different size. Undersample 2, equal
    // widths and weight 4 give 0.5; a weight of 0 was replaced by 1 above, which avoids dividing
    // by zero.
    cpr::Render::setFloat("uBumpWeight", under * (float(bump->width()) / float(normal->width())) / weight);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    // No vertex layout is set, so the vertex shader has to make the triangle's three corners
    // itself.
    cpr::Render::draw(3);
    cpr::Render::setShader(nullptr);
    ++bumpPasses;
    if (renderer.traceImages) {
      // Queued before addStep, which takes it into the step. The scratch copy serves as the
      // destination because it still holds the normals from before the draw.
      renderer.trace.addImage("Bump", captureTraceImage(bump));
      renderer.trace.addStep(nullptr, "Bump2Normal", TraceImage(), captureTraceImage(scratch), captureTraceImage(normal),
                             TraceImage(), SparseData_t<16, 16>::fullCoverage());
    }
  }
  renderer.recycleBuffer(scratch);
  return p_changed;
}

// Constant buffers and those without a mip chain are passed over, as they have no levels to fill.
void Compositor::generateMips(uint32_t p_mask) {
  ProfileScope zone("Mip Generation");
  for (int c = 0; c < 24; ++c) {
    if (!(p_mask & (1u << c))) continue;
    SmartReference<BufferPool::Buffer> buffer = channelBuffer(c);
    if (buffer && buffer->hasGpuTexture() && buffer->description.mipChain) buffer->gpuTexture()->generateMipmaps();
  }
}

// Any tag other than kQuantumTag gives a FullCompositor, so an unknown tag is not an error.
SmartReference<Compositor> makeCompositor(uint32_t p_tag, LayerProject* p_project) {
  if (p_tag == kQuantumTag) return SmartReference<Compositor>(new QuantumCompositor(p_project));
  return SmartReference<Compositor>(new FullCompositor(p_project));
}

namespace {
void (*g_sparseMeshQueueProcessor)() = nullptr;
}  // namespace

// One hook for the whole process: a later call replaces the earlier one, and null turns the
// processing off.
void setSparseMeshQueueProcessor(void (*p_process)()) { g_sparseMeshQueueProcessor = p_process; }

void Compositor::processQueuedSparseMeshes() {
  if (g_sparseMeshQueueProcessor) g_sparseMeshQueueProcessor();
}

}  // namespace orvo
