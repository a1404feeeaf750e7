/*
 * Keeps one rendered noise field per slot and decides on every request whether it can be reused,
 * must be redrawn or must not be used. A request passes the switch, mask and target checks, then
 * compares key and size; on a miss the subclass draws the field, which is block-compressed if
 * possible and stored with its key. Shader choice looks at the format of the stored buffer, so the
 * cache has to be acquired before the reading shader is asked for. Storing to and restoring from
 * stasis move each buffer together with its key.
 */
#include "effects/effectmapped.h"

#include "core/smartreference.h"
#include "cpr/pixelformat.h"
#include "layers/compositetrace.h"
#include "layers/layer.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/projectmemoryreport.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/stasispayloads.h"
#include "effects/mathcachecorrection.h"
#include "effects/mathcachepayload.h"
#include "effects/effectmeshpass.h"
#include "resource/blockcompressor.h"
#include "resource/shaderdefines.h"
#include "resource/textureregion.h"

namespace orvo {

EffectMapped::EffectMapped(const char* p_fragmentShader)
    : m_shaders(kVertexShader, p_fragmentShader), m_meshShaders(kVertexShader, p_fragmentShader) {
  // Bit 1 is cleared before the gradients are set up from the mask, so 7 becomes 5.
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
}

EffectMapped::~EffectMapped() {
  m_cache[0] = nullptr;
  m_cache[1] = nullptr;
  m_shaders.clear();
  m_meshShaders.clear();
}

int EffectMapped::cacheSlot(const LayerRenderer& p_renderer) { return int(p_renderer.flags & 1u); }

void EffectMapped::releaseCaches() {
  for (int s = 0; s < 2; ++s) {
    m_cache[s] = nullptr;
    m_cacheKeys[s] = 0;
  }
}

// Offers the buffer to the renderer for reuse and leaves the slot empty. The key stays behind,
// which is harmless because a hit also needs a buffer in the slot.
void EffectMapped::dropSlot(LayerRenderer& r_renderer, int p_slot) {
  if (m_cache[p_slot] && !r_renderer.recycleBuffer(m_cache[p_slot])) m_cache[p_slot] = nullptr;
  m_cache[p_slot] = nullptr;
}

SmartReference<BufferPool::Buffer> EffectMapped::acquireMathCache(LayerRenderer& r_renderer) {
  const int slot = cacheSlot(r_renderer);
  if (!LayerRenderSwitches::get(5)) {
    dropSlot(r_renderer, slot);
    return nullptr;
  }
  // Masks change with painting: never cached.
  if (owner && (owner->isMask() || (owner->parent && owner->parent->isInMaskStack()))) {
    dropSlot(r_renderer, slot);
    return nullptr;
  }
  // Unlike the cases above, these targets leave the slot filled, so the next ordinary pass can
  // still hit it.
  if (r_renderer.useProjectBufferDesc || (r_renderer.flags & 4u)) return nullptr;
  // A target aimed at one part of the map (the colour sampler's one texel) holds another field
  // for every aim: it neither reads the map's cache nor puts its own in its place.
  const float* aim = r_renderer.viewportScaleBias;
  if (aim[0] != 1.0f || aim[1] != 1.0f || aim[2] != 0.0f || aim[3] != 0.0f) return nullptr;
  const uint64_t key = mathCacheKey();
  SmartReference<BufferPool::Buffer>& cache = m_cache[slot];
  if (key == m_cacheKeys[slot] && cache && cache->width() == r_renderer.width && cache->height() == r_renderer.height) {
    ++cacheHits;
    if (r_renderer.traceImages) r_renderer.trace.addImage("Math Cache", captureTraceImage(cache));
    return cache;
  }
  dropSlot(r_renderer, slot);
  // BC5 stores blocks of 4 x 4 texels, so both sides must divide by 4: 1024 x 512 is compressed,
  // 1022 x 512 stays a single-channel R16 field.
  const bool compress = LayerRenderSwitches::get(3) && r_renderer.width % 4 == 0 && r_renderer.height % 4 == 0;
  ChannelFormat fieldFormat;
  fieldFormat.setFromTextureFormat(compress ? cpr::RG16 : cpr::R16);
  SmartReference<BufferPool::Buffer> field = r_renderer.acquireBuffer(fieldFormat);
  SmartReference<BufferPool::Buffer> compressed;
  if (compress) {
    ChannelFormat blockFormat;
    blockFormat.setFromTextureFormat(cpr::BC5);
    compressed = r_renderer.acquireBuffer(blockFormat);
  }
  // Counts attempts, so a render that fails is included.
  ++cacheRenders;
  SmartReference<BufferPool::Buffer> rendered = field ? renderMathCache(r_renderer, field) : nullptr;
  if (!rendered) {
    cache = nullptr;
    if (compressed) r_renderer.recycleBuffer(compressed);
  } else if (compress && compressed && compressed->gpuTexture() && rendered->gpuTexture()) {
    // The field goes into the blocks' red, then the correction of red's error as it decodes
    // into their green, which the read stages add back.
    BlockCompressor compressor;
    TextureRegion destination, source;
    destination.texture = compressed->gpuTexture();
    source.texture = rendered->gpuTexture();
    // Red has to be compressed first, because the correction is measured against the red that
    // these blocks decode to.
    bool done = compressor.compressBC5Channel(destination, source, 0);
    if (done) {
      SmartReference<BufferPool::Buffer> corrected = r_renderer.acquireBuffer(fieldFormat);
      done = corrected && corrected->gpuTexture() &&
             drawMathCacheCorrection(*rendered->gpuTexture(), *compressed->gpuTexture(), *corrected->gpuTexture());
      if (done) {
        source.texture = corrected->gpuTexture();
        done = compressor.compressBC5Channel(destination, source, 1);
      }
      if (corrected) r_renderer.recycleBuffer(corrected);
    }
    if (done) {
      r_renderer.recycleBuffer(rendered);
      cache = compressed;
    } else {
      // Without the compressor or the correction the 16-bit field serves as it is.
      r_renderer.recycleBuffer(compressed);
      // This buffer is not BC5, so getCacheShader leaves out BCKEN_CACHE and the shader reads it
      // as a plain field.
      cache = rendered;
    }
  } else {
    if (compressed) r_renderer.recycleBuffer(compressed);
    cache = rendered;
  }
  // The key is stored even after a failed render; the slot is then null, so the next call misses
  // and tries again.
  m_cacheKeys[slot] = key;
  if (r_renderer.traceImages && cache) r_renderer.trace.addImage("Math Cache", captureTraceImage(cache));
  return cache;
}

// Finds or compiles the permutation on first use. Reading a BC5 slot gives 4 + 1 = 5, reading a
// 16-bit one 1, and writing alone 2. Returns null when compiling leaves no entry, so callers must
// check.
cpr::Shader* EffectMapped::getCacheShader(const LayerRenderPass& p_pass, bool p_read, bool p_write, int p_slot) {
  const SmartReference<BufferPool::Buffer>& cache = m_cache[p_slot & 1];
  const bool blocks = p_read && cache && cache->description.format.toTextureFormat() == cpr::BC5;
  const LayerShaderLibrary::Permutation permutation(p_pass,
                                                    uint8_t((blocks ? 4 : 0) | (p_write ? 2 : 0) | (p_read ? 1 : 0)));
  const bool meshes = drawsOverMeshes(p_pass);
  // The cache bits do not tell mesh from quad drawing, so each vertex stage has its own library.
  LayerShaderLibrary& library = meshes ? m_meshShaders : m_shaders;
  if (library.find(permutation) == library.end()) {
    ShaderDefines defines;
    defines.addDefine(ShaderDefine{effectStageDefine(meshes), "", ""});
    if (p_read) defines.addDefine(ShaderDefine{"CACHE_READ", "", ""});
    if (p_write) defines.addDefine(ShaderDefine{"CACHE_WRITE", "", ""});
    if (blocks) defines.addDefine(ShaderDefine{"BCKEN_CACHE", "", ""});
    library.compile(permutation, defines);
  }
  if (library.find(permutation) == library.end()) return nullptr;
  return library.readyShader(permutation);
}

bool EffectMapped::drawsOverMeshes(const LayerRenderPass& p_pass) const {
  return effectDrawsOverMeshes(getProject(), p_pass);
}

// Uses the same mesh test as getCacheShader, so the geometry drawn matches the vertex stage
// compiled for the pass.
void EffectMapped::runPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass) const {
  runEffectPass(r_renderer, p_pass, getProject(), drawsOverMeshes(p_pass));
}

void EffectMapped::reportMemory(ProjectMemoryReport& r_report) const {
  for (int s = 0; s < 2; ++s)
    if (m_cache[s]) r_report.addTexture(m_cache[s]->gpuTexture(), 12);
}

void EffectMapped::storeToStasis() {
  const uint64_t key = stasisKey();
  storeGradientsToStasis(getProject(), gradients, key);
  SmartReference<MathCachePayload> payload(new MathCachePayload);
  for (int s = 0; s < 2; ++s) {
    payload->keys[s] = m_cacheKeys[s];
    payload->buffers[s] = m_cache[s];
  }
  // The slots are not cleared here, so this object keeps its caches after parking them.
  stasisStore(payload, key);
}

void EffectMapped::restoreFromStasis() {
  const uint64_t key = stasisKey();
  restoreGradientsFromStasis(getProject(), gradients, key);
  SmartReference<MathCachePayload> payload;
  // With nothing parked under the key the slots stay as they are, while the gradients have already
  // had their own restore.
  if (!stasisRetrieve(payload, key) || !payload) return;
  for (int s = 0; s < 2; ++s) {
    m_cacheKeys[s] = payload->keys[s];
    m_cache[s] = payload->buffers[s];
  }
}

}  // namespace orvo
