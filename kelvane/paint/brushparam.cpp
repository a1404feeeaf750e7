// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushparam.h"

#include <algorithm>
#include <cmath>

#include "mesh/meshhash.h"
#include "paint/brushclamp.h"

namespace orvo {

namespace {

// Sets up a brush parameter from its type, evaluates it per dab and moves it to and from hashes,
// chunks and JSON. defaults() copies one table row into the record, and later clamps use those
// copied ranges, not the table. Neither stored form carries the type or the ranges, so a record
// has to come from defaults() for the right type before readChunk() or fromJSON() fills it;
// validate() then brings the loaded numbers into range.
struct ParamDefaults {
  float value, rangeMin, rangeMax, jitterMin, jitterMax, effectiveMin, effectiveMax;
  uint8_t additive;
  int32_t invert;
};

// Rows follow BrushParamType and columns follow ParamDefaults, so a new type needs its entry at
// the same position here and in the two name tables. The effective range can be wider than the set
// range: Angle is set in 0..360, and 180 of jitter either way reaches -180..540.
constexpr ParamDefaults kDefaults[BRUSH_PARAM_COUNT] = {
    {0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0, 0},            // Hardness
    {0.2f, 0.01f, 2.0f, 0.0f, 1.0f, 0.01f, 99.0f, 0, 1},         // Spacing
    {25.0f, 0.125f, 1000.0f, 0.0f, 1.0f, 0.125f, 1000.0f, 0, 0},  // Size
    {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f, 1, 0},           // Scatter
    {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0, 0},            // Opacity
    {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0, 0},            // Flow
    {0.0f, 0.0f, 360.0f, 0.0f, 180.0f, -180.0f, 540.0f, 1, 0},   // Angle
    {1.0f, 0.02f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0, 0},           // Squish
    {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0, 0},            // Warp
};

const char* const kNames[BRUSH_PARAM_COUNT] = {"Hardness", "Spacing", "Size",  "Scatter", "Opacity",
                                               "Flow",     "Angle",   "Squish", "Warp"};
const char* const kControlIds[BRUSH_PARAM_COUNT] = {
    "brusheditor_Hardness", "brusheditor_Spacing", "brusheditor_Size",   "brusheditor_Scatter", "brusheditor_Opacity",
    "brusheditor_Flow",     "brusheditor_Angle",   "brusheditor_Squish", "brusheditor_Warp"};

template <class T>
uint64_t hashValue(const T& p_value, uint64_t p_hash) {
  return fnv1Hash(&p_value, sizeof(T), p_hash);
}

// The factor a pen input gives; Off and unknown sources give 1.
float penInput(uint8_t p_source, const BrushPenSample& p_pen) {
  switch (p_source) {
    case PRESSURE_PRESSURE: return p_pen.pressure;
    case PRESSURE_TILT: return p_pen.tilt;
    case PRESSURE_FADE: return 1.0f - p_pen.fade;
    default: return 1.0f;
  }
}

}  // namespace

BrushParam BrushParam::defaults(int32_t p_type) {
  BrushParam param;
  param.type = p_type;
  // An unknown type keeps the member defaults but is still recorded, so brushParamName() reports
  // it as invalid.
  if (p_type < 0 || p_type >= BRUSH_PARAM_COUNT) return param;
  const ParamDefaults& d = kDefaults[p_type];
  param.value = d.value;
  param.rangeMin = d.rangeMin;
  param.rangeMax = d.rangeMax;
  param.jitterMin = d.jitterMin;
  param.jitterMax = d.jitterMax;
  param.effectiveMin = d.effectiveMin;
  param.effectiveMax = d.effectiveMax;
  param.additiveJitter = d.additive;
  param.invertPressure = d.invert;
  param.flagA = p_type == BRUSH_SIZE ? 1 : 0;
  return param;
}

float BrushParam::effectiveValue(const BrushPenSample& p_pen, float p_random) const {
  // jitterPressureSource needs no test, since it only scales a jitter that is 0 here.
  if (jitter == 0.0f && pressureSource == PRESSURE_OFF) return value;
  const float j = jitterPressureEnabled ? penInput(jitterPressureSource, p_pen) : 1.0f;
  float p = pressureEnabled ? penInput(pressureSource, p_pen) : 1.0f;
  // An off source already gives 1; inverting that would give 0 and pin the value at customMin *
  // value.
  if (invertPressure == 1 && pressureEnabled && pressureSource != PRESSURE_OFF) p = 1.0f - p;
  // Example: value 100, customMin 0.2 and an input of 0.5 give (0.2 + 0.8 * 0.5) * 100 = 60.
  const float base = (customMin + (1.0f - customMin) * p) * value;
  // Scatter and Angle add, because scaling their default of 0 would leave no jitter at all.
  float v = additiveJitter ? base + j * jitter * p_random : base * (1.0f + j * jitter * p_random);
  v = std::min(std::max(v, effectiveMin), effectiveMax);
  // Keeps scaled jitter from going under the zero-pressure value: the 60 above with jitter 0.9 and
  // r = -1 gives 6, which is raised to 0.2 * 100 = 20.
  if (!additiveJitter && customMin * value > v) v = customMin * value;
  return v;
}

void BrushParam::clampRanges() {
  value = brushClamp(value, rangeMin, rangeMax);
  jitter = brushClamp(jitter, jitterMin, jitterMax);
  customMin = brushClamp(customMin, 0.0f, 1.0f);
}

void BrushParam::validate() {
  if (type == BRUSH_ANGLE) {
    if (value > 360.0f) value = std::fmod(value, 360.0f);
    // -30 becomes 330, and 370, already reduced to 10, stays 10. Exactly 360 skips both lines and
    // stays 360. A NaN fails both comparisons and comes out of clampRanges() as 360.
    if (value < 360.0f) value = std::fmod(std::fmod(value, 360.0f) + 360.0f, 360.0f);
  }
  clampRanges();
  // Floored only above 1, since 0.5 would become 0, under the Size minimum of 0.125; 25.7 becomes
  // 25.
  if (type == BRUSH_SIZE && value > 1.0f) value = std::floor(value);
}

// Fields are hashed one by one, each result seeding the next, because hashing the struct as a
// whole would take in padding bytes of no fixed value. Changing the order or a field's width
// changes the result.
uint64_t BrushParam::hash(uint64_t p_hash) const {
  uint64_t h = p_hash;
  h = hashValue(value, h);
  h = hashValue(jitter, h);
  h = hashValue(flagA, h);
  h = hashValue(pressureSource, h);
  h = hashValue(jitterPressureSource, h);
  h = hashValue(customMin, h);
  h = hashValue(type, h);
  h = hashValue(flagB, h);
  h = hashValue(jitterPressureEnabled, h);
  h = hashValue(flagC, h);
  h = hashValue(pressureEnabled, h);
  h = hashValue(invertPressure, h);
  h = hashValue(rangeMin, h);
  h = hashValue(rangeMax, h);
  h = hashValue(additiveJitter, h);
  h = hashValue(jitterMin, h);
  h = hashValue(jitterMax, h);
  h = hashValue(effectiveMin, h);
  return hashValue(effectiveMax, h);
}

bool BrushParam::writeChunk(Serializer& p_serializer) const {
  Serializer::WriteBlock block("BRPM", p_serializer);
  block.addFloat("val", value);
  block.addFloat("jitter", jitter);
  block.addBytes("presh", &pressureSource, 1);
  block.addBytes("Jpresh", &jitterPressureSource, 1);
  block.addFloat("min", customMin);
  return block.finish();
}

bool BrushParam::readChunk(Serializer& p_serializer) {
  Serializer::ReadBlock block("BRPM", p_serializer);
  if (!block.found()) return false;
  block.readBlockFloat("val", &value);
  block.readBlockFloat("jitter", &jitter);
  block.readBlockBytes("presh", &pressureSource, 1);
  block.readBlockBytes("Jpresh", &jitterPressureSource, 1);
  block.readBlockFloat("min", &customMin);
  return true;
}

void BrushParam::toJSON(JSONNode& r_node) const {
  r_node.setFloat("value", value);
  r_node.setFloat("jitter", jitter);
  r_node.setInt("pressureMode", pressureSource);
  r_node.setInt("jitterPressureMode", jitterPressureSource);
  r_node.setFloat("customMin", customMin);
}

void BrushParam::fromJSON(const JSONNode& p_node) {
  p_node.getFiniteFloat("value", value);
  p_node.getFiniteFloat("jitter", jitter);
  p_node.getFiniteFloat("customMin", customMin);
  int32_t mode = 0;
  // When getInt() supplies no mode the source is turned off, whereas readChunk() keeps the old
  // one.
  pressureSource = p_node.getInt("pressureMode", mode) ? uint8_t(mode) : uint8_t(PRESSURE_OFF);
  mode = 0;
  jitterPressureSource = p_node.getInt("jitterPressureMode", mode) ? uint8_t(mode) : uint8_t(PRESSURE_OFF);
}

const char* brushParamName(int32_t p_type) {
  return p_type >= 0 && p_type < BRUSH_PARAM_COUNT ? kNames[p_type] : "Invalid Brush Param";
}

const char* brushParamControlId(int32_t p_type) {
  return p_type >= 0 && p_type < BRUSH_PARAM_COUNT ? kControlIds[p_type] : "";
}

}  // namespace orvo
