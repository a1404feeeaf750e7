// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/projector.h"

#include <algorithm>
#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvo {

namespace {

constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t fold(uint64_t p_hash, const void* p_bytes, size_t p_count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_count; ++i) p_hash = (p_hash * kFnvPrime) ^ bytes[i];
  return p_hash;
}

bool isObject(const JSONNode& p_node) { return p_node.isValid() && cJSON_IsObject(p_node.item()); }

// Reads the named components in order, stopping at the first one missing or not a number.
// A non-finite number (1e999 reads as infinity) leaves the value as it was: it would spread
// through every transform built from the record.
bool readFinite(const JSONNode& p_parent, const char* p_key, float& r_value) {
  float value = 0;
  if (!p_parent.getFloat(p_key, value)) return false;
  if (std::isfinite(value)) r_value = value;
  return true;
}

void readComponents(const JSONNode& p_parent, const char* p_key, float* r_values, int p_count) {
  static const char* const kNames[3] = {"x", "y", "z"};
  const JSONNode object = p_parent.get(p_key);
  if (!isObject(object)) return;
  for (int i = 0; i < p_count; ++i)
    if (!readFinite(object, kNames[i], r_values[i])) return;
}

// A tiling that linked editing took past the float range: the largest finite one of its sign.
// An infinite tiling spreads through every transform built from the record, and a saved scene
// would read the record's tiling back as the default.
float finiteTiling(float p_value) {
  const float largest = std::numeric_limits<float>::max();
  return std::isnan(p_value) ? 0.0f : std::max(-largest, std::min(largest, p_value));
}

bool allFinite(const float* p_values, int p_count) {
  for (int i = 0; i < p_count; ++i)
    if (!std::isfinite(p_values[i])) return false;
  return true;
}

constexpr float kDegToRad = 0.017453292f;

// M = M * R(p_degrees) about X (0), Y (1) or Z (2), right-handed; only the 3x3 part changes.
void rotateRight(matrix& r_m, float p_degrees, int p_axis) {
  const float c = std::cos(p_degrees * kDegToRad);
  const float s = std::sin(p_degrees * kDegToRad);
  matrix r = matrix::identity();
  const int a = (p_axis + 1) % 3;  // the two axes the rotation mixes, in right-handed order
  const int b = (p_axis + 2) % 3;
  r.m[4 * a + a] = c;
  r.m[4 * a + b] = s;
  r.m[4 * b + a] = -s;
  r.m[4 * b + b] = c;
  r_m = multiplyMatrix(r_m, r);
}

// In double: the squares of large float components would overflow to infinity.
float length3(const float* p_v) {
  return float(std::sqrt(double(p_v[0]) * p_v[0] + double(p_v[1]) * p_v[1] + double(p_v[2]) * p_v[2]));
}

// r_v loses its part along the unit vector p_axis.
void removeAlong(float* r_v, const float* p_axis) {
  const float d = r_v[0] * p_axis[0] + r_v[1] * p_axis[1] + r_v[2] * p_axis[2];
  for (int i = 0; i < 3; ++i) r_v[i] -= d * p_axis[i];
}

float storedDegrees(float p_radians) {
  if (p_radians < 0) p_radians += 6.2831855f;
  if (p_radians == 0) p_radians = 0.0f;  // -0 becomes +0
  return p_radians * 57.2957763671875f;
}

void addComponents(JSONNode& r_parent, const char* p_key, const float* p_values, int p_count) {
  JSONNode object = r_parent.addObject(p_key);
  static const char* const kNames[3] = {"x", "y", "z"};
  for (int i = 0; i < p_count; ++i) object.setNumber(kNames[i], p_values[i]);
}

}  // namespace

void Projector::resetKeepingMode() {
  Projector defaults;
  defaults.onChange = onChange;
  defaults.onMethodChange = onMethodChange;
  defaults.surfaceMode = surfaceMode;
  *this = defaults;
}

void Projector::copyFrom(const Projector& p_other) {
  surfaceMode = p_other.surfaceMode;
  onChange = p_other.onChange;
  onMethodChange = p_other.onMethodChange;
  triplanarFade = p_other.triplanarFade;
  triplanarFragNormal = p_other.triplanarFragNormal;
  clampPlanar = p_other.clampPlanar;
  useSpriteSheet = p_other.useSpriteSheet;
  std::memcpy(translation, p_other.translation, sizeof(translation));
  std::memcpy(rotation, p_other.rotation, sizeof(rotation));
  std::memcpy(scale, p_other.scale, sizeof(scale));
  linkScale = p_other.linkScale;
  std::memcpy(UVOffset, p_other.UVOffset, sizeof(UVOffset));
  std::memcpy(UVScale, p_other.UVScale, sizeof(UVScale));
  uvAspect = p_other.uvAspect;
  UVRotation = p_other.UVRotation;
}

