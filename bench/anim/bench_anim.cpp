// Playback of a property set: 1000 float properties with 200 spline keys each, applied at
// frames advancing by one (the cached segment makes each evaluation a constant-time step),
// beside GSL's cubic spline evaluation with an accelerator on the same keys, in the same run.
// Both report the time per evaluation (items = evaluations).
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "anim/animatedpropertyset.h"

namespace {

constexpr int kProperties = 1000;
constexpr int kKeys = 200;
constexpr uint32_t kFrameStep = 5;  // keys every 5 frames: 1000 frames of animation
constexpr uint32_t kLastFrame = (kKeys - 1) * kFrameStep;

struct Keys {
  std::vector<std::vector<double>> frames, values;
  Keys() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    frames.assign(kProperties, std::vector<double>(kKeys));
    values.assign(kProperties, std::vector<double>(kKeys));
    for (int p = 0; p < kProperties; ++p) {
      for (int k = 0; k < kKeys; ++k) {
        frames[p][k] = double(uint32_t(k) * kFrameStep);
        values[p][k] = value(random);
      }
    }
  }
};

const Keys& keys() {
  static const Keys instance;
  return instance;
}

void BM_ApplyAtFrame(benchmark::State& p_state) {
  std::vector<float> variables(kProperties, 0.0f);
  orvo::AnimatedPropertySet set;
  orvo::PropertyGroup* root = set.addPropertyGroup("Root", nullptr);
  for (int p = 0; p < kProperties; ++p) {
    char name[16];
    std::snprintf(name, sizeof(name), "P%d", p);
    set.registerAnimatedProperty(name, &variables[p], root, nullptr, 0, 0);
    orvo::KeyFrameSequence& sequence = set.getAnimatedProperty(uint32_t(p))->keys;
    for (int k = 0; k < kKeys; ++k) sequence.setKeyFrame(keys().values[p][k], uint32_t(keys().frames[p][k]), 1);
  }
  uint32_t frame = 0;
  for (auto _ : p_state) {
    set.applyAtFrame(float(frame));
    benchmark::DoNotOptimize(variables.data());
    frame = frame == kLastFrame ? 0 : frame + 1;
  }
  p_state.SetItemsProcessed(int64_t(p_state.iterations()) * kProperties);
}

void BM_GslSplineEval(benchmark::State& p_state) {
  gsl_set_error_handler_off();
  std::vector<gsl_spline*> splines(kProperties);
  std::vector<gsl_interp_accel*> accels(kProperties);
  std::vector<double> results(kProperties);
  for (int p = 0; p < kProperties; ++p) {
    splines[p] = gsl_spline_alloc(gsl_interp_cspline, kKeys);
    gsl_spline_init(splines[p], keys().frames[p].data(), keys().values[p].data(), kKeys);
    accels[p] = gsl_interp_accel_alloc();
  }
  uint32_t frame = 0;
  for (auto _ : p_state) {
    const double x = double(frame);
    for (int p = 0; p < kProperties; ++p) results[p] = gsl_spline_eval(splines[p], x, accels[p]);
    benchmark::DoNotOptimize(results.data());
    frame = frame == kLastFrame ? 0 : frame + 1;
  }
  p_state.SetItemsProcessed(int64_t(p_state.iterations()) * kProperties);
  for (int p = 0; p < kProperties; ++p) {
    gsl_spline_free(splines[p]);
    gsl_interp_accel_free(accels[p]);
  }
}

BENCHMARK(BM_ApplyAtFrame);
BENCHMARK(BM_GslSplineEval);

}  // namespace

BENCHMARK_MAIN();
