// EffectMapped: the base of the noise procedurals. Their costly part, a scalar noise field over
// the channel buffer, is rendered once per distinct noise setting into a math cache (16-bit,
// or block-compressed when switch 3 is on and the size allows) and reused by every channel;
// the cheap part, colouring through the channel's gradient, runs per composite. Two cache
// slots, one per G-buffer level (bit 0 of the renderer's flags), never evict each other. The
// caches and gradients are parked in the stasis locker across undo snapshots.
#pragma once

#include "effects/effect3d.h"
#include "effects/gradientmap.h"
#include "layers/layershaderlibrary.h"

namespace cpr {
class Shader;
}

namespace orvo {

class EffectMapped : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";

  explicit EffectMapped(const char* p_fragmentShader);
  ~EffectMapped() override;

  void releaseCaches() override;
  void restoreFromStasis() override;
  void reportMemory(ProjectMemoryReport& r_report) const override;
  void storeToStasis() override;
  bool supportsCompute() const override { return true; }

  // Draws the noise field into the buffer and returns it, or null when it cannot.
  virtual SmartReference<BufferPool::Buffer> renderMathCache(LayerRenderer& r_renderer,
                                                             SmartReference<BufferPool::Buffer> p_target) = 0;
  // The pass's permutation with the cache bits (block-compressed read x 4 + write x 2 + read),
  // compiled with CACHE_READ, CACHE_WRITE and BCKEN_CACHE as they apply, and with the mesh vertex
  // stage when the pass draws over the project's meshes.
  virtual cpr::Shader* getCacheShader(const LayerRenderPass& p_pass, bool p_read, bool p_write, int p_slot);
  // A positional pass of a project with meshes draws them, so that the field is laid out on the
  // surface and not over the texture's layout.
  bool drawsOverMeshes(const LayerRenderPass& p_pass) const;
  // Runs a pass with its shader current, over the meshes or the renderer's quads.
  void runPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass) const;
  // The hash of exactly the settings that change the noise field.
  virtual uint64_t mathCacheKey() const = 0;
  // The cache of the renderer's slot, rebuilt when its key or size changed; null when caching
  // is off (switch 5), for masks, or when the field could not be rendered.
  virtual SmartReference<BufferPool::Buffer> acquireMathCache(LayerRenderer& r_renderer);

  // The slot of a renderer: bit 0 of its flags.
  static int cacheSlot(const LayerRenderer& p_renderer);
  const SmartReference<BufferPool::Buffer>& cacheBuffer(int p_slot) const { return m_cache[p_slot & 1]; }
  uint64_t cacheKey(int p_slot) const { return m_cacheKeys[p_slot & 1]; }
  // Renders of the field since construction (tools and tests read it).
  int cacheRenders = 0;
  int cacheHits = 0;

  GradientMap gradients;

 protected:
  LayerShaderLibrary m_shaders;
  LayerShaderLibrary m_meshShaders;  // the same permutations with the mesh vertex stage

 private:
  void dropSlot(LayerRenderer& r_renderer, int p_slot);

  SmartReference<BufferPool::Buffer> m_cache[2];
  uint64_t m_cacheKeys[2] = {0, 0};
};

}  // namespace orvo