matrix Projector::getTransform() const {
  matrix m = matrix::identity();
  translateMatrix(m, translation[0], translation[1], translation[2]);
  rotateRight(m, rotation[1], 1);
  rotateRight(m, rotation[0], 0);
  rotateRight(m, rotation[2], 2);
  scaleMatrix(m, Vector3{scale[0], scale[1], scale[2]});
  return m;
}

void Projector::setTransform(const matrix& p_m) {
  translation[0] = p_m.m[12];
  translation[1] = p_m.m[13];
  translation[2] = p_m.m[14];
  translation[3] = p_m.m[15];
  matrix r = p_m;
  float* x = &r.m[0];
  float* y = &r.m[4];
  float* z = &r.m[8];
  normalize3(y);
  removeAlong(x, y);
  normalize3(x);
  removeAlong(z, x);
  removeAlong(z, y);
  normalize3(z);
  float ax, ay, az;
  if (std::fabs(r.m[9]) < 1.0f) {
    // The x angle through atan2 of the element and the length of its two neighbours: asin of
    // the element alone loses about 0.02 degrees near the poles.
    ax = float(std::atan2(-double(r.m[9]), std::hypot(double(r.m[8]), double(r.m[10]))));
    ay = float(std::atan2(double(r.m[8]), double(r.m[10])));
    az = float(std::atan2(double(r.m[1]), double(r.m[5])));
  } else {
    az = 0.0f;
    if (r.m[9] < 0) {
      ax = 1.5707964f;
      ay = std::atan2(r.m[4], r.m[0]);
    } else {
      ax = -1.5707964f;
      ay = std::atan2(-r.m[4], r.m[0]);
    }
  }
  rotation[0] = storedDegrees(ax);
  rotation[1] = storedDegrees(ay);
  rotation[2] = storedDegrees(az);
  scale[0] = length3(&p_m.m[0]);
  scale[1] = length3(&p_m.m[4]);
  scale[2] = length3(&p_m.m[8]);
}

matrix Projector::getUVTransform() const {
  matrix m = matrix::identity();
  for (int r = 0; r < 4; ++r) {
    m.m[r] *= UVScale[0];
    m.m[4 + r] *= UVScale[1];
  }
  translateMatrix(m, 0.5f, 0.5f, 0.0f);
  rotateRight(m, UVRotation, 2);
  translateMatrix(m, -0.5f, -0.5f, 0.0f);
  translateMatrix(m, UVOffset[0], UVOffset[1], 0.0f);
  return m;
}

matrix Projector::getUVRotationInverse() const {
  matrix m = matrix::identity();
  rotateRight(m, -UVRotation, 2);
  return m;
}

float Projector::scaleTranslation(float p_factor) {
  for (int i = 0; i < 3; ++i) translation[i] *= p_factor;
  return translation[0];
}

void Projector::offsetUV(float p_du, float p_dv) {
  UVOffset[0] += p_du;
  UVOffset[1] += p_dv;
}

void Projector::takeTilingAspect() {
  // Tilings far apart (V 1e38 over U 0.001) give no finite ratio: the aspect kept is the last
  // one linked edits can use.
  const float ratio = UVScale[1] / std::max(UVScale[0], 0.001f);
  if (std::isfinite(ratio)) uvAspect = ratio;
}

void Projector::editTilingU(float p_u) {
  UVScale[0] = p_u;
  if (linkScale)
    UVScale[1] = finiteTiling(uvAspect * UVScale[0]);
  else
    takeTilingAspect();
}

void Projector::editTilingV(float p_v) {
  UVScale[1] = p_v;
  if (linkScale)
    UVScale[0] = finiteTiling(UVScale[1] / std::max(uvAspect, 0.001f));
  else
    takeTilingAspect();
}

uint64_t Projector::hash(uint64_t p_seed) const {
  uint64_t h = p_seed;
  h = fold(h, translation, 12);
  h = fold(h, rotation, 12);
  h = fold(h, scale, 12);
  h = fold(h, UVScale, 8);
  h = fold(h, UVOffset, 8);
  h = fold(h, &UVRotation, 4);
  h = fold(h, &surfaceMode, 4);
  h = fold(h, &triplanarFade, 4);
  h = fold(h, &triplanarFragNormal, 4);
  const uint8_t clamp = clampPlanar ? 1 : 0;
  const uint8_t sprite = useSpriteSheet ? 1 : 0;
  h = fold(h, &clamp, 1);
  h = fold(h, &sprite, 1);
  return h;
}

