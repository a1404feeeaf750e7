// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/projector.h"

#include <algorithm>
#include <cjson/cJSON.h>
#include <cstring>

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
void readComponents(const JSONNode& p_parent, const char* p_key, float* r_values, int p_count) {
  static const char* const kNames[3] = {"x", "y", "z"};
  const JSONNode object = p_parent.get(p_key);
  if (!isObject(object)) return;
  for (int i = 0; i < p_count; ++i)
    if (!object.getFloat(kNames[i], r_values[i])) return;
}

void addComponents(JSONNode& r_parent, const char* p_key, const float* p_values, int p_count) {
  JSONNode object = r_parent.addObject(p_key);
  static const char* const kNames[3] = {"x", "y", "z"};
  for (int i = 0; i < p_count; ++i) object.setNumber(kNames[i], p_values[i]);
}

}  // namespace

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
  r_block.addFloats("3dT", translation, 3);
  r_block.addFloats("3dR", rotation, 3);
  r_block.addFloats("3dS", scale, 3);
  r_block.addFloats("uvS", UVScale, 2);
  r_block.addFloats("uvO", UVOffset, 2);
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
  float v3[3];
  if (p_block.readBlockFloat("3dT", v3, 3)) std::memcpy(translation, v3, 12);
  if (p_block.readBlockFloat("3dR", v3, 3)) std::memcpy(rotation, v3, 12);
  if (p_block.readBlockFloat("3dS", v3, 3)) std::memcpy(scale, v3, 12);
  float v2[2];
  if (p_block.readBlockFloat("uvS", v2, 2)) std::memcpy(UVScale, v2, 8);
  uvAspect = UVScale[1] / std::max(UVScale[0], 0.001f);
  if (p_block.readBlockFloat("uvO", v2, 2)) std::memcpy(UVOffset, v2, 8);
  float f;
  if (p_block.readBlockFloat("uvRO", &f, 1)) UVRotation = f;
  uint8_t byte;
  if (p_block.readBlockBytes("lnkS", &byte, 1)) linkScale = byte != 0;
  surfaceMode = p_block.readBlockBytes("surfMode", &byte, 1) ? int32_t(byte) : 0;
  if (p_block.readBlockFloat("triFade", &f, 1)) triplanarFade = f;
  if (p_block.readBlockFloat("triFnrm", &f, 1)) triplanarFragNormal = f;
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
  readComponents(p_source, "UVOffset", UVOffset, 2);
  p_source.getFloat("UVRotation", UVRotation);
  p_source.getFloat("triplanarFade", triplanarFade);
  p_source.getFloat("triplanarFragNormal", triplanarFragNormal);
  p_source.getBool("linkScale", linkScale);
  int32_t mode = 0;
  surfaceMode = p_source.getInt("surfaceMode", mode) ? mode : 0;
  useSpriteSheet = true;
  p_source.getBool("useSpriteSheet", useSpriteSheet);
  return true;
}

}  // namespace orvo
