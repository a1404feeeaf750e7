// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushTip: the tip part of a brush: the nine dynamic parameters, the tip shape and flags, the
// tip texture (a strip of texFrames frames side by side) and the brush's name.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "paint/brushparam.h"
#include "resource/textureresource.h"

namespace orvo {

struct BrushTip {
  BrushTip();

  BrushParam params[BRUSH_PARAM_COUNT];  // by BrushParamType
  int32_t shape = 0;                     // tip shape 0..2
  uint8_t directional = 0;
  uint8_t adaptiveFlow = 0;
  uint8_t pixelMode = 0;
  SmartReference<TextureResource> tipTexture;  // shared between copies; none by default
  int32_t texFrames = 1;                       // 1..9999
  uint8_t texSequential = 0;                   // 1: frames in order; 0: a random frame per dab
  float texContrast = 1.0f;                    // -10..10
  uint8_t endFlag = 1;  // read by the painter at the end of a stroke; copied and hashed, not stored
  std::string name;

  BrushParam& param(int32_t p_type) { return params[p_type]; }
  const BrushParam& param(int32_t p_type) const { return params[p_type]; }

  bool usesFade() const;
  // The aspect of one frame of the tip texture: 1 without a texture or for a texture of at
  // most one texel in either direction; else width / height / frames within 0.001..1000.
  float tipAspect() const;
  void validate();
};

// The frame count a tip texture's file name announces ("dots_8x.png" gives 8), or -1. Only
// the file name counts: the extension is cut from it, never from a folder, and a count that
// does not fit in 32 bits gives -1.
int32_t framesFromTextureName(const std::string& p_path);

}  // namespace orvo