void Projector::write(Serializer::WriteBlock& r_block) const {
  // The float arrays go through the inline addBytes (the same bytes as addFloats), so that the
  // literal field names fold at compile time: records are written a million at a time.
  r_block.addBytes("3dT", translation, 12);
  r_block.addBytes("3dR", rotation, 12);
  r_block.addBytes("3dS", scale, 12);
  r_block.addBytes("uvS", UVScale, 8);
  r_block.addBytes("uvO", UVOffset, 8);
  r_block.addFloat("uvRO", UVRotation);
  r_block.addBool("lnkS", linkScale);
  const uint8_t mode = uint8_t(surfaceMode & 0xff);
  r_block.addBytes("surfMode", &mode, 1);
  r_block.addFloat("triFade", triplanarFade);
  r_block.addFloat("triFnrm", triplanarFragNormal);
  r_block.addBool("clampPl", clampPlanar);
  r_block.addBool("sprtsht", useSpriteSheet);
}

void Projector::read(Serializer::ReadBlock& p_block) {
  // Each field goes through a scratch value so that a field of the wrong size changes nothing.
  // A non-finite value keeps the field as it was.
  float v3[3];
  if (p_block.readBlockFloat("3dT", v3, 3) && allFinite(v3, 3)) std::memcpy(translation, v3, 12);
  if (p_block.readBlockFloat("3dR", v3, 3) && allFinite(v3, 3)) std::memcpy(rotation, v3, 12);
  if (p_block.readBlockFloat("3dS", v3, 3) && allFinite(v3, 3)) std::memcpy(scale, v3, 12);
  float v2[2];
  if (p_block.readBlockFloat("uvS", v2, 2) && allFinite(v2, 2)) std::memcpy(UVScale, v2, 8);
  uvAspect = 1.0f;
  takeTilingAspect();
  if (p_block.readBlockFloat("uvO", v2, 2) && allFinite(v2, 2)) std::memcpy(UVOffset, v2, 8);
  float f;
  if (p_block.readBlockFloat("uvRO", &f, 1) && std::isfinite(f)) UVRotation = f;
  uint8_t byte;
  if (p_block.readBlockBytes("lnkS", &byte, 1)) linkScale = byte != 0;
  // The mode is the first data byte even when the field has the wrong size (which is reported).
  const Serializer::FieldHeader* mode = p_block.findField("surfMode");
  byte = 0;
  p_block.readBlockBytes("surfMode", &byte, 1);
  surfaceMode = mode && mode->size > 0 ? int32_t(byte) : 0;
  if (p_block.readBlockFloat("triFade", &f, 1) && std::isfinite(f)) triplanarFade = f;
  if (p_block.readBlockFloat("triFnrm", &f, 1) && std::isfinite(f)) triplanarFragNormal = f;
  if (p_block.readBlockBytes("clampPl", &byte, 1)) clampPlanar = byte != 0;
  if (p_block.readBlockBytes("sprtsht", &byte, 1)) useSpriteSheet = byte != 0;
}

JSONNode Projector::toJSON(JSONNode p_target) const {
  if (!isObject(p_target)) p_target.makeObject();
  addComponents(p_target, "translation", translation, 3);
  addComponents(p_target, "rotation", rotation, 3);
  addComponents(p_target, "scale", scale, 3);
  addComponents(p_target, "UVScale", UVScale, 2);
  addComponents(p_target, "UVOffset", UVOffset, 2);
  p_target.setNumber("UVRotation", UVRotation);
  p_target.setBool("linkScale", linkScale);
  p_target.setNumber("surfaceMode", surfaceMode);
  p_target.setNumber("triplanarFade", triplanarFade);
  p_target.setNumber("triplanarFragNormal", triplanarFragNormal);
  p_target.setBool("useSpriteSheet", useSpriteSheet);
  return p_target;
}

bool Projector::fromJSON(const JSONNode& p_source) {
  if (!isObject(p_source)) return false;
  readComponents(p_source, "translation", translation, 3);
  readComponents(p_source, "rotation", rotation, 3);
  readComponents(p_source, "scale", scale, 3);
  readComponents(p_source, "UVScale", UVScale, 2);
  // As after a binary read, the linked ratio follows the tiling just read; keeping the old
  // ratio would flatten a linked V:U tiling at the next U edit.
  uvAspect = UVScale[1] / std::max(UVScale[0], 0.001f);
  readComponents(p_source, "UVOffset", UVOffset, 2);
  readFinite(p_source, "UVRotation", UVRotation);
  readFinite(p_source, "triplanarFade", triplanarFade);
  readFinite(p_source, "triplanarFragNormal", triplanarFragNormal);
  p_source.getBool("linkScale", linkScale);
  int32_t mode = 0;
  surfaceMode = p_source.getInt("surfaceMode", mode) ? mode : 0;
  useSpriteSheet = true;
  p_source.getBool("useSpriteSheet", useSpriteSheet);
  return true;
}

}  // namespace orvo
