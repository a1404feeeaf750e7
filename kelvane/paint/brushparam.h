// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushParam: one dynamic tip parameter of a brush (hardness, spacing, size ...): its set value,
// its jitter, the pen inputs driving both, and the ranges that validate() and the per-dab
// evaluation clamp to. The ranges come from the parameter's type when a brush is made; no stored
// form carries them.
#pragma once

#include <cstdint>

#include "core/json.h"
#include "core/serializer.h"

namespace orvo {

enum PressureSource : uint8_t {
  PRESSURE_OFF = 0,
  PRESSURE_PRESSURE = 1,
  PRESSURE_TILT = 2,
  PRESSURE_FADE = 3,
};

enum BrushParamType : int32_t {
  BRUSH_HARDNESS = 0,
  BRUSH_SPACING,
  BRUSH_SIZE,
  BRUSH_SCATTER,
  BRUSH_OPACITY,
  BRUSH_FLOW,
  BRUSH_ANGLE,
  BRUSH_SQUISH,
  BRUSH_WARP,
  BRUSH_PARAM_COUNT
};

// The pen state a dab is evaluated with: pressure and tilt 0..1, fade the stroke's fade-out
// 0..1. (The GUI's PenSample is the raw pen state of an input event.)
struct BrushPenSample {
  float pressure = 1.0f;
  float tilt = 0.0f;
  float fade = 0.0f;
};

struct BrushParam {
  float value = 0.0f;
  float jitter = 0.0f;
  uint8_t flagA = 0;  // per-parameter flag of the editor (1 for Size); copied and hashed, not stored
  uint8_t pressureSource = PRESSURE_OFF;
  uint8_t jitterPressureSource = PRESSURE_OFF;
  float customMin = 0.0f;  // fraction of value reached at zero pressure, 0..1
  int32_t type = BRUSH_HARDNESS;
  uint8_t flagB = 1;  // copied and hashed, not stored
  uint8_t jitterPressureEnabled = 1;
  uint8_t flagC = 1;  // copied and hashed, not stored
  uint8_t pressureEnabled = 1;
  int32_t invertPressure = 0;  // 1: the pressure input is used as 1 - input
  float rangeMin = 0.0f, rangeMax = 1.0f;
  uint8_t additiveJitter = 0;  // 1: jitter adds to the value; 0: it scales it
  float jitterMin = 0.0f, jitterMax = 1.0f;
  float effectiveMin = 0.0f, effectiveMax = 1.0f;

  // The record a new brush holds for the type (defaults and ranges of that parameter).
  static BrushParam defaults(int32_t p_type);

  // The value of one dab for the pen state and a random number r in -1..1. A parameter with no
  // jitter and no pressure source returns value as it stands (not clamped).
  float effectiveValue(const BrushPenSample& p_pen, float p_random) const;
  bool usesFade() const { return pressureSource == PRESSURE_FADE || jitterPressureSource == PRESSURE_FADE; }
  // value, jitter and customMin clamped to their ranges, with the Size and Angle rules of
  // their types (Size above 1 rounded down, Angle wrapped into 0..360).
  void validate();
  // The clamps of validate() without the Size and Angle rules (used by delta application).
  void clampRanges();

  // FNV-1 over every field in order, continuing from p_hash.
  uint64_t hash(uint64_t p_hash) const;

  // One "BRPM" block: "val", "jitter", "presh", "Jpresh", "min". The reader looks the block up
  // from the current position and keeps every field that is absent; false when no block.
  bool writeChunk(Serializer& p_serializer) const;
  bool readChunk(Serializer& p_serializer);
  // The preset object: "value", "jitter", "pressureMode", "jitterPressureMode", "customMin".
  void toJSON(JSONNode& r_node) const;
  void fromJSON(const JSONNode& p_node);
};

// "Hardness" ... "Warp"; "Invalid Brush Param" for any other type.
const char* brushParamName(int32_t p_type);
// "brusheditor_Hardness" ... "brusheditor_Warp"; the empty text for any other type.
const char* brushParamControlId(int32_t p_type);

}  // namespace orvo
