/*
 * Builds, copies and hashes a project's map settings. New options take their storage codes from
 * the per-channel defaults and their handedness from one shared preference. The hash folds the
 * settings in a fixed order, so a caller can compare two results to see whether a channel's inputs
 * changed.
 */
#include "layers/projectmapoptions.h"

#include <cstring>

namespace orvo {

namespace {

struct Fnv {
  uint64_t value = 0xcbf29ce484222325ull;
  void bytes(const void* p_data, size_t p_size) {
    const uint8_t* at = static_cast<const uint8_t*>(p_data);
    for (size_t i = 0; i < p_size; ++i) {
      value *= 0x100000001b3ull;
      value ^= at[i];
    }
  }
  template <class T>
  void add(T p_value) {
    // Raw bytes are hashed, so floats compare by bit pattern. Adding fields one at a time keeps
    // struct padding out.
    bytes(&p_value, sizeof(T));
  }
  void flag(bool p_value) { add<uint8_t>(p_value ? 1 : 0); }
};

}  // namespace

int32_t allowedUndersample(int32_t p_divisor) {
  if (p_divisor >= 8) return 8;
  // A request of 6 fails the first test and gives 4.
  if (p_divisor >= 4) return 4;
  if (p_divisor >= 2) return 2;
  return 1;
}

int32_t& defaultTangentHandedness() {
  // Writing through the returned reference affects only options constructed afterwards.
  static int32_t value = 0;
  return value;
}

ProjectMapOptions::ProjectMapOptions() {
  for (int c = 0; c < kProjectChannels; ++c) formats[c] = channelTypeFlags(c);
  tangentHandedness = defaultTangentHandedness();
}

void ProjectMapOptions::copy(const ProjectMapOptions& p_other) {
  *this = p_other;
  if (previewUndersample < 2) previewUndersample = 1;
  if (viewportUndersample < 2) viewportUndersample = 1;
}

uint64_t ProjectMapOptions::hash(const ProjectMapOptions& p_options, int p_channel) {
  Fnv h;
  h.add(p_options.projectWidth);
  h.add(p_options.projectHeight);
  h.add(p_options.bumpDetailWeight);
  h.add(p_options.previewUndersample);
  h.add(p_options.viewportUndersample);
  // Channel 0 leaves these out: a new padding size alone does not change its hash.
  if (p_channel != 0) {
    h.add(p_options.metalnessThresholdCenter);
    h.add(p_options.metalnessThresholdRange);
    h.flag(p_options.useBumpAsDetailNormals);
    h.add(p_options.paddingSize);
    h.flag(p_options.useHeightAsParallax);
    h.flag(p_options.useThicknessAsScatter);
    h.add(p_options.reflectionWorkflow);
    h.add(p_options.tangentHandedness);
  }
  if (p_channel >= 0 && p_channel < kProjectChannels) {
    h.add(p_options.formats[p_channel]);
  } else {
    // Negative channels also land here.
    Fnv all;
    all.bytes(p_options.formats, sizeof(p_options.formats));
    h.add(all.value);
  }
  return h.value;
}

}  // namespace orvo
