/*
 * Sets the uniforms that layer passes share and owns the process-wide state behind them: the
 * dither seed stack, the lazily made sampler and the list of release functions. bindUniforms reads
 * the top seed, turns it into two offsets and then lets each stage bind its own values. A seed
 * must therefore be pushed before the pass binds and popped after it. releaseLayerPassResources
 * has to run while the device still exists.
 */
#include "layers/layerrenderpass.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "cpr/buffer.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "image/srgb.h"

namespace orvo {

namespace {

std::vector<uint32_t>& seedStack() {
  static std::vector<uint32_t> stack;
  return stack;
}

// Never destroyed by static destruction: releaseLayerPassResources frees it while the device
// is still there.
cpr::Sampler* g_layerSampler = nullptr;

// The shared generator: a 32-bit linear congruential step, values in 0..1.
float nextRandom(uint32_t& r_state) {
  r_state = r_state * 1664525u + 1013904223u;
  // The top 24 bits fit a float exactly, so the result stays below 1.
  return float(r_state >> 8) / float(1u << 24);
}

}  // namespace

void pushDitherSeed(uint32_t p_seed) { seedStack().push_back(p_seed); }

void popDitherSeed() {
  // An unmatched pop is ignored, since pop_back on an empty vector is undefined.
  if (!seedStack().empty()) seedStack().pop_back();
}

uint32_t currentDitherSeed() { return seedStack().empty() ? 0xBEEFB015u : seedStack().back(); }

void ditherSeedValues(uint32_t p_seed, float r_values[2]) {
  // Both values draw from one running state, so they differ from each other yet repeat exactly for
  // the same seed.
  uint32_t state = p_seed;
  for (int v = 0; v < 2; ++v) {
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i) sum += nextRandom(state) * 8192.0f - 4096.0f;
    r_values[v] = sum / 5.0f;
  }
}

void bindLayerSampler() {
  if (!g_layerSampler) {
    g_layerSampler = new cpr::Sampler();
    cpr::SamplerDesc desc;
    g_layerSampler->create(desc);
  }
  cpr::Render::setSampler("uBufferSampler", g_layerSampler);
}

void releaseSparseIndirection();
void releaseQuantumNoiseTextures();
void releaseQuantumTestResources();

std::vector<void (*)()>& passResourceReleases() {
  static std::vector<void (*)()> s_releases;
  return s_releases;
}

void addLayerPassResourceRelease(void (*p_release)()) {
  std::vector<void (*)()>& releases = passResourceReleases();
  // Null and already registered functions are dropped, so callers may register on every use.
  if (p_release && std::find(releases.begin(), releases.end(), p_release) == releases.end())
    releases.push_back(p_release);
}

void releaseLayerPassResources() {
  delete g_layerSampler;
  g_layerSampler = nullptr;
  releaseSparseIndirection();
  releaseQuantumNoiseTextures();
  releaseQuantumTestResources();
  // The list is kept, so the functions run again at a later release. None of them may register a
  // new one, as growing the vector would break this loop.
  for (void (*release)() : passResourceReleases()) release();
}

void LayerRenderPass::bindUniforms() const {
  float seed[2];
  ditherSeedValues(currentDitherSeed(), seed);
  cpr::Render::setVec2Array("uLayerDitherSeed", seed, 1);
  cpr::Render::setInt("uChannel", channel);
  cpr::Render::setFloatArray("usRGBToLinearLUT", srgbTables().srgbToLinearFloat, 256);
  // Scale 1, 1 and bias 0, 0 leave the viewport coordinates unchanged.
  const float scaleBias[4] = {1, 1, 0, 0};
  cpr::Render::setVec4Array("uViewportScaleBias", scaleBias, 1);
  bindLayerSampler();
  formatStage.bind();
  blendStage.bind();
  inputMapStage.bind();
  transformStage.bind(projector);
}

}  // namespace orvo
