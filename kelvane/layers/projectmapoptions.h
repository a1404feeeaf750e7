// The working resolution, per-channel storage codes and map settings of a texture project.
#pragma once

#include <cstdint>

#include "layers/projectchannels.h"

namespace orvo {

struct ProjectMapOptions {
  ProjectMapOptions();

  // Every field of p_other; undersampling below 2 is stored as 1.
  void copy(const ProjectMapOptions& p_other);
  // FNV-1 64 over the options a channel's content depends on (channel 24 or more: all formats).
  static uint64_t hash(const ProjectMapOptions& p_options, int p_channel);

  int32_t formats[kProjectChannels];
  int32_t projectWidth = 4096;
  int32_t projectHeight = 4096;
  int32_t previewUndersample = 2;
  int32_t viewportUndersample = 1;
  int32_t paddingSize = 16;
  bool useBumpAsDetailNormals = true;
  float bumpDetailWeight = 20.0f;
  bool useHeightAsParallax = false;
  bool useThicknessAsScatter = true;
  uint32_t reflectionWorkflow = 0;  // 0 metalness, 1 specular
  int32_t tangentHandedness = 0;    // 0 right-handed, 1 left-handed
  float metalnessThresholdCenter = 0.9f;
  float metalnessThresholdRange = 0.1f;
};

// The undersampling divisor a project works at for a stored or requested one: 1, 2, 4 or 8, the
// largest of them not above p_divisor (1 below 2, 8 above 8), so the resolution is never coarser
// than asked. The resolution lists offer only these, and only they have paint g-buffers.
int32_t allowedUndersample(int32_t p_divisor);

// The user preference a new project's tangent handedness starts from (0 right, 1 left).
int32_t& defaultTangentHandedness();

}  // namespace orvo
