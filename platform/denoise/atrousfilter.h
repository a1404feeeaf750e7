// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AtrousFilter: the edge-avoiding a-trous wavelet filter behind the denoise library's filters
// (README.md): firefly clamp, the noise's variance, then three passes of a 5 x 5 B3-spline
// kernel with taps 1, 2 and 4 pixels apart, weighted by albedo, normal, depth and colour
// against the variance (the colour test stricter with each wider pass); no pixel's luminance
// moves further than four times its noise. A picture whose only noise is its pixel filter's
// jitter (noise in proportion to its gradients) is left as it is where the gradients explain
// it. Rows are split over the range workers; every pixel of a pass is computed from the
// previous pass alone in a fixed tap order, so the result never depends on the thread count.
//
// Not here: parameter checks and error reporting (the C interface in oidn.cpp does them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace denoise {

// Three floats per pixel at byte strides (never 0 here: the caller resolves tight packing).
struct ImageView {
  unsigned char* data = nullptr;
  size_t width = 0;
  size_t height = 0;
  size_t pixelStride = 12;
  size_t rowStride = 0;
  float* pixel(size_t p_x, size_t p_y) const {
    return reinterpret_cast<float*>(data + p_y * rowStride + p_x * pixelStride);
  }
};

struct AtrousSettings {
  bool hdr = false;        // colour compared after a tone curve; otherwise taken as 0..1
  bool cleanAux = false;   // albedo and normal are noise-free: their weights are tighter
  bool lightmap = false;   // colour alone, always high dynamic range
  float inputScale = 0.0f; // 0, negative or NaN: chosen from the image (high dynamic range only)
};

// Planes kept from one run to the next (a device's runs share one), so that a run of the size of
// the last takes the memory that one faulted in instead of fresh pages: a 1920 x 1080 run uses
// some 25 planes of 8 MB, and faulting them in cost it about a fifth of its time. Only planes of
// one size are kept (of the last size given back), at most as many as runs used at once; they
// go with the pool. Thread-safe.
class PlanePool {
 public:
  // A plane of p_count floats, uninitialised: a kept one when there is one of that size.
  std::unique_ptr<float[]> take(size_t p_count);
  void give(std::unique_ptr<float[]> p_plane, size_t p_count);

 private:
  std::mutex m_mutex;
  size_t m_count = 0;
  std::vector<std::unique_ptr<float[]>> m_planes;
};

// Frees a plane, or gives it back to the pool it came from.
struct PlaneReturn {
  PlanePool* pool = nullptr;
  size_t count = 0;
  void operator()(float* p_plane) const;
};

// Asked before each pass with the share done; false cancels.
using AtrousProgress = bool (*)(void* p_user, double p_done);

class AtrousFilter {
 public:
  static constexpr int kPasses = 3;

  // Images of equal size; albedo, normal and depth (one float per pixel) may have no data
  // (unused for lightmaps). The output may be the colour image itself. The planes come from and
  // go back to p_pool when given (it must outlive the filter).
  AtrousFilter(const ImageView& p_color, const ImageView& p_albedo, const ImageView& p_normal,
               const ImageView& p_depth, const ImageView& p_output, const AtrousSettings& p_settings,
               PlanePool* p_pool = nullptr);

  // False when the progress monitor cancelled; the output is then untouched.
  bool run(AtrousProgress p_progress, void* p_user);

 private:
  void load();
  void depthSlopes();
  void clampFireflies();
  void toneMap();
  void estimateVariance();
  void leaveJitterNoise(const float* p_lum, const uint8_t* p_quiet);
  // With p_toneMapResult, also the tone-mapped copy of the result (for the next pass).
  void pass(int p_step, bool p_toneMapResult);
  void store();

  ImageView m_color, m_albedo, m_normal, m_depth, m_output;
  AtrousSettings m_settings;
  uint32_t m_width = 0, m_height = 0;
  bool m_features = false;
  float m_scale = 1.0f;
  float m_albedoWeight = 0.0f;  // 1 / sigma^2 of the albedo distance
  float m_normalWeight = 0.0f;  // 1 / sigma^2 of the normal distance
  // Planes of width x height floats: colour (linear, scaled), its tone-mapped copy, albedo,
  // normal, variance; the colour, its tone-mapped copy and variance of the pass being written.
  // Left uninitialised when made, so that the first touch happens in the parallel loops.
  using Plane = std::unique_ptr<float[], PlaneReturn>;
  Plane newPlane(size_t p_count);
  PlanePool* m_pool = nullptr;
  Plane m_c[3], m_t[3], m_a[3], m_n[3], m_var;
  Plane m_nextC[3], m_nextT[3], m_nextVar;
  // Depth (one float per pixel, null without the guide) and its slope.
  Plane m_d, m_depthSlope;
  // Each pixel's luminance before the passes and its noise (standard deviation, same units):
  // the result's luminance stays within kNoiseLimit of them.
  Plane m_anchor, m_noise;
};

}  // namespace denoise
