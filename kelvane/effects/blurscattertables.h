// The blur's scatter parameters: how many passes a radius takes, how far each pass samples and
// whether the passes run at half resolution. The reference radius b is the radius the setting
// gives at 4096 wide; from b = 8 on the passes run at half size with about half as many of
// them (scatter mode).
#pragma once

#include <cstdint>

namespace orvo {

struct BlurScatterTables {
  static constexpr int kEntries = 10;
  // Reference radii the scales are given at.
  static const float kSteps[kEntries];
  // Base sample scale per step, at full and at half resolution.
  static const float kScale[kEntries];
  static const float kScatterScale[kEntries];
  // Target widths with a known sample factor, and the factors; a width between two of them
  // interpolates over log2 of the width, one outside holds the nearest end.
  static const int32_t kWidths[9];
  static const float kFactor[9];
  static const float kScatterFactor[9];

  // Piecewise-linear interpolation of the scale table over the reference radius. The seamless
  // path holds the ninth entry from b = 256 on, the plain path the tenth from b = 512 on.
  static float baseScale(float p_reference, bool p_scatter, bool p_seamless);
  static float widthFactor(int32_t p_width, bool p_scatter);
};

struct BlurScatterParameters {
  int32_t radius = 0;       // pixels at the target width
  int32_t reference = 0;    // pixels at 4096 wide
  bool scatter = false;     // passes at half resolution
  int32_t passes = 0;
  float scale = 0.0f;       // s, after the pass-count correction
  float sampleOffset[2] = {0, 0};
  float aspectScale[2] = {1, 1};
  float pixelSize[2] = {0, 0};
  int32_t bufferSize[2] = {0, 0};
  int32_t workSize[2] = {0, 0};  // size of the working buffers (halves in scatter mode)
};

// The radius in pixels a blur setting gives at a width: floor(size x 0.005 x width) in single
// precision.
int32_t blurRadiusPixels(float p_size, int32_t p_width);

// The parameters of a blur of the setting over an input of W x H drawn at the target width.
BlurScatterParameters blurScatterParameters(float p_size, int32_t p_inputWidth, int32_t p_inputHeight,
                                            int32_t p_targetWidth, bool p_seamless);

}  // namespace orvo
