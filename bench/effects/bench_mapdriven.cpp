// The map-driven effects on the device, with their floor in the same run:
//   BM_DirtAllSources      one dirt layer over a backing on one 2048 x 2048 channel, reading an
//                          occlusion, a curvature and an object-space normal map and a grunge
//                          texture: its dirt pass and its post-process pass
//   BM_ColorSelection16    one colour selection of 16 entries over a Material ID map of that size
//   BM_PlainFillFloor      2 solid-colour passes of 2048 x 2048 through the layer renderer, each
//                          blended over a backing, into one target (the dirt draws two passes)
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/benchgpu.h"
#include "common/benchlayerstack.h"
#include "cpr/render.h"
#include "effects/effectcolormask.h"
#include "effects/effectdirtgenerator.h"
#include "image/image.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "resource/textureresource.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kChannel = 5;  // Roughness

// A map of kSide x kSide: a pattern that differs per slot so no source is flat.
orvo::SmartReference<orvo::TextureResource> benchMap(int p_slot) {
  orvo::ImageDesc desc;
  desc.width = desc.height = kSide;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image) return nullptr;
  uint8_t* texels = image->level(0, 0).data;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* t = texels + (size_t(y) * kSide + x) * 4;
      t[0] = uint8_t((x >> 3) * (p_slot + 1));
      t[1] = uint8_t((y >> 3) ^ p_slot);
      t[2] = uint8_t(((x ^ y) >> 4) * 16);
      t[3] = 255;
    }
  cpr::TextureDesc textureDesc;
  textureDesc.width = textureDesc.height = kSide;
  return orvo::createTextureResource(textureDesc, image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
}

struct Setup : BenchLayerStack {
  orvo::SmartReference<orvo::BufferPool::Buffer> target, backing;
  orvo::EffectDirtGenerator* dirt = nullptr;
  orvo::EffectColorMask* selection = nullptr;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    makeProject(kSide, kChannel);
    for (int slot : {0, 1, 3, 15}) project->setInputMapTexture(slot, benchMap(slot));
    dirt = new orvo::EffectDirtGenerator();
    dirt->onGrungeTextureChanged(benchMap(7), true);
    addLayer(dirt);
    selection = new orvo::EffectColorMask();
    for (int i = 0; i < 16; ++i) {
      const float color[4] = {float(i) / 16.0f, 0.5f, 0.25f, 1.0f};
      selection->addColor(color);
      selection->colors.back().threshold = 0.02f;
    }
    addLayer(selection);
    makeCompositor(kSide);
    target = compositor->renderer.acquireBuffer(compositor->renderer.channelFormat(kChannel));
    backing = compositor->renderer.acquireBuffer(compositor->renderer.channelFormat(kChannel));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (backing) compositor->renderer.fillBuffer(*backing, grey);
    ready = target && target->hasGpuTexture() && backing && backing->hasGpuTexture();
  }
  ~Setup() { target = backing = nullptr; }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void timeEffect(benchmark::State& r_state, orvo::Effect& r_effect) {
  Setup& s = setup();
  orvo::LayerRenderer& renderer = s.compositor->renderer;
  orvo::LayerBlendStage stage;
  stage.setBlendMode(0);
  stage.setBacking(s.backing.get(), 0);
  {  // untimed: shaders are made on first use
    orvo::SmartReference<orvo::BufferPool::Buffer> out = r_effect.render(renderer, nullptr, kChannel, stage);
    if (!out) r_state.SkipWithError("the effect drew nothing");
    if (out) renderer.recycleBuffer(out);
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    orvo::SmartReference<orvo::BufferPool::Buffer> out = r_effect.render(renderer, nullptr, kChannel, stage);
    if (out) renderer.recycleBuffer(out);
    cpr::Render::finish();
  }
}

void BM_DirtAllSources(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timeEffect(r_state, *s.dirt);
}
BENCHMARK(BM_DirtAllSources)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ColorSelection16(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timeEffect(r_state, *s.selection);
}
BENCHMARK(BM_ColorSelection16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainFillFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timePlainFillFloor(r_state, s.compositor->renderer, *s.target, s.backing.get(), kChannel, 2);
  r_state.counters["passes"] = 2;
}
BENCHMARK(BM_PlainFillFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
