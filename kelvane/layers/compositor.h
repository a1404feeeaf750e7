// The base of the objects that turn a texture project's layer tree into its channel maps. A
// compositor keeps, per channel, the content hash it last saw and which channels are out of
// date; composite() renders the dirty ones through the subclass's RenderChannel, then folds
// the Bump channel into Normal as detail normals and regenerates mips. Channels render into
// the project's channel buffers unless the compositor holds buffers of its own (exports).
//
// Main thread only (the GPU context's thread); no locks.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/layerrenderer.h"
#include "resource/shadervariantset.h"

namespace cpr {
class Texture;
}

namespace orvo {

class LayerProject;
class ProjectMemoryReport;

constexpr uint32_t kNormalBumpMask = 0x1002;

class Compositor : public SmartReferenceObject {
 public:
  struct Counters {
    uint64_t pixelsDrawn = 0, primitivesDrawn = 0, pixelsFull = 0, primitivesFull = 0;
    int32_t fillCount = 0, targetSwitches = 0;
    int32_t reserved[2] = {0, 0};
  };

  explicit Compositor(LayerProject* p_project);
  ~Compositor() override;
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // True when the size or the applied mask-cache switch changed; a new size empties the pool.
  virtual bool resize(uint32_t p_width, uint32_t p_height);
  // Marks the channels of the mask whose project hash changed (all of them when forced).
  virtual void markChannels(uint32_t p_mask, bool p_force);
  // Takes the hashes of the mask as composited and clears every dirty bit.
  virtual void acceptChannels(uint32_t p_mask);
  // Renders the dirty channels; answers the channels that changed.
  virtual uint32_t composite(const cpr::Texture* p_clipMask);
  virtual uint32_t typeTag() const = 0;
  virtual void releaseBuffers();
  virtual void storeStasis();
  virtual void reapplyPadding(uint32_t p_mask);
  virtual void fillAverageColor(uint32_t p_mask);
  virtual void reportMemory(ProjectMemoryReport& r_report) const;
  virtual bool RenderChannel(int p_channel, const cpr::Texture* p_clipMask) = 0;
  // The bump-to-normal pass.
  virtual uint32_t postProcess(uint32_t p_changed, const cpr::Texture* p_clipMask);
  virtual void generateMips(uint32_t p_mask);

  // The owned buffer of a channel, else the project's; null above 23.
  SmartReference<BufferPool::Buffer> channelBuffer(int p_channel) const;
  // A held buffer of the channel's format at the render size, owned from now on.
  SmartReference<BufferPool::Buffer> acquireChannelBuffer(int p_channel);
  // Copies the project's per-channel compositing formats into the renderer.
  void syncChannelFormats();
  // Builds the sparse meshes the painting engine queued (through the processor it registered
  // with setSparseMeshQueueProcessor; nothing without one).
  void processQueuedSparseMeshes();

  LayerProject* const project;
  LayerRenderer renderer;
  Counters lastCounters;
  uint64_t channelHashes[24] = {};
  uint32_t dirtyChannels = 0;
  SmartReference<BufferPool::Buffer> channelBuffers[24];
  ShaderVariantSet bumpToNormalShaders;
  uint32_t clipTestBit = 0, ditherBit = 0;
  // Composites that changed at least one channel, and bump-to-normal passes drawn.
  uint32_t composites = 0;
  uint32_t bumpPasses = 0;

 protected:
  void resetCounters();
  void keepCounters();
};

// A compositor of the tag: QUAN the live QuantumCompositor; FULL, and any other tag, the
// standard one.
SmartReference<Compositor> makeCompositor(uint32_t p_tag, LayerProject* p_project);

// The painting engine's processor of queued sparse mesh requests, run by the compositors.
void setSparseMeshQueueProcessor(void (*p_process)());

}  // namespace orvo
